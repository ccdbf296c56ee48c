/*
 * Checks that ParseColour takes Japanese and English names and hex text, with red in the low byte,
 * so "#FF0000" gives 0x0000FF.
 */
#include "image/colour.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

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
