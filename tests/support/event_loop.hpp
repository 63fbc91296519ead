// Running coroutines to their end from a test, on the one Qt event loop.
#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace velmora::testing {

using namespace std::chrono_literals;

// Runs the loop until the task ends and gives its result, or rethrows its failure. A task
// still running after `timeout` fails the call (QCoro::waitFor would hang on a throwing task).
template <class T>
T run_task(QCoro::Task<T> task, std::chrono::milliseconds timeout = 20s) {
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr failure;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    auto watcher = [](QCoro::Task<T> awaited, bool& done, std::exception_ptr& error,
                      decltype(result)& out, QEventLoop& event_loop) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(awaited);
                out.emplace(true);
            } else {
                out.emplace(co_await std::move(awaited));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        event_loop.quit();
    };
    auto running = watcher(std::move(task), finished, failure, result, loop);
    if (!finished) {
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!finished) {
        throw std::runtime_error("task did not finish within the time-out");
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

// Runs the loop until `condition` holds (checked every few milliseconds) or the timeout
// passes; returns whether it held.
bool run_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s);

// Lets queued events and zero-time timers run.
void process_events(std::chrono::milliseconds for_at_least = 0ms);

}  // namespace velmora::testing
