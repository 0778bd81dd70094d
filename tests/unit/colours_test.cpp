// Colours as the checker reads them without a display: Tk's forms and names, and their contrast.
#include "check/colours.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(CheckColours, ReadsTkFormsAndNames) {
    const struct {
        const char* colour;
        std::optional<std::uint32_t> rgb;
    } cases[] = {
        {"#abc", 0xAABBCC},          {"#0271B9", 0x0271B9},
        {"#123456789", 0x124578},  // the first two digits of each part
        {"#ffff00000000", 0xFF0000}, {"#12345", std::nullopt},
        {"#ggg", std::nullopt},      {"white", 0xFFFFFF},
        {"Alice Blue", 0xF0F8FF},    {"aliceblue", 0xF0F8FF},
        {"azure3", 0xC1CDCD},        {"azure5", std::nullopt},
        {"azure03", std::nullopt},   {"gray0", 0x000000},
        {"gray", 0x808080},          {"gray8", 0x141414},
        {"grey50", 0x7F7F7F},  // Tk's table, one less than the formula
        {"gray51", 0x828282},        {"gray100", 0xFFFFFF},
        {"gray101", std::nullopt},   {"blu", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(colour_rgb(c.colour), c.rgb);
    }
}

TEST(CheckColours, SuggestsTheNearestName) {
    EXPECT_EQ(nearest_colour_name("gren"), "did you mean \"green\"?");
    EXPECT_EQ(nearest_colour_name("light goldenrod yelow"),
              "did you mean \"lightGoldenrodYellow\"?");
    EXPECT_EQ(nearest_colour_name("zzzzzz"), "");
}

TEST(CheckColours, MeasuresContrastAsWcagDoes) {
    EXPECT_DOUBLE_EQ(contrast_ratio(0x000000, 0xFFFFFF), 21.0);
    EXPECT_DOUBLE_EQ(contrast_ratio(0x0271B9, 0x0271B9), 1.0);
    // The dialog's default text on its default background passes; the same text on a dark
    // grey doesn't.
    EXPECT_NEAR(contrast_ratio(0x696969, 0xFFFFFF), 5.49, 0.01);
    EXPECT_NEAR(contrast_ratio(0x696969, 0x202020), 2.97, 0.01);
}

}  // namespace
