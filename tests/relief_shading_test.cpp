// Shaded relief on surfaces whose answer is known: flat ground, planes facing the sun and away
// from it, the north-south spacing that grows with latitude, and the grid's edges; then the other
// methods and the shade layer (each method against gdaldem itself: hillshade_oracle_test.cpp).
#include "grid/projection.h"
#include "map/passes/relief_shading.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace orvane {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr std::uint32_t kGrey = 0x00808080; // fourth byte 0, red = green = blue = 128
constexpr HillshadeMethod kMethods[] = { HillshadeMethod::kStandard, HillshadeMethod::kMultidirectional,
                                         HillshadeMethod::kCombined, HillshadeMethod::kIgor };

// Metres across one column and down one row at row y, as the projection has them.
double Across(int y)
{
    return 6371000.0 * std::cos(projection::LonLatAt(0, y + 0.5).lat * kDegree) * kDegree / projection::kCellsPerDegree;
}
double Down(int y)
{
    return 6371000.0 * std::cos(projection::LonLatAt(0, y + 0.5).lat * kDegree) / projection::kCellsPerMercatorUnit;
}

// The shade of a plane whose height grows by `east` metres a column and `north` metres a row
// northward, from the definition: slopes p and q, then hs and the factor.
std::uint8_t PlaneShade(double east, double north, int y, const ReliefShading& s, std::uint8_t colour = 128)
{
    const double p = s.exaggeration * east / Across(y);
    const double q = s.exaggeration * north / Down(y);
    const double a = s.sunAzimuth * kDegree, h = s.sunAltitude * kDegree;
    const double hs = std::max(0.0,
                               (-p * std::sin(a) * std::cos(h) - q * std::cos(a) * std::cos(h) + std::sin(h))
                                   / std::sqrt(1 + p * p + q * q));
    const double factor = 1 + s.strength * (hs / std::sin(h) - 1);
    return static_cast<std::uint8_t>(std::clamp(std::round(colour * factor), 0.0, 255.0));
}

struct Surface {
    std::unique_ptr<ElevationGrid> heights = std::make_unique<ElevationGrid>();
    Bitmap work { kWorkWidth, kWorkHeight, PixelFormat::k32Bit };

    explicit Surface(const std::function<double(int x, int y)>& height, std::uint32_t pixel = kGrey)
    {
        for (int y = 0; y < kGridHeight; ++y) {
            for (int x = 0; x < kGridWidth; ++x)
                heights->Set(x, y, static_cast<std::int16_t>(std::lround(height(x, y))));
            std::ranges::fill(work.Row32(y), pixel);
        }
    }
    [[nodiscard]] std::uint8_t Blue(int x, int y) const
    {
        return static_cast<std::uint8_t>(work.Row32(y)[static_cast<std::size_t>(x)]);
    }
};

TEST(ShadeRelief, FlatGroundKeepsItsColourWhateverTheSettings)
{
    struct Case {
        double height;
        ReliefShading shading;
    };
    const Case kCases[] = {
        { 0, {} },
        { 1234, { .strength = 1, .sunAzimuth = 90, .sunAltitude = 10, .exaggeration = 50 } },
        { -8000, { .strength = 0.3, .sunAzimuth = -45, .sunAltitude = 90, .exaggeration = 1 } },
    };
    for (const Case& c : kCases)
        for (const HillshadeMethod method : kMethods) {
            SCOPED_TRACE(std::to_string(c.height) + " m, " + std::string(HillshadeMethodName(method)));
            ReliefShading shading = c.shading;
            shading.method = method;
            for (const std::uint32_t pixel : { 0x00000000u, 0xFF123456u, 0x80FFFFFFu }) {
                Surface flat([&](int, int) { return c.height; }, pixel);
                ShadeRelief(flat.work, *flat.heights, shading);
                for (const auto& [x, y] : { std::pair { 0, 0 }, { 480, 485 }, { 959, 969 } })
                    EXPECT_EQ(pixel, flat.work.Row32(y)[static_cast<std::size_t>(x)]);
            }
        }
}

