// Whether Qt can open a window here; kept apart because it is platform specific.
#pragma once

#include <optional>
#include <string>

namespace velmora::toolkit::detail {

// Why no window can be opened, or nothing when a display (or a platform that needs none)
// is available.
std::optional<std::string> missing_display();

}  // namespace velmora::toolkit::detail
