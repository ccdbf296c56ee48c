#include "core/error.h"
#include "map/orvane_map.h"
#include "map/passes/border_overlay.h"
#include "map/resources.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <clocale>
#include <set>

namespace orvane {
namespace {

PixelPosition Project(float longitude, float latitude)
{
    PixelPosition position { -7, -7 };
    GeoToPixel(960, 970, position, longitude, latitude);
    return position;
}

TEST(GeoToPixel, ProjectsKnownPlaces)
{
    struct Case {
        float latitude, longitude;
        std::int32_t x, y;
    };
    constexpr Case kCases[] = {
        { 35.6f, 135.6f, 480, 485 },
        { 38.001f, 139.658f, 621, 380 },
        // As a float the latitude is 39.429901123..., which projects to 315.9999991.
        { 39.4299f, 140.69f, 657, 315 },
        { 40.4436f, 141.665f, 691, 269 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.latitude) + " " + std::to_string(c.longitude));
        const PixelPosition p = Project(c.longitude, c.latitude);
        EXPECT_EQ(c.x, p.x);
        EXPECT_EQ(c.y, p.y);
    }
}

TEST(GeoToPixel, TruncatesTowardZero)
{
    // Just west of the left edge still lands in column 0; from -1 on it is outside.
    const float halfWest = static_cast<float>(135.6 - 480.5 / 34.907646);
    const float oneAndHalfWest = static_cast<float>(135.6 - 481.5 / 34.907646);
    EXPECT_EQ(0, Project(halfWest, 35.6f).x);
    EXPECT_EQ(-1, Project(oneAndHalfWest, 35.6f).x);
}

TEST(GeoToPixel, KeepsThePositionWhenTheValueDoesNotFit)
{
    PixelPosition position { 12, 34 };
    GeoToPixel(960, 970, position, 3.0e38f, 35.6f);
    EXPECT_EQ(12, position.x);
    EXPECT_EQ(34, position.y);
    // Far but within 64 bits: the low 32 bits are kept.
    GeoToPixel(960, 970, position, 1.0e9f, 35.6f);
    const auto whole = static_cast<std::int64_t>((1.0e9L - 135.6L) * 34.907646L + 480);
    EXPECT_EQ(static_cast<std::int32_t>(static_cast<std::uint32_t>(whole)), position.x);
    EXPECT_EQ(485, position.y);
}

TEST(CutField, SplitsAtTheFirstCommaAndTrimsOnlyTheRest)
{
    struct Case {
        const char* line;
        const char* field;
        const char* rest;
    };
    constexpr Case kCases[] = {
        { "", "", "" },
        { "abc", "abc", "" },
        { "0,38.0,139.1", "0", "38.0,139.1" },
        { "0 , \t 38.0 ", "0 ", "38.0" },
        { ",x", "", "x" },
        { "a,", "a", "" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        std::string_view line = c.line;
        std::string_view field = "old";
        CutField(line, field);
        EXPECT_EQ(c.field, field);
        EXPECT_EQ(c.rest, line);
    }
}

constexpr std::uint32_t kRed = 0x0000FF;

// Draws a list onto a white work image; returns the pixels set, and the error if one ended it.
struct Drawn {
    std::set<std::pair<int, int>> dots;
    std::string error;
};

Drawn Draw(std::string_view list)
{
    Bitmap image(960, 970, PixelFormat::k32Bit);
    Drawn drawn;
    try {
        DrawBorderList(image, std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size()), kRed);
    } catch (const Error& error) {
        drawn.error = error.what();
    }
    for (int y = 0; y < 970; ++y)
        for (int x = 0; x < 960; ++x)
            if (image.Row32(y)[static_cast<std::size_t>(x)] == PixelFromRgb(kRed))
                drawn.dots.insert({ x, y });
    return drawn;
}

// `mark` followed by ASCII `text` in UTF-16 of the byte order given.
std::string Utf16(std::string_view mark, std::string_view text, bool bigEndian)
{
    std::string bytes(mark);
    for (const char c : text)
        bytes += bigEndian ? std::string { '\0', c } : std::string { c, '\0' };
    return bytes;
}

using Dots = std::set<std::pair<int, int>>;
const Dots kFirstDot = { { 621, 380 } };

TEST(DrawBorderList, ReadsLinesAndFieldsLeniently)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string list;
        Dots dots;
    };
    const Case kCases[] = {
        { "empty list", "", {} },
        { "CR LF", "0,38.001,139.658\r\n", kFirstDot },
        { "lone CR and LF", "0,38.001,139.658\r1,39.4299,140.69\n", { { 621, 380 }, { 657, 315 } } },
        { "no break at the end", "1,38.001,139.658", kFirstDot },
        { "UTF-8 mark",
          "\xEF\xBB\xBF"
          "0,38.001,139.658",
          kFirstDot },
        { "UTF-16 little-endian", Utf16("\xFF\xFE", "0,38.001,139.658", false), kFirstDot },
        { "UTF-16 big-endian", Utf16("\xFE\xFF", "0,38.001,139.658", true), kFirstDot },
        { "NUL ends the text",
          "0,38.001,139.658\n\0"
          "garbage,x,y\n"s,
          kFirstDot },
        { "blank lines", "  \t \r\n\r\n0,38.001,139.658\r\n", kFirstDot },
        { "zero latitude or longitude", "0,0,139.658\n0,38.001,0.0\n0,-0,139.658\n0,38.001,-0.000\n", {} },
        { "fourth field ignored", "0,38.001,139.658,whatever,else", kFirstDot },
        { "blanks around commas", "\t0, 38.001 ,\t139.658 ", kFirstDot },
        { "hexadecimal flag", "$1F,38.001,139.658\n0x0,38.001,139.658", kFirstDot },
        { "exponent", "0,3.8001e1,1.39658E+2", kFirstDot },
        { "outside the image", "0,10,100\n0,80,170\n", {} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Drawn drawn = Draw(c.list);
        EXPECT_EQ("", drawn.error);
        EXPECT_EQ(c.dots, drawn.dots);
    }
}

