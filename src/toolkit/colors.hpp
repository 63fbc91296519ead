// Colours as the application writes them: "#RRGGBB" or one of the named colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/shared_text.hpp"

namespace velmora::toolkit {

// Empty: the control's default colour. Shared: the cards of a catalogue hold one text of
// each colour between them.
using Color = SharedText;

namespace colors {
inline const Color white = "white";
inline const Color grey = "grey";
inline const Color black = "black";
inline const Color red_accent = "redaccent";
inline const Color green_accent = "greenaccent";
}  // namespace colors

// The 0xRRGGBB value of a colour text; std::invalid_argument for a text that is neither
// "#RRGGBB" nor a named colour. An empty text gives nothing (use the default).
std::optional<std::uint32_t> parse_color(std::string_view color);

}  // namespace velmora::toolkit
