// Whether Qt can open a window here; kept apart because it is platform specific.
#pragma once

namespace velmora::toolkit::detail {

// Throws NoDisplayError, saying why, when no window can be opened here: neither a display
// nor a platform that needs none.
void require_display();

}  // namespace velmora::toolkit::detail
