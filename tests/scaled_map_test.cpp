#include "map/scaled_map.h"

#include "grid/map_geometry.h"
#include "map/palette.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using projection::CellPoint;

constexpr int kScale = 2;
constexpr TColor kJapan = 0x102030;
constexpr TColor kForeign = 0x405060;
constexpr TColor kSea = 0x708090;
constexpr TColor kBorder = 0x0000FF;

// A palette whose entries all differ: entry i is red i, green `green`.
Bitmap Palette(std::uint32_t green)
{
    Bitmap palette(kPaletteWidth, kPaletteHeight, PixelFormat::k32Bit);
    for (int i = 0; i < kPaletteWidth; ++i)
        palette.Row32(0)[static_cast<std::size_t>(i)] = PixelFromRgb(static_cast<std::uint32_t>(i) | green << 8);
    return palette;
}

std::uint32_t Pixel(TColor colour) { return PixelFromRgb(ColorToRGB(colour)); }

// A square of Japan over cells 100..110 x 200..210, foreign land right beside it over 110..120 and
// a half-cell strip of Japan at x = 130..130.5; the grid holds 1000 m over 90..140 x 190..220
// and -5000 m from row 300 down, -9000 m from row 900; -40 m on a patch of the Japan square.
class ScaledMapTest : public ::testing::Test {
protected:
    ScaledMapTest()
    {
        for (int y = 190; y < 220; ++y)
            for (int x = 90; x < 140; ++x)
                m_heights.Set(x, y, kHeight);
        for (int y = 300; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x)
                m_heights.Set(x, y, -5000);
        for (int y = 203; y < 208; ++y)
            for (int x = 93; x < 98; ++x)
                m_heights.Set(x, y, -40); // Japan land below sea level
        for (int y = 900; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x)
                m_heights.Set(x, y, -9000);
    }

    [[nodiscard]] Bitmap Draw(const MapSettings& settings, double borderWidth = 1.0) const
    {
        const ScaledMapSources sources { &m_heights, &m_landPalette, &m_seaPalette, m_rings, m_borders };
        return DrawScaledMap(sources, settings, kScale, borderWidth);
    }

    static MapSettings Settings(bool singleLand, bool singleSea)
    {
        MapSettings settings;
        settings.landSingleColour = singleLand;
        settings.seaSingleColour = singleSea;
        settings.japanColour = kJapan;
        settings.foreignColour = kForeign;
        settings.seaColour = kSea;
        settings.borderColour = kBorder;
        return settings;
    }

    static constexpr std::int16_t kHeight = 1000;
    ElevationGrid m_heights;
    Bitmap m_landPalette = Palette(0x11);
    Bitmap m_seaPalette = Palette(0x22);
    std::vector<LandRing> m_rings {
        { LandClass::kJapan, { { 90, 200 }, { 110, 200 }, { 110, 210 }, { 90, 210 } } },
        { LandClass::kForeign, { { 110, 200 }, { 120, 200 }, { 120, 210 }, { 110, 210 } } },
        { LandClass::kJapan, { { 130, 200 }, { 130.5, 200 }, { 130.5, 210 }, { 130, 210 } } },
    };
    std::string m_borderText = "0,35.6,135.0\r\n1,35.6,136.0\r\n"; // along row 485 (y = 485.0)
    std::vector<std::uint8_t> m_borders { m_borderText.begin(), m_borderText.end() };
};

// A pixel of the output at cell position (cx, cy), cells scaled by kScale.
std::uint32_t At(const Bitmap& image, double cx, double cy)
{
    return image.Row32(static_cast<int>(cy * kScale))[static_cast<std::size_t>(cx * kScale)];
}

TEST_F(ScaledMapTest, IsTheFullSizeMapScaled)
{
    const Bitmap image = Draw(Settings(true, true));
    EXPECT_EQ(kGridWidth * kScale, image.Width());
    EXPECT_EQ(kGridHeight * kScale, image.Height());
}

