#include "text/ascii.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(Ascii, ExtensionsMatchInAnyCaseAndOnlyInTheFileName)
{
    const struct {
        const char* path;
        bool png;
    } cases[] = {
        { "map.png", true },      { "map.PNG", true }, { "map.Png", true }, { "dir/map.pNg", true },  { ".png", true },
        { "map.png.txt", false }, { "mappng", false }, { "map.pn", false }, { "dir.png/map", false }, { "", false },
        { "png", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.png, HasExtension(c.path, ".png")) << c.path;
}

TEST(Ascii, CaseIsFoldedForLettersOnly)
{
    EXPECT_TRUE(EqualsIgnoringCase("NV", "nv"));
    EXPECT_FALSE(EqualsIgnoringCase("nv", "nvx"));
    // Bytes of UTF-8 text are left as they are: "Ä" and "ä" are different names.
    EXPECT_FALSE(EqualsIgnoringCase("\xC3\x84", "\xC3\xA4"));
    EXPECT_EQ("skyblue-[]@", LowerAscii("SkyBlue-[]@"));
}

} // namespace
} // namespace orvane
