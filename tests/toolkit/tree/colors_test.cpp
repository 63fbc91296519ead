// Colour texts: named colours, "#RRGGBB", and the error for anything else.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "toolkit/colors.hpp"

namespace tk = velmora::toolkit;

namespace {

struct ColorCase {
    tk::Color text;
    std::uint32_t rgb;
};

class ColorTexts : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorTexts, GiveTheirColour) {
    EXPECT_EQ(tk::parse_color(GetParam().text), GetParam().rgb);
}

INSTANTIATE_TEST_SUITE_P(NamedAndHex, ColorTexts,
                         ::testing::Values(ColorCase{tk::colors::white, 0xFFFFFF},
                                           ColorCase{tk::colors::grey, 0x9E9E9E},
                                           ColorCase{tk::colors::black, 0x000000},
                                           ColorCase{tk::colors::red_accent, 0xFF5252},
                                           ColorCase{tk::colors::green_accent, 0x69F0AE},
                                           ColorCase{"#1E88E5", 0x1E88E5},
                                           ColorCase{"#1976d2", 0x1976D2}));

TEST(ColorTexts, EmptyMeansDefault) {
    EXPECT_EQ(tk::parse_color(""), std::nullopt);
}

TEST(ColorTexts, BadTextsAreRefusedWithTheirText) {
    for (const char* bad :
         {"#12345", "#1234567", "#GGGGGG", "1E88E5", "blue", "White", "#1E88E5 ", "rgb(0,0,0)"}) {
        try {
            tk::parse_color(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << error.what();
        }
    }
}

}  // namespace
