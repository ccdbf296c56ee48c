// Shaded relief on surfaces whose answer is known: flat ground, planes facing the sun and away
// from it, the north-south spacing that grows with latitude, and the grid's edges.
#include "grid/projection.h"
#include "map/passes/relief_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

namespace orvane {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr std::uint32_t kGrey = 0x00808080; // fourth byte 0, red = green = blue = 128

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
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.height);
        for (const std::uint32_t pixel : { 0x00000000u, 0xFF123456u, 0x80FFFFFFu }) {
            Surface flat([&](int, int) { return c.height; }, pixel);
            ShadeRelief(flat.work, *flat.heights, c.shading);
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

} // namespace
} // namespace orvane