// Every rule of land and sea, by where the pixel lies and what the settings ask.
TEST_F(ScaledMapTest, ColoursLandAndSeaByTheOutlines)
{
    const auto land = [&](int entry) { return EntriesOf(m_landPalette)[static_cast<std::size_t>(entry)]; };
    const auto sea = [&](int entry) { return EntriesOf(m_seaPalette)[static_cast<std::size_t>(entry)]; };
    struct Case {
        const char* name;
        bool singleLand, singleSea;
        double x, y; // cell position of the pixel
        std::uint32_t expected;
    };
    const Case cases[] = {
        { "Japan, single", true, true, 100.2, 205.2, Pixel(kJapan) },
        { "foreign, single", true, true, 115.2, 205.2, Pixel(kForeign) },
        { "sea, single", true, true, 100.2, 195.2, Pixel(kSea) },
        { "Japan strip, single", true, true, 130.2, 205.2, Pixel(kJapan) },
        { "Japan by height", false, true, 100.2, 205.2, land(kHeight / 16) },
        { "foreign by height", false, true, 115.2, 205.2, land(kHeight / 16) },
        { "land below 0 m", false, true, 95.2, 205.2, land(0) },
        { "sea beside gradient land", false, true, 100.2, 195.2, Pixel(kSea) },
        { "land beside gradient sea", true, false, 100.2, 205.2, Pixel(kJapan) },
        { "sea above 0 m: the shallowest entry", true, false, 100.2, 195.2, sea(0) },
        { "sea at 0 m", true, false, 500.2, 100.2, sea(0) },
        { "sea at 5000 m", true, false, 500.2, 400.2, sea(5000 / 32) },
        { "sea past 8192 m: black", true, false, 500.2, 950.2, 0u },
        { "gradient land leaves the sea as it is", false, false, 500.2, 400.2, sea(5000 / 32) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Draw(Settings(c.singleLand, c.singleSea));
        EXPECT_EQ(c.expected, At(image, c.x, c.y));
    }
}

// Output pixels that an outline crosses mix the colours of both sides by their shares.
TEST_F(ScaledMapTest, BlendsPixelsOnTheOutlines)
{
    std::vector<LandRing> rings { { LandClass::kJapan, { { 50.25, 60 }, { 70, 60 }, { 70, 70 }, { 50.25, 70 } } } };
    m_rings = rings;
    const Bitmap image = Draw(Settings(true, true));
    // Cell x = 50.25 is the middle of output pixel 100 at scale 2: half Japan, half sea.
    const std::uint32_t pixel = image.Row32(130)[100];
    for (int shift = 0; shift < 24; shift += 8) {
        const int japan = static_cast<int>(Pixel(kJapan) >> shift & 0xFF);
        const int sea = static_cast<int>(Pixel(kSea) >> shift & 0xFF);
        EXPECT_NEAR((japan + sea) / 2.0, static_cast<int>(pixel >> shift & 0xFF), 1.0) << shift;
    }
    EXPECT_EQ(Pixel(kJapan), image.Row32(130)[101]);
    EXPECT_EQ(Pixel(kSea), image.Row32(130)[99]);
}

TEST(HeightAt, InterpolatesBetweenCellCentres)
{
    ElevationGrid grid;
    grid.Set(10, 20, 100);
    grid.Set(11, 20, 200);
    grid.Set(10, 21, 300);
    grid.Set(11, 21, 400);
    grid.Set(0, 0, -80);
    grid.Set(959, 969, 60);
    struct Case {
        const char* name;
        double x, y, expected;
    };
    const Case cases[] = {
        { "a centre", 10.5, 20.5, 100 },
        { "between two centres", 11.0, 20.5, 150 },
        { "among four", 11.0, 21.0, 250 },
        { "a quarter on", 10.75, 20.5, 125 },
        { "north-west corner", 0.1, 0.2, -80 },
        { "south-east corner", 959.9, 969.9, 60 },
        { "west edge, between rows", 0.25, 1.0, -40 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(c.expected, HeightAt(grid, c.x, c.y));
    }
}

// Borders are smooth lines of the given width: the rows either side of a line along a row
// boundary share it.
TEST_F(ScaledMapTest, DrawsBordersAsLinesOfTheirWidth)
{
    MapSettings settings = Settings(true, true);
    settings.borders = true;
    const int line = 485 * kScale; // the line's middle, between rows line - 1 and line
    const int x = static_cast<int>((135.5 - 135.6) * 34.907646 + 480) * kScale;
    struct Case {
        const char* name;
        double width;
        int row;
        std::uint32_t expected;
    };
    const auto mix = [](TColor a, TColor b, int shareOfA) {
        std::uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const int sum = static_cast<int>(ColorToRGB(a) >> shift & 0xFF) * shareOfA
                + static_cast<int>(ColorToRGB(b) >> shift & 0xFF) * (255 - shareOfA);
            out |= static_cast<std::uint32_t>((sum + 127) / 255) << shift;
        }
        return PixelFromRgb(out);
    };
    const Case cases[] = {
        { "four pixels, above", 4.0, line - 1, Pixel(kBorder) },
        { "four pixels, below", 4.0, line, Pixel(kBorder) },
        { "four pixels, next row", 4.0, line + 1, Pixel(kBorder) },
        { "four pixels, past it", 4.0, line + 2, Pixel(kSea) },
        { "three pixels, half the next row", 3.0, line + 1, mix(kBorder, kSea, 128) },
        { "one pixel, above", 1.0, line - 1, mix(kBorder, kSea, 128) },
        { "one pixel, below", 1.0, line, mix(kBorder, kSea, 128) },
        { "one pixel, past it", 1.0, line + 1, Pixel(kSea) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Draw(settings, c.width);
        EXPECT_EQ(c.expected, image.Row32(c.row)[static_cast<std::size_t>(x)]);
    }
}

} // namespace
} // namespace orvane
