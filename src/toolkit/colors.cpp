// Colour texts to RGB values.
#include "toolkit/colors.hpp"

#include <array>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::toolkit {

namespace {

// Material palette values for the named colours.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 5> named_colors{{
    {"white", 0xFFFFFF},
    {"grey", 0x9E9E9E},
    {"black", 0x000000},
    {"redaccent", 0xFF5252},
    {"greenaccent", 0x69F0AE},
}};

// Checks every character before the conversion, because std::stoul alone would accept a sign,
// leading spaces or a bad tail, as in "+12345" or "12 xyz".
bool is_hex_triplet(std::string_view text) {
    if (text.size() != 7 || text[0] != '#') {
        return false;
    }
    for (const char digit : text.substr(1)) {
        // The cast matters: isxdigit is undefined for a negative char, which a non-ASCII byte can
        // be.
        if (!std::isxdigit(static_cast<unsigned char>(digit))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> parse_color(std::string_view color) {
    if (color.empty()) {
        return std::nullopt;
    }
    for (const auto& [name, rgb] : named_colors) {
        if (color == name) {
            return rgb;
        }
    }
    if (is_hex_triplet(color)) {
        return static_cast<std::uint32_t>(std::stoul(std::string(color.substr(1)), nullptr, 16));
    }
    throw std::invalid_argument("invalid colour \"" + std::string(color) +
                                "\": expected \"#RRGGBB\" or one of white, grey, black, "
                                "redaccent, greenaccent");
}

}  // namespace velmora::toolkit
