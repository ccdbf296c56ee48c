#include "map/scaled_map.h"

#include "grid/frame_view.h"
#include "grid/map_geometry.h"
#include "map/land_polygons.h"
#include "map/palette.h"
#include "map/passes/relief_shading.h"
#include "map/print_palettes.h"
#include "map/resources.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
    [[nodiscard]] Bitmap Draw(const MapSettings& settings, const ScaledMapOptions& options) const
    {
        const ScaledMapSources sources { &m_heights, &m_landPalette, &m_seaPalette, m_rings, m_borders };
        return DrawScaledMap(sources, settings, kScale, options);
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

// A print palette colours by its own heights and depths where the window's entries would not
// reach: below 8,192 m its deepest layer, not black.
TEST_F(ScaledMapTest, APrintPaletteColoursByItsOwnHeights)
{
    const HeightPalette& land = PrintPaletteHeights(PaletteKind::kLand);
    const HeightPalette& sea = PrintPaletteHeights(PaletteKind::kSea);
    ScaledMapSources sources { &m_heights, &m_landPalette, &m_seaPalette, m_rings, m_borders };
    sources.landHeights = &land;
    sources.seaHeights = &sea;
    const Bitmap image = DrawScaledMap(sources, Settings(false, false), kScale, 1.0);
    EXPECT_EQ(ColourAtMetres(land, kHeight), At(image, 100.2, 205.2));
    EXPECT_EQ(ColourAtMetres(land, 0), At(image, 95.2, 205.2)) << "land below 0 m";
    EXPECT_EQ(ColourAtMetres(sea, 0), At(image, 100.2, 195.2)) << "sea above 0 m";
    EXPECT_EQ(ColourAtMetres(sea, 5000), At(image, 500.2, 400.2));
    EXPECT_EQ(ColourAtMetres(sea, 9000), At(image, 500.2, 950.2));
    EXPECT_NE(0u, At(image, 500.2, 950.2) & 0xFFFFFF);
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

// A pixel of a column across a line, drawn `width` wide: its row and the colour it must have.
struct LineRowCase {
    const char* name;
    double width;
    int row;
    std::uint32_t expected;
};

// `shareOfA` 255ths of colour a over colour b, as the lines are drawn.
std::uint32_t MixOf(TColor a, TColor b, int shareOfA)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = static_cast<int>(ColorToRGB(a) >> shift & 0xFF) * shareOfA
            + static_cast<int>(ColorToRGB(b) >> shift & 0xFF) * (255 - shareOfA);
        out |= static_cast<std::uint32_t>((sum + 127) / 255) << shift;
    }
    return PixelFromRgb(out);
}

// The coastline follows the outlines as a line of the given width: along the top of the Japan
// square (y = 200, between output rows 399 and 400) the rows either side share it.
TEST_F(ScaledMapTest, DrawsTheCoastlineAlongTheOutlines)
{
    constexpr TColor kCoast = kDefaultCoastlineColour;
    const int x = 100 * kScale;
    const int line = 200 * kScale;
    const LineRowCase cases[] = {
        { "two pixels, sea side", 2.0, line - 1, Pixel(kCoast) },
        { "two pixels, land side", 2.0, line, Pixel(kCoast) },
        { "two pixels, past it in the sea", 2.0, line - 2, Pixel(kSea) },
        { "two pixels, past it on land", 2.0, line + 1, Pixel(kJapan) },
        { "one pixel, sea side", 1.0, line - 1, MixOf(kCoast, kSea, 128) },
        { "one pixel, land side", 1.0, line, MixOf(kCoast, kJapan, 128) },
        { "three pixels, half the next row", 3.0, line + 1, MixOf(kCoast, kJapan, 128) },
    };
    for (const LineRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Draw(Settings(true, true), ScaledMapOptions { .lineWidth = c.width, .coastline = true });
        EXPECT_EQ(c.expected, image.Row32(c.row)[static_cast<std::size_t>(x)]);
    }
    // The colour asked for, and the sea darkened toward the default's dark grey.
    const Bitmap green = Draw(Settings(true, true),
                              ScaledMapOptions { .lineWidth = 2.0, .coastline = true, .coastlineColour = 0x00FF00 });
    EXPECT_EQ(Pixel(0x00FF00), green.Row32(line - 1)[static_cast<std::size_t>(x)]);
    const Bitmap thin = Draw(Settings(true, true), ScaledMapOptions { .lineWidth = 1.0, .coastline = true });
    const std::uint32_t seaSide = thin.Row32(line - 1)[static_cast<std::size_t>(x)];
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_LT(seaSide >> shift & 0xFF, Pixel(kSea) >> shift & 0xFF) << shift;
}

