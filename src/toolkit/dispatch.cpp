// Starting event handlers and background tasks on the loop, with failures logged.
#include "toolkit/dispatch.hpp"

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <memory>

#include "platform/logger.hpp"
#include "toolkit/app_runner.hpp"
#include "toolkit/page.hpp"

namespace velmora::toolkit {

namespace {

// Background tasks still running, and the loop that waits for the last of them.
int running_tasks = 0;
QEventLoop* waiting_for_tasks = nullptr;

// Counts a background task from its start to its end, however it ends.
class RunningTask {
  public:
    RunningTask() { ++running_tasks; }
    ~RunningTask() {
        if (--running_tasks == 0 && waiting_for_tasks) {
            waiting_for_tasks->quit();
        }
    }
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;
};

QCoro::Task<> logged(QCoro::Task<> task, std::string what) {
    const RunningTask running;
    try {
        co_await std::move(task);
    } catch (const PageGone& gone) {
        // Closing the window ends the work tied to it; that is no failure.
        platform::logger().debug("{} stopped: {}", what, gone.what());
    } catch (const std::exception& error) {
        platform::logger().error("{} failed: {}", what, error.what());
    } catch (...) {
        platform::logger().error("{} failed with an unknown error", what);
    }
}

// Keeps the handler (and what it captures) alive while its task runs.
QCoro::Task<> run_handler(std::shared_ptr<EventHandler> handler, ControlEvent event) {
    co_await (*handler)(std::move(event));
}

}  // namespace

void start_background(QCoro::Task<> task, std::string what) {
    // The returned task runs on by itself and frees itself when done.
    logged(std::move(task), std::move(what));
}

void finish_background(std::chrono::milliseconds limit) {
    if (running_tasks == 0) {
        return;
    }
    QEventLoop loop;
    waiting_for_tasks = &loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    waiting_for_tasks = nullptr;
    if (running_tasks > 0) {
        platform::logger().error("{} background tasks did not end within {} ms", running_tasks,
                                 limit.count());
    }
}

namespace detail {

void dispatch(const EventHandler& handler, ControlPtr control, const char* what) {
    if (!handler) {
        return;
    }
    try {
        start_background(
            run_handler(std::make_shared<EventHandler>(handler), ControlEvent{std::move(control)}),
            what);
    } catch (const std::exception& error) {
        platform::logger().error("{} failed: {}", what, error.what());
    }
}

}  // namespace detail

}  // namespace velmora::toolkit
