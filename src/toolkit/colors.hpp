// Colours as the application writes them: "#RRGGBB" or one of the named colours.
#pragma once

#include <QColor>
#include <string>
#include <string_view>

namespace velmora::toolkit {

using Color = std::string;  // empty: the control's default colour

namespace colors {
inline const Color white = "white";
inline const Color grey = "grey";
inline const Color black = "black";
inline const Color red_accent = "redaccent";
inline const Color green_accent = "greenaccent";
}  // namespace colors

// The Qt colour of a colour text; std::invalid_argument for a text that is neither
// "#RRGGBB" nor a named colour. An empty text gives an invalid QColor (use the default).
QColor to_qcolor(std::string_view color);

}  // namespace velmora::toolkit