TEST(ShadeRelief, PlanesFacingTheSunAreLighterAndThoseFacingAwayDarker)
{
    struct Case {
        const char* name;
        double east, north; // metres a column, and a row northward
        ReliefShading shading;
        bool lighter;
    };
    const ReliefShading kNorthWestSun {};
    const Case kCases[] = {
        // Ground rising to the south-east faces a sun in the north-west.
        { "facing the sun", 20, -20, kNorthWestSun, true },
        { "facing away", -20, 20, kNorthWestSun, false },
        { "steeply away, in full shadow", -400, 400, kNorthWestSun, false },
        { "east slope under an eastern sun", -30, 0, { .sunAzimuth = 90 }, true },
        { "north slope under a low southern sun",
          0,
          15,
          { .strength = 1, .sunAzimuth = 180, .sunAltitude = 20 },
          true },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ReliefShading shading = c.shading;
        shading.enabled = true;
        // Row y lies north of row y + 1, so a height growing northward falls as y grows.
        Surface plane([&](int x, int y) { return c.east * x - c.north * y; });
        ShadeRelief(plane.work, *plane.heights, shading);
        for (const int y : { 100, 485, 900 }) {
            SCOPED_TRACE(y);
            const std::uint8_t expected = PlaneShade(c.east, c.north, y, shading);
            EXPECT_NEAR(expected, plane.Blue(500, y), 1);
            EXPECT_EQ(c.lighter, plane.Blue(500, y) > 128);
        }
    }
    // In full shadow only the strength's share of the colour is left.
    Surface shadow([](int x, int y) { return -400.0 * x - 400.0 * y; });
    ShadeRelief(shadow.work, *shadow.heights, { .enabled = true, .strength = 0.25 });
    EXPECT_EQ(96, shadow.Blue(300, 300)); // 128 * (1 - 0.25)
}

// A row is as wide on the ground as cos(latitude) makes it, and as tall: the same rise a row
// is steeper in the north, where rows are shorter.
TEST(ShadeRelief, SlopesFollowTheGroundSpacingOfEachRow)
{
    const ReliefShading shading {
        .enabled = true, .strength = 1, .sunAzimuth = 0, .sunAltitude = 30, .exaggeration = 1
    };
    Surface ramp([](int, int y) { return 30.0 * y; }); // rising southward: facing north, towards the sun
    ShadeRelief(ramp.work, *ramp.heights, shading);
    for (const int y : { 10, 300, 600, 960 }) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(PlaneShade(0, -30, y, shading), ramp.Blue(400, y), 1);
    }
    EXPECT_GT(ramp.Blue(400, 10), ramp.Blue(400, 960));
    EXPECT_GT(Down(960) / Down(10), 1.2);
}

// Beyond the grid the edge cell repeats, so a plane's slope is halved along the edges.
TEST(ShadeRelief, EdgesRepeatTheirCells)
{
    const ReliefShading shading { .enabled = true, .strength = 1, .sunAzimuth = 270, .exaggeration = 2 };
    Surface plane([](int x, int) { return -10.0 * x; }); // facing west, towards the sun
    ShadeRelief(plane.work, *plane.heights, shading);
    EXPECT_NEAR(PlaneShade(-10, 0, 485, shading), plane.Blue(480, 485), 1);
    EXPECT_NEAR(PlaneShade(-5, 0, 485, shading), plane.Blue(0, 485), 1);
    EXPECT_NEAR(PlaneShade(-5, 0, 485, shading), plane.Blue(959, 485), 1);
}

TEST(ShadeRelief, KeepsTheFourthByteAndTheZeroPixelsOfTheDeepSea)
{
    Surface slope([](int x, int) { return 50.0 * x; }, 0x7F20A0F0);
    ShadeRelief(slope.work, *slope.heights, { .enabled = true });
    EXPECT_EQ(0x7Fu, slope.work.Row32(400)[400] >> 24);
    Surface deep([](int x, int) { return -9000.0 - 50.0 * x; }, 0);
    ShadeRelief(deep.work, *deep.heights, { .enabled = true, .strength = 1 });
    EXPECT_EQ(0u, deep.work.Row32(400)[400]);
}

TEST(HillshadeMethod, NamesReadBackAndNothingElseIsOne)
{
    for (const HillshadeMethod method : kMethods)
        EXPECT_EQ(method, HillshadeMethodNamed(HillshadeMethodName(method)));
    for (const char* name : { "", "Standard", "igor ", "multi", "combined,igor" })
        EXPECT_EQ(std::nullopt, HillshadeMethodNamed(name)) << name;
}

// Combined and igor light flat ground brightest, so on the map they only darken; the other two
// lighten the slopes facing their suns.
TEST(ShadeRelief, CombinedAndIgorOnlyDarken)
{
    struct Case {
        HillshadeMethod method;
        bool lightens;
    };
    constexpr Case kCases[] = { { HillshadeMethod::kStandard, true },
                                { HillshadeMethod::kMultidirectional, true },
                                { HillshadeMethod::kCombined, false },
                                { HillshadeMethod::kIgor, false } };
    for (const Case& c : kCases) {
        SCOPED_TRACE(HillshadeMethodName(c.method));
        // Hills every way round: slopes facing every direction, gentle and steep.
        Surface hills([](int x, int y) { return 3000 * std::sin(x / 9.0) * std::cos(y / 7.0); });
        ShadeRelief(hills.work, *hills.heights, { .enabled = true, .strength = 1, .method = c.method });
        std::uint8_t lightest = 0, darkest = 255;
        for (int y = 1; y < kGridHeight - 1; y += 3)
            for (int x = 1; x < kGridWidth - 1; x += 3) {
                lightest = std::max(lightest, hills.Blue(x, y));
                darkest = std::min(darkest, hills.Blue(x, y));
            }
        EXPECT_EQ(c.lightens, lightest > 128);
        EXPECT_LT(darkest, 100); // and every method shades
    }
}