// Only pixels within reach of an outline change: the map elsewhere keeps every byte, and so does
// the map's frame where a ring is closed beyond it.
TEST_F(ScaledMapTest, LeavesThePixelsAwayFromTheCoastAsTheyWere)
{
    // Foreign land in the north-west corner, its ring closed two cells beyond the frame.
    m_rings.push_back({ LandClass::kForeign, { { -2, -2 }, { 20, -2 }, { 20, 10 }, { -2, 10 } } });
    const MapSettings settings = Settings(false, false);
    const Bitmap plain = Draw(settings, 16.0);
    EXPECT_TRUE(plain == Draw(settings, ScaledMapOptions { .lineWidth = 16.0 }));
    for (const double width : { 1.0, 16.0 }) {
        SCOPED_TRACE(width);
        const Bitmap coast = Draw(settings, ScaledMapOptions { .lineWidth = width, .coastline = true });
        // Pixels whose centre is within half the width and half a pixel of a ring's side, in cells.
        const double reach = (width / 2 + 0.5) / kScale;
        const auto nearCoast = [&](double cx, double cy) {
            for (const LandRing& ring : m_rings)
                for (std::size_t i = 0; i < ring.points.size(); ++i) {
                    const CellPoint a = ring.points[i], b = ring.points[(i + 1) % ring.points.size()];
                    const bool beyondFrame = (a.x < 0 && b.x < 0) || (a.y < 0 && b.y < 0);
                    if (!beyondFrame && cx >= std::min(a.x, b.x) - reach && cx <= std::max(a.x, b.x) + reach
                        && cy >= std::min(a.y, b.y) - reach && cy <= std::max(a.y, b.y) + reach)
                        return true;
                }
            return false;
        };
        int changed = 0;
        for (int y = 0; y < plain.Height(); ++y)
            for (int x = 0; x < plain.Width(); ++x) {
                const std::size_t at = static_cast<std::size_t>(x);
                if (plain.Row32(y)[at] == coast.Row32(y)[at])
                    continue;
                ++changed;
                ASSERT_TRUE(nearCoast((x + 0.5) / kScale, (y + 0.5) / kScale)) << "pixel " << x << ", " << y;
            }
        EXPECT_GT(changed, 0);
        // The corner's sides on the frame are no coast, however wide the line.
        EXPECT_EQ(plain.Row32(0)[10 * kScale], coast.Row32(0)[10 * kScale]);
        EXPECT_EQ(plain.Row32(5 * kScale)[0], coast.Row32(5 * kScale)[0]);
    }
}

// Where a border crosses the coast, the border is on top.
TEST_F(ScaledMapTest, DrawsBordersOverTheCoastline)
{
    // A coast across the border along row 485, at x = 480.
    m_rings.push_back({ LandClass::kJapan, { { 470, 480 }, { 480, 480 }, { 480, 490 }, { 470, 490 } } });
    MapSettings settings = Settings(true, true);
    settings.borders = true;
    const Bitmap image = Draw(settings, ScaledMapOptions { .lineWidth = 2.0, .coastline = true });
    EXPECT_EQ(Pixel(kBorder), image.Row32(485 * kScale)[480 * kScale]);
    EXPECT_EQ(Pixel(kDefaultCoastlineColour), image.Row32(488 * kScale)[480 * kScale]);
}

// A colour's channels, red first.
std::array<int, 3> Channels(std::uint32_t pixel)
{
    return { static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
             static_cast<int>(pixel & 0xFF) };
}

