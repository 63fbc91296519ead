// Coalesced refreshes: writes mark realised controls changed; refresh requests are
// gathered and served by one flush per event-loop turn.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolkit/control.hpp"
#include "toolkit/control_view.hpp"

namespace velmora::toolkit::detail {

class RefreshScheduler {
  public:
    // What one refresh request covers: a control (and what it holds) or a whole page.
    struct Target {
        const Control* control = nullptr;
        PageKey page = nullptr;
    };

    // Resumes the awaiting coroutine after the flush that covers its target; throws
    // std::invalid_argument when a covered control had bad property values, ControlGone or
    // PageGone when the target went first.
    class Awaiter {
      public:
        explicit Awaiter(Target target) : target_(target) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() const;

      private:
        friend class RefreshScheduler;
        Target target_;
        std::coroutine_handle<> waiting_;
        std::exception_ptr failure_;
    };

    static RefreshScheduler& instance();

    void mark_changed(ControlView* view) { changed_.insert(view); }
    void forget(ControlView* view) { changed_.erase(view); }
    // A control or page that goes fails its pending refreshes at the next flush: their
    // coroutines resume with the error instead of waiting forever.
    void forget(const Control* control);
    void forget_page(PageKey page);

    void request(Target target);
    Awaiter refresh(Target target);

    // Syncs and resumes what is pending now (normally run from the event loop).
    void flush();

  private:
    struct Request {
        std::vector<Awaiter*> awaiters;
        SyncErrors errors;
        std::exception_ptr failure;  // set for a target that went first
    };
    using ControlRequests = std::unordered_map<const Control*, Request>;
    using PageRequests = std::unordered_map<PageKey, Request>;

    Request& entry(Target target);
    void schedule();
    static std::vector<Request*> covering(const ControlView& view, ControlRequests& controls,
                                          PageRequests& pages);
    static void finish(Request& request);

    std::unordered_set<ControlView*> changed_;
    ControlRequests control_requests_;
    PageRequests page_requests_;
    std::vector<Request> abandoned_;
    // The application a flush is queued on; a flush queued on one that has gone since
    // will never run.
    QPointer<QCoreApplication> scheduled_on_;
};

}  // namespace velmora::toolkit::detail
