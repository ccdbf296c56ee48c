#include "text/text_lines.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

std::vector<std::string> Lines(std::string_view bytes)
{
    const TextLines text = SplitTextLines(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return { text.lines.begin(), text.lines.end() };
}

TEST(SplitTextLines, BreaksAtCrLfCrOrLfWithoutAnEmptyLastLine)
{
    using namespace std::string_literals;
    using L = std::vector<std::string>;
    struct Case {
        std::string bytes;
        L lines;
    };
    const Case kCases[] = {
        { "", {} },
        { "\r\n", { "" } },
        { "a\r\nb\rc\nd", { "a", "b", "c", "d" } },
        { "a\n\nb\r\n", { "a", "", "b" } },
        { "a\n\r", { "a", "" } },
        { "a\0b\nc"s, { "a" } },
        { "\xEF\xBB\xBFx", { "x" } },
        { "\xFF\xFEx\0\n\0y\0"s, { "x", "y" } },
        { "\xFE\xFF\0x\0\r\0\n\0y"s, { "x", "y" } },
        { "\xFF\xFE\x3D\xD8\x00\xDE"s, { "\xF0\x9F\x98\x80" } },  // a surrogate pair
        { "\xFF\xFE\x00\xD8z\0"s, { "\xEF\xBF\xBDz" } },          // an unpaired surrogate
        { "caf\xC3\xA9 \xFF!", { "caf\xC3\xA9 \xEF\xBF\xBD!" } }, // malformed UTF-8
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(c.lines, Lines(c.bytes));
    }
}

TEST(TrimControls, RemovesBlanksAndControlsAtBothEnds)
{
    EXPECT_EQ("a b",
              TrimControls(" \t\x01"
                           "a b\r\x1F "));
    EXPECT_EQ("", TrimControls(" \t "));
    EXPECT_EQ("\xE3\x80\x80x", TrimControls("\xE3\x80\x80x ")); // an ideographic space is kept
}

} // namespace
} // namespace orvane
