#include "image/colour.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(ColorToRGB, PassesPlainColoursAndResolvesSystemColours)
{
    EXPECT_EQ(0x606060u, ColorToRGB(0x606060));
    EXPECT_EQ(0xC0C0C0u, ColorToRGB(clSilver));
    EXPECT_EQ(0xF0F0F0u, ColorToRGB(static_cast<TColor>(0xFF00000F))); // button face
    EXPECT_EQ(0x000000u, ColorToRGB(static_cast<TColor>(0xFF000008))); // window text
}

TEST(ParseColour, KnowsEveryStandardColourByBothNames)
{
    EXPECT_EQ(0xC0C0C0, ParseColour("銀色"));
    EXPECT_EQ(0xC0C0C0, ParseColour("Silver"));
    EXPECT_EQ(0x808080, ParseColour("grey"));
    EXPECT_EQ(0xC0DCC0, ParseColour("money green"));
    EXPECT_EQ(0xF0FBFF, ParseColour("クリーム"));
    EXPECT_EQ(0x0000FF, ParseColour("#FF0000"));
    EXPECT_EQ(std::nullopt, ParseColour("カスタム..."));
}

} // namespace
} // namespace orvane
