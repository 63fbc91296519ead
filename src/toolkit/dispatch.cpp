// Starting event handlers and background tasks on the loop, with failures logged.
#include "toolkit/dispatch.hpp"

#include <exception>
#include <memory>

#include "platform/logger.hpp"
#include "toolkit/app_runner.hpp"

namespace velmora::toolkit {

namespace {

QCoro::Task<> logged(QCoro::Task<> task, std::string what) {
    try {
        co_await std::move(task);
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
