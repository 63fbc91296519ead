#pragma once

#include "toolkit/colors.hpp"

namespace velmora::app {

// Two colour texts; both are required.
struct ColorTheme {
    toolkit::Color primary;         // tab labels and indicator, progress bar, program names
    toolkit::Color button_primary;  // the enabled install button
};

}  // namespace velmora::app
