/*
 * Runs a control's event handler as a background coroutine: an empty handler is ignored, otherwise
 * a shared copy travels with the event in the task.
 */
#include "toolkit/rendering/dispatch.hpp"

#include <exception>
#include <memory>

#include "platform/logger.hpp"
#include "toolkit/app_runner.hpp"

namespace velmora::toolkit::detail {

namespace {

// Keeps the handler (and what it captures) alive while its task runs.
QCoro::Task<> run_handler(std::shared_ptr<EventHandler> handler, ControlEvent event) {
    co_await (*handler)(std::move(event));
}

}  // namespace

void dispatch(const EventHandler& handler, ControlPtr control, const char* what) {
    if (!handler) {
        return;
    }
    try {
        start_background(
            run_handler(std::make_shared<EventHandler>(handler), ControlEvent{std::move(control)}),
            what);
    } catch (const std::exception& error) {
        // Reached by exceptions thrown while the task is set up or handed over; one thrown inside
        // the coroutine body goes to its task.
        platform::logger().error("{} failed: {}", what, error.what());
    }
}

}  // namespace velmora::toolkit::detail