// Planes tilted every way under the default sun from the north-west: at K = 2 the ground that
// faces the sun is lighter and the ground that faces away darker, by what the full-size map gives
// the cell beneath, within one for the latitude of the pixel's centre against the cell's.
TEST_F(ScaledMapTest, ShadesTheReliefAsTheFullSizeMap)
{
    struct Plane {
        const char* name;
        int perColumn, perRow; // metres a cell eastward and southward
        int brighter;          // under the standard light: +1 lighter than unshaded, -1 darker, 0 as is
    };
    const Plane planes[] = {
        { "rising eastward, facing west", 50, 0, +1 },
        { "rising westward, facing east", -50, 0, -1 },
        { "rising southward, facing north", 0, 50, +1 },
        { "rising northward, facing south", 0, -50, -1 },
        { "flat", 0, 0, 0 },
    };
    constexpr HillshadeMethod kMethods[] = { HillshadeMethod::kStandard, HillshadeMethod::kMultidirectional,
                                             HillshadeMethod::kCombined, HillshadeMethod::kIgor };
    const double cx = 500.25, cy = 300.25; // sea, far from the outlines
    const std::uint32_t unshaded = At(Draw(Settings(true, true)), cx, cy);
    for (const Plane& plane : planes)
        for (const HillshadeMethod method : kMethods) {
            SCOPED_TRACE(std::string(plane.name) + ", " + std::string(HillshadeMethodName(method)));
            for (int y = 0; y < kGridHeight; ++y)
                for (int x = 0; x < kGridWidth; ++x)
                    m_heights.Set(x, y,
                                  static_cast<std::int16_t>(plane.perColumn * (x - 480) + plane.perRow * (y - 485)));
            MapSettings settings = Settings(true, true);
            settings.shading = { .enabled = true, .method = method };
            const std::uint32_t shaded = At(Draw(settings, ScaledMapOptions { .hillshade = true }), cx, cy);
            Bitmap full(kGridWidth, kGridHeight, PixelFormat::k32Bit);
            for (int y = 0; y < kGridHeight; ++y)
                std::ranges::fill(full.Row32(y), Pixel(kSea));
            ShadeRelief(full, m_heights, settings.shading);
            const auto expected = Channels(full.Row32(static_cast<int>(cy))[static_cast<std::size_t>(cx)]);
            const auto ours = Channels(shaded), before = Channels(unshaded);
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(expected[c], ours[c], 1) << "channel " << c;
                if (method == HillshadeMethod::kStandard || plane.brighter == 0) {
                    EXPECT_EQ(plane.brighter, (ours[c] > before[c]) - (ours[c] < before[c])) << "channel " << c;
                }
            }
        }
}

// The shading is drawn only when both the settings and the options ask for it.
TEST_F(ScaledMapTest, ShadesOnlyWhenAsked)
{
    MapSettings shading = Settings(false, false);
    shading.shading.enabled = true;
    const Bitmap plain = Draw(Settings(false, false));
    EXPECT_TRUE(plain == Draw(shading, ScaledMapOptions { .lineWidth = 1.0 }));
    EXPECT_TRUE(plain == Draw(Settings(false, false), ScaledMapOptions { .lineWidth = 1.0, .hillshade = true }));
    EXPECT_FALSE(plain == Draw(shading, ScaledMapOptions { .lineWidth = 1.0, .hillshade = true }));
}

