/*
 * Both helpers pump the Qt event loop in short passes until a condition or the clock ends them.
 */
#include "event_loop.hpp"

#include <QElapsedTimer>
#include <QThread>

namespace velmora::testing {

bool run_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

void process_events(std::chrono::milliseconds for_at_least) {
    QElapsedTimer clock;
    clock.start();
    // The body runs first, so the default of 0 ms still gives queued events one pass.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (clock.elapsed() < for_at_least.count());
}

}  // namespace velmora::testing
