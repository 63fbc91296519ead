#include "app/loop_slices.hpp"

namespace velmora::app {

LoopSlices::LoopSlices(std::chrono::milliseconds slice) : slice_(slice) {
    // A timer, not a posted call: posted calls can run within the same turn, before the
    // window's own events.
    turn_.setSingleShot(true);
    turn_.setInterval(0);
    QObject::connect(&turn_, &QTimer::timeout,
                     [this] { std::exchange(waiting_, nullptr).resume(); });
    clock_.start();
}

void LoopSlices::Pause::await_suspend(std::coroutine_handle<> waiting) {
    slices_.waiting_ = waiting;
    slices_.turn_.start();
}

}  // namespace velmora::app