// gdaldem's values on planes worked out by hand: the standard light as the map has it, scaled to
// 1 + 254 light; flat ground at each method's flat value; full shadow at 1, never nodata's 0.
TEST(ShadeLayer, HoldsGdaldemValues)
{
    const ReliefShading kSun { .sunAzimuth = 300, .sunAltitude = 30, .exaggeration = 3 };
    const auto at = [](const Bitmap& layer, int x, int y) {
        return int { layer.Row8(y)[static_cast<std::size_t>(x)] };
    };
    Surface flat([](int, int) { return 77.0; });
    const int kFlat[] = { 128, 128, 255, 255 }; // 1 + 254 sin 30 degrees, twice; then the brightest
    for (std::size_t m = 0; m < std::size(kMethods); ++m) {
        SCOPED_TRACE(HillshadeMethodName(kMethods[m]));
        ReliefShading shading = kSun;
        shading.method = kMethods[m];
        const Bitmap layer = ShadeLayer(*flat.heights, shading, 1);
        EXPECT_EQ(kFlat[m], at(layer, 0, 0));
        EXPECT_EQ(kFlat[m], at(layer, 959, 969));
    }
    // A plane rising to the south-east; strength 1 on a grey of 127 makes the map's factor the light
    // over sin(altitude), so 1 + 254 light is 1 + 2 * 127 * factor * sin(altitude).
    Surface plane([](int x, int y) { return 15.0 * x + 25.0 * y; });
    const Bitmap layer = ShadeLayer(*plane.heights, kSun, 1);
    for (const int y : { 50, 500, 950 }) {
        SCOPED_TRACE(y);
        const double light =
            PlaneShade(15, -25, y, { .strength = 1, .sunAzimuth = 300, .sunAltitude = 30, .exaggeration = 3 }, 127)
            / 127.0 * 0.5;
        EXPECT_NEAR(1 + 254 * light, at(layer, 400, y), 1.5);
    }
    Surface shadow([](int x, int y) { return -2000.0 * x - 2000.0 * y; }); // facing away from the sun
    for (const HillshadeMethod method : { HillshadeMethod::kStandard, HillshadeMethod::kCombined }) {
        SCOPED_TRACE(HillshadeMethodName(method));
        EXPECT_EQ(1, at(ShadeLayer(*shadow.heights, { .method = method }, 1), 400, 400));
    }
}

TEST(ShadeLayer, ShownSizeAveragesEachTwoByTwoAndTheFileIsGrey)
{
    Surface hills([](int x, int y) { return 1500 * std::sin(x / 5.0) + 900 * std::cos(y / 3.0); });
    const ReliefShading shading { .method = HillshadeMethod::kMultidirectional };
    const Bitmap full = ShadeLayer(*hills.heights, shading, 1);
    const Bitmap shown = ShadeLayer(*hills.heights, shading, 2);
    ASSERT_EQ(std::pair(kGridWidth, kGridHeight), std::pair(full.Width(), full.Height()));
    ASSERT_EQ(std::pair(kBaseWidth, kBaseHeight), std::pair(shown.Width(), shown.Height()));
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 17, 301 }, { 479, 484 } }) {
        const auto cell = [&](int dx, int dy) {
            return int { full.Row8(2 * y + dy)[static_cast<std::size_t>(2 * x + dx)] };
        };
        EXPECT_EQ((cell(0, 0) + cell(1, 0) + cell(0, 1) + cell(1, 1) + 2) / 4,
                  shown.Row8(y)[static_cast<std::size_t>(x)]);
    }
    // Written as 8-bit grey (colour type 0 in IHDR) and read back pixel for pixel.
    std::vector<std::uint8_t> file;
    EncodeGreyPng(shown,
                  [&](std::span<const std::uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); });
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(8, file[24]);
    EXPECT_EQ(0, file[25]);
    const test::RgbImage decoded = test::DecodeRgb(file);
    ASSERT_EQ(std::pair(kBaseWidth, kBaseHeight), std::pair(decoded.width, decoded.height));
    for (int y = 0; y < kBaseHeight; ++y)
        for (int x = 0; x < kBaseWidth; ++x)
            ASSERT_EQ(shown.Row8(y)[static_cast<std::size_t>(x)],
                      decoded.rgb[3 * static_cast<std::size_t>(y * kBaseWidth + x)])
                << x << ", " << y;
}

} // namespace
} // namespace orvane
