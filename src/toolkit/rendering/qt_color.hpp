// Colour texts as Qt colours.
#pragma once

#include <QColor>
#include <string_view>

#include "toolkit/colors.hpp"

namespace velmora::toolkit {

// The Qt colour of a colour text; std::invalid_argument for a bad text. An empty text
// gives an invalid QColor (use the default).
inline QColor to_qcolor(std::string_view color) {
    const auto rgb = parse_color(color);
    return rgb ? QColor::fromRgb(*rgb) : QColor();
}

}  // namespace velmora::toolkit