TEST(DrawBorderList, StopsAtTheFirstBadLineKeepingEarlierDots)
{
    struct Case {
        const char* bad;
        const char* error;
    };
    constexpr Case kCases[] = {
        { "0 ,38,139", "''0 '' は整数ではありません" },
        { "one,38,139", "''one'' は整数ではありません" },
        { "99999999999,38,139", "''99999999999'' は整数ではありません" },
        { "0,38.001", "'' は浮動小数点数ではありません" },
        { "0,38.001\t,139", "'38.001\t' は浮動小数点数ではありません" },
        { "0,38,001,139", "(none)" },
        { "0,38;5,139", "'38;5' は浮動小数点数ではありません" },
        { "0,38.0.1,139", "'38.0.1' は浮動小数点数ではありません" },
        { "0,1e39,139", "浮動小数点数のオーバーフロー" },
        { "0,38,-4e38", "浮動小数点数のオーバーフロー" },
        { "0,38,1e99999", "'1e99999' は浮動小数点数ではありません" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bad);
        const Drawn drawn = Draw(std::string("0,38.001,139.658\r\n") + c.bad + "\r\n1,39.4299,140.69\r\n");
        if (std::string_view(c.error) == "(none)") {
            EXPECT_EQ("", drawn.error);
            continue;
        }
        EXPECT_EQ(c.error, drawn.error);
        EXPECT_EQ(kFirstDot, drawn.dots);
    }
}

// The built-in list: every point inside the image, on the number of pixels its notes give.
Dots DrawBuiltInList()
{
    test::TempDir dir;
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    map->FormCreate(dir.Path().string());
    map->DrawBorders(0x0000FF);
    Dots dots;
    for (int y = 0; y < kWorkHeight; ++y)
        for (int x = 0; x < kWorkWidth; ++x)
            if (map->WorkBitmap.Row32(y)[static_cast<std::size_t>(x)] == PixelFromRgb(0x0000FF))
                dots.insert({ x, y });
    return dots;
}

TEST(DrawBorders, DotsTheBuiltInList)
{
    const Dots dots = DrawBuiltInList();
    EXPECT_EQ(2816u, dots.size());
    EXPECT_TRUE(dots.contains({ 691, 269 })); // the list's first point
}

TEST(DrawBorders, ReadsTheBuiltInListTheSameUnderACommaLocale)
{
    const Dots inC = DrawBuiltInList();
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed (./orvane.sh test generates it)";
    const Dots inGerman = DrawBuiltInList();
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(inC, inGerman);
}

} // namespace
} // namespace orvane
