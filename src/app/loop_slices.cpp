#include "app/loop_slices.hpp"

#include <QTimer>

namespace velmora::app {

void LoopSlices::Pause::await_suspend(std::coroutine_handle<> waiting) {
    QTimer::singleShot(0, &slices_.lifetime_, [waiting] { waiting.resume(); });
}

}  // namespace velmora::app
