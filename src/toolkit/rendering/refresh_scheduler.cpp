// Serving refresh requests: one flush per event-loop turn syncs the changed controls they cover.
#include "toolkit/rendering/refresh_scheduler.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>

#include "platform/logger.hpp"

namespace velmora::toolkit::detail {

namespace {

// Counts the views above this one: 0 for a view without a parent, 2 for a child of its child.
std::size_t depth_of(const View& view) {
    std::size_t depth = 0;
    for (const View* up = view.parent(); up; up = up->parent()) {
        ++depth;
    }
    return depth;
}

}  // namespace

// Stores the awaiter's own address. It lives in the suspended coroutine's frame, so it stays valid
// until finish() resumes that coroutine.
void RefreshScheduler::Awaiter::await_suspend(std::coroutine_handle<> waiting) {
    waiting_ = waiting;
    instance().entry(target_).awaiters.push_back(this);
    instance().schedule();
}

// Runs in the resumed coroutine, so the exception surfaces at its co_await; an empty text means
// success.
void RefreshScheduler::Awaiter::await_resume() const {
    if (!error_.empty()) {
        throw std::invalid_argument(error_);
    }
}

RefreshScheduler& RefreshScheduler::instance() {
    // Never destroyed: controls may outlive static destruction order.
    static auto* scheduler = new RefreshScheduler;
    return *scheduler;
}

void RefreshScheduler::request(Target target) {
    // Creating the entry is enough for the flush to cover the target; with no awaiter, nothing is
    // resumed.
    entry(target);
    schedule();
}

RefreshScheduler::Awaiter RefreshScheduler::refresh(Target target) {
    return Awaiter(target);
}

RefreshScheduler::Request& RefreshScheduler::entry(Target target) {
    // The control takes precedence when both are set. Repeated requests for one target share a
    // single entry.
    return target.control ? control_requests_[target.control] : page_requests_[target.page];
}

void RefreshScheduler::schedule() {
    auto* application = QCoreApplication::instance();
    if (!application || scheduled_on_ == application) {
        return;  // without a loop, the first refresh made with one serves the request
    }
    scheduled_on_ = application;
    // Queued, so the flush runs only after control returns to the event loop, and further requests
    // made before then join it.
    QMetaObject::invokeMethod(
        application, [this] { flush(); }, Qt::QueuedConnection);
}

// Finds the requests that include this view: one for its page, plus those for its control or any
// holder above it. A request for a row therefore covers a text inside it.
std::vector<RefreshScheduler::Request*> RefreshScheduler::covering(const View& view,
                                                                   ControlRequests& controls,
                                                                   PageRequests& pages) {
    std::vector<Request*> found;
    if (auto page = pages.find(view.page()); page != pages.end()) {
        found.push_back(&page->second);
    }
    if (!controls.empty()) {
        for (const Control* holder = &view.control(); holder; holder = View::parent_of(*holder)) {
            if (auto request = controls.find(holder); request != controls.end()) {
                found.push_back(&request->second);
            }
        }
    }
    return found;
}

void RefreshScheduler::flush() {
    // Reset first, so a request made during this flush can queue another one.
    scheduled_on_ = nullptr;
    // The requests are moved out so that new ones land in fresh maps instead of the ones walked
    // below. A moved-from map has unspecified contents, hence the clear() calls.
    auto controls = std::move(control_requests_);
    auto pages = std::move(page_requests_);
    control_requests_.clear();
    page_requests_.clear();

    std::vector<std::pair<std::size_t, View*>> candidates;
    candidates.reserve(changed_.size());
    for (View* view : changed_) {
        candidates.emplace_back(depth_of(*view), view);
    }
    // Holders first, so a child dropped by its holder's sync is not synced for nothing.
    std::sort(candidates.begin(), candidates.end());
    for (const auto& [depth, view] : candidates) {
        if (!changed_.contains(view)) {
            continue;  // dropped or already synced in this flush
        }
        const auto requests = covering(*view, controls, pages);
        // A changed view that no request covers stays marked for a later flush.
        if (requests.empty()) {
            continue;
        }
        // Unmarked before the sync, so a mark set during it is not lost.
        changed_.erase(view);
        view->sync();
        auto errors = take_sync_errors();
        if (errors.empty()) {
            continue;
        }
        platform::logger().error("refresh: {}", joined(errors));
        // Each covering request gets the errors, so someone awaiting the page and someone awaiting
        // the control both learn of them.
        for (Request* request : requests) {
            request->errors.insert(request->errors.end(), errors.begin(), errors.end());
        }
    }
    // Coroutines resume only after the sync loop has ended, so none of them runs in the middle of
    // it.
    for (auto& [control, request] : controls) {
        finish(request);
    }
    for (auto& [page, request] : pages) {
        finish(request);
    }
}

void RefreshScheduler::finish(Request& request) {
    for (Awaiter* awaiter : request.awaiters) {
        // The error must be in place before resume(), which reads it through await_resume(). The
        // awaiter may be gone once resume() returns, so it is not touched afterwards.
        awaiter->error_ = joined(request.errors);
        awaiter->waiting_.resume();
    }
}

}  // namespace velmora::toolkit::detail
