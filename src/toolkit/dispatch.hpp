// Starting event handlers on the loop, with failures logged.
#pragma once

#include "toolkit/control.hpp"

namespace velmora::toolkit::detail {

// Starts `handler` with an event raised by `control`; `what` names it in the log.
void dispatch(const EventHandler& handler, ControlPtr control, const char* what);

}  // namespace velmora::toolkit::detail
