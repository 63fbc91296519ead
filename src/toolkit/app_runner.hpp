// The application runner: one window, one event loop, one target called with the page.
// run_app comes with the Qt Widgets rendering (velmora_toolkit).
#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "toolkit/page.hpp"

namespace velmora::toolkit {

using Target = std::function<QCoro::Task<>(Page&)>;

// No display server to open a window on.
class NoDisplayError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    // Called every poll_interval while the loop runs; a failure that leaves it closes the
    // window and is rethrown by run_app (the host's Ctrl-C check uses this).
    std::function<void()> poll;
    std::chrono::milliseconds poll_interval{100};
};

// Opens one window, calls target once with its page on the loop, and returns when the
// window is gone and the work tied to it has ended. A failure that leaves the target is
// logged and the window stays.
void run_app(Target target, RunOptions options = {});

// Starts a task nobody awaits; a failure that leaves it is logged with `what`, and PageGone
// (the window it worked for closed) is not a failure.
void start_background(QCoro::Task<> task, std::string what);

// Runs the loop until every background task has ended, or for at most `limit`. The runner
// calls it once the page is gone, so that work tied to the window unwinds and frees itself.
void finish_background(std::chrono::milliseconds limit);

}  // namespace velmora::toolkit
