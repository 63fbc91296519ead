#pragma once

#include <string>

namespace velmora::app {

// Two colour texts; both are required.
struct ColorTheme {
    std::string primary;         // tab labels and indicator, progress bar, program names
    std::string button_primary;  // the enabled install button
};

}  // namespace velmora::app
