// Long work on the one event loop, cut into slices: between two slices the loop takes a
// turn, so that painting, input and a close request never wait long.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <coroutine>

#include "toolkit/page.hpp"

namespace velmora::app {

class LoopSlices {
  public:
    // Resumes the work on the loop's next turn, unless the slices are gone by then; throws
    // PageGone when the window the work is for closed meanwhile.
    class Pause {
      public:
        Pause(LoopSlices& slices, toolkit::PageRef page)
            : slices_(slices), page_(std::move(page)) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting);
        void await_resume() {
            slices_.clock_.start();
            page_.throw_if_gone();
        }

      private:
        LoopSlices& slices_;
        toolkit::PageRef page_;
    };

    explicit LoopSlices(std::chrono::milliseconds slice);

    // Whether the current slice has run its time.
    bool due() const { return clock_.elapsed() >= slice_.count(); }
    Pause pause(toolkit::PageRef page) { return Pause(*this, std::move(page)); }

  private:
    std::chrono::milliseconds slice_;
    QElapsedTimer clock_;
    // One pause at a time; a resume still due when the slices go is dropped with them.
    QTimer turn_;
    std::coroutine_handle<> waiting_;
};

}  // namespace velmora::app