// Borders are smooth lines of the given width: the rows either side of a line along a row
// boundary share it.
TEST_F(ScaledMapTest, DrawsBordersAsLinesOfTheirWidth)
{
    MapSettings settings = Settings(true, true);
    settings.borders = true;
    const int line = 485 * kScale; // the line's middle, between rows line - 1 and line
    const int x = static_cast<int>((135.5 - 135.6) * 34.907646 + 480) * kScale;
    const LineRowCase cases[] = {
        { "four pixels, above", 4.0, line - 1, Pixel(kBorder) },
        { "four pixels, below", 4.0, line, Pixel(kBorder) },
        { "four pixels, next row", 4.0, line + 1, Pixel(kBorder) },
        { "four pixels, past it", 4.0, line + 2, Pixel(kSea) },
        { "three pixels, half the next row", 3.0, line + 1, MixOf(kBorder, kSea, 128) },
        { "one pixel, above", 1.0, line - 1, MixOf(kBorder, kSea, 128) },
        { "one pixel, below", 1.0, line, MixOf(kBorder, kSea, 128) },
        { "one pixel, past it", 1.0, line + 1, Pixel(kSea) },
    };
    for (const LineRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap image = Draw(settings, c.width);
        EXPECT_EQ(c.expected, image.Row32(c.row)[static_cast<std::size_t>(x)]);
    }
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// The whole map with everything it can draw, from the built-in outlines and borders.
class ScaledMapThreads : public ::testing::Test {
protected:
    ScaledMapThreads() { test::FillMadeUpRelief(m_heights); }

    [[nodiscard]] Bitmap Draw(unsigned threads, const std::function<bool(double)>& progress = {}) const
    {
        const ScaledMapSources sources { &m_heights, &m_landPalette, &m_seaPalette, BuiltInLandPolygons(),
                                         FindResource("Kenkyo") };
        MapSettings settings;
        settings.landSingleColour = false;
        settings.borders = true;
        settings.shading.enabled = true;
        const ScaledMapOptions options { .lineWidth = 1.5, .coastline = true, .hillshade = true, .threads = threads };
        return DrawScaledMap(sources, settings, 2, options, progress);
    }

    ElevationGrid m_heights;
    Bitmap m_landPalette = Palette(0x11);
    Bitmap m_seaPalette = Palette(0x22);
};

// Each thread draws every so many bands with scanners of its own that skip the rows between:
// the map must come out the same to the last bit however many draw it.
TEST_F(ScaledMapThreads, DrawTheSameMapAsOne)
{
    const Bitmap one = Draw(1);
    for (const unsigned threads : { 2u, 3u, 5u }) {
        const Bitmap many = Draw(threads);
        ASSERT_EQ(one.Height(), many.Height());
        for (int y = 0; y < one.Height(); ++y)
            ASSERT_TRUE(std::ranges::equal(one.Row32(y), many.Row32(y))) << threads << " threads, row " << y;
    }
}

// The progress goes up band by band, and a stop is heeded with threads still drawing ahead.
TEST_F(ScaledMapThreads, TellTheirProgressAndStopWhenTold)
{
    for (const unsigned threads : { 1u, 3u }) {
        SCOPED_TRACE(threads);
        std::vector<double> told;
        EXPECT_TRUE(Draw(threads, [&](double done) {
                        told.push_back(done);
                        return done < 0.5;
                    }).IsEmpty());
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::ranges::is_sorted(told));
        EXPECT_GE(told.back(), 0.5);
        EXPECT_LT(told.back(), 0.55) << "drawing went on after the stop";
        told.clear();
        EXPECT_FALSE(Draw(threads, [&](double done) {
                         told.push_back(done);
                         return true;
                     }).IsEmpty());
        EXPECT_EQ(1.0, told.back());
    }
}

// A view of a part of the frame, on whole pixels of a scale, is that part of the whole frame's map
// at the scale: the zoom view draws what is in sight so, and must show what Save As saves.
TEST_F(ScaledMapTest, APartOfTheFrameIsThatPartOfTheWholeMap)
{
    MapSettings settings = Settings(false, false);
    settings.borders = true;
    settings.shading.enabled = true;
    const ScaledMapSources sources { &m_heights, &m_landPalette, &m_seaPalette, m_rings, m_borders };
    const ScaledMapOptions options { .lineWidth = 1.5, .coastline = true, .hillshade = true };
    constexpr int kScaleOf = 3;
    const Bitmap whole = DrawMapView(sources, settings, FrameView::AtScale(kScaleOf), options);
    for (const auto& [left, top, width, height] :
         { std::array { 80, 180, 70, 60 }, std::array { 0, 470, 150, 40 }, std::array { 900, 930, 60, 40 } }) {
        SCOPED_TRACE(std::to_string(left) + ", " + std::to_string(top));
        const FrameView part { double(left),         double(top),      double(left + width),
                               double(top + height), width * kScaleOf, height * kScaleOf };
        const Bitmap drawn = DrawMapView(sources, settings, part, options);
        ASSERT_EQ(width * kScaleOf, drawn.Width());
        int differing = 0;
        for (int y = 0; y < drawn.Height(); ++y)
            for (int x = 0; x < drawn.Width(); ++x)
                differing +=
                    drawn.Row32(y)[std::size_t(x)] != whole.Row32(top * kScaleOf + y)[std::size_t(left * kScaleOf + x)];
        EXPECT_EQ(0, differing);
    }
}

} // namespace
} // namespace orvane
