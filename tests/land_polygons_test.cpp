#include "map/land_polygons.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "map/palette.h"
#include "map/passes/land_pass.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>

namespace orvane {
namespace {

using projection::CellPoint;

LandRing Ring(LandClass landClass, std::vector<CellPoint> points) { return { landClass, std::move(points) }; }

std::vector<LandRing> Reversed(std::vector<LandRing> rings)
{
    for (LandRing& ring : rings)
        std::ranges::reverse(ring.points);
    return rings;
}

int At(const CoverageRaster& raster, const std::vector<std::uint8_t>& plane, int x, int y)
{
    return plane[static_cast<std::size_t>(y) * static_cast<std::size_t>(raster.width) + static_cast<std::size_t>(x)];
}

double TwiceArea(const std::vector<CellPoint>& points)
{
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CellPoint a = points[i];
        const CellPoint b = points[(i + 1) % points.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Exact shares of single pixels, where an edge crosses one pixel, several, or leaves the map.
TEST(LandCoverage, GivesEachPixelTheShareOfItsArea)
{
    struct Case {
        const char* name;
        std::vector<CellPoint> ring;
        int scale;
        int x, y;
        int expected; // 0 to 255
    };
    const std::vector<CellPoint> square { { 10.25, 20.5 }, { 12.75, 20.5 }, { 12.75, 22 }, { 10.25, 22 } };
    // The diagonal of a 4 x 4 square of pixels: pixels on it are half covered, whatever its slope.
    const std::vector<CellPoint> triangle { { 100, 100 }, { 104, 100 }, { 100, 104 } };
    // A shallow edge across eight pixels of one row: y = 50 + (x - 200) / 8.
    const std::vector<CellPoint> wedge { { 200, 50 }, { 208, 51 }, { 208, 60 }, { 200, 60 } };
    const std::vector<CellPoint> pastWest { { -5, 300 }, { 0.5, 300 }, { 0.5, 301 }, { -5, 301 } };
    const std::vector<CellPoint> pastEast { { 959.25, 300 }, { 970, 300 }, { 970, 301 }, { 959.25, 301 } };
    const Case cases[] = {
        { "left column", square, 1, 10, 20, 96 }, // 0.75 x 0.5
        { "inside", square, 1, 11, 21, 255 },
        { "right column", square, 1, 12, 21, 191 }, // 0.75 x 1
        { "outside", square, 1, 13, 21, 0 },
        { "scale 4, edge", square, 4, 41, 82, 255 },
        { "scale 4, outside", square, 4, 40, 82, 0 },
        { "diagonal", triangle, 1, 101, 102, 128 },
        { "below the diagonal", triangle, 1, 100, 102, 255 },
        { "above the diagonal", triangle, 1, 102, 102, 0 },
        { "diagonal at scale 2", triangle, 2, 205, 202, 128 },
        { "shallow edge, first pixel", wedge, 1, 200, 50, 239 }, // 1 - 1/16
        { "shallow edge, last pixel", wedge, 1, 207, 50, 16 },   // 1/16
        { "west of the map", pastWest, 1, 0, 300, 128 },
        { "east of the map", pastEast, 1, 959, 300, 191 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& rings :
             { std::vector { Ring(LandClass::kJapan, c.ring) }, Reversed({ Ring(LandClass::kJapan, c.ring) }) }) {
            const CoverageRaster raster = RasterizeLand(rings, c.scale);
            EXPECT_EQ(c.expected, At(raster, raster.japan, c.x, c.y));
            EXPECT_EQ(0, At(raster, raster.foreign, c.x, c.y));
            EXPECT_EQ(255 - c.expected, At(raster, raster.sea, c.x, c.y));
        }
    }
}

// A many-sided star: every slope and every length of edge, in both directions. Summed over the
// map the coverage is the star's area, at every scale.
TEST(LandCoverage, SumsToThePolygonsArea)
{
    std::vector<CellPoint> star;
    for (int i = 0; i < 46; ++i) {
        const double angle = i * std::numbers::pi / 23 + 0.1;
        const double radius = i % 2 == 0 ? 37.3 : 11.9;
        star.push_back({ 480.3 + radius * std::cos(angle), 485.7 + radius * std::sin(angle) });
    }
    const double area = std::fabs(TwiceArea(star)) / 2;
    for (const int scale : { 1, 2, 3, 8 }) {
        SCOPED_TRACE(scale);
        const CoverageRaster raster = RasterizeLand(std::vector { Ring(LandClass::kForeign, star) }, scale);
        double sum = 0;
        int blended = 0;
        for (const std::uint8_t value : raster.foreign) {
            sum += value / 255.0;
            blended += value > 0 && value < 255 ? 1 : 0;
        }
        EXPECT_NEAR(area * scale * scale, sum, 0.002 * area * scale * scale);
        EXPECT_GT(blended, 100 * scale);
        EXPECT_TRUE(std::ranges::all_of(raster.japan, [](std::uint8_t v) { return v == 0; }));
    }
}

// Overlapping rings of one class do not cancel; where two classes share a pixel the sea gets what
// is left, never below zero.
TEST(LandCoverage, RingsOfAClassAddUpAndClassesShareThePixel)
{
    const std::vector<LandRing> rings {
        Ring(LandClass::kJapan, { { 10, 10 }, { 14, 10 }, { 14, 14 }, { 10, 14 } }),
        Ring(LandClass::kJapan, { { 12, 12 }, { 16, 12 }, { 16, 16 }, { 12, 16 } }),
        Ring(LandClass::kJapan, { { 30, 30 }, { 30.6, 30 }, { 30.6, 31 }, { 30, 31 } }),
        Ring(LandClass::kForeign, { { 30.6, 30 }, { 32, 30 }, { 32, 31 }, { 30.6, 31 } }),
    };
    const CoverageRaster raster = RasterizeLand(rings, 1);
    EXPECT_EQ(255, At(raster, raster.japan, 13, 13));
    EXPECT_EQ(0, At(raster, raster.sea, 13, 13));
    EXPECT_EQ(153, At(raster, raster.japan, 30, 30));
    EXPECT_EQ(102, At(raster, raster.foreign, 30, 30));
    EXPECT_EQ(0, At(raster, raster.sea, 30, 30));
}

std::vector<std::uint8_t> FileOf(std::vector<std::uint8_t> body)
{
    body.insert(body.begin(), { 'O', 'L', 'P', '1' });
    return body;
}

TEST(LandPolygonFile, ReadsRingsOfDeltas)
{
    // One Japan ring of 3 points in quarter cells: (4, 8), (6, 8) and (6, 7), as zigzag deltas.
    const auto rings = ReadLandPolygons(FileOf({ 1, 0, 0, 0, 4, 0, 0, 0, 1, 3, 8, 16, 4, 0, 0, 1 }));
    ASSERT_EQ(1u, rings.size());
    EXPECT_EQ(LandClass::kJapan, rings[0].landClass);
    ASSERT_EQ(3u, rings[0].points.size());
    EXPECT_EQ(1.0, rings[0].points[0].x);
    EXPECT_EQ(2.0, rings[0].points[0].y);
    EXPECT_EQ(1.5, rings[0].points[1].x);
    EXPECT_EQ(1.75, rings[0].points[2].y);
}

TEST(LandPolygonFile, RefusesDamagedFiles)
{
    const std::string damaged = "x の陸地データが壊れています。";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "another signature", { 'O', 'L', 'P', '2', 0, 0, 0, 0, 1, 0, 0, 0 } },
        { "no units", FileOf({ 0, 0, 0, 0, 0, 0, 0, 0 }) },
        { "more rings than bytes", FileOf({ 9, 0, 0, 0, 1, 0, 0, 0, 1 }) },
        { "unknown class", FileOf({ 1, 0, 0, 0, 1, 0, 0, 0, 4, 0 }) },
        { "cut short", FileOf({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 8, 16, 4 }) },
        { "bytes past the end", FileOf({ 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0 }) },
        { "endless number",
          FileOf({ 1,    0,    0,    0,    1,    0,    0,    0,    1,    1,    0xff, 0xff, 0xff, 0xff,
                   0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(damaged, test::ErrorMessageOf([&] { (void)ReadLandPolygons(c.bytes, "x"); }));
    }
}

// The built-in outlines: Japan's claimed islands are Japan's, its neighbours foreign.
TEST(BuiltInLandPolygons, ClassPlaces)
{
    struct Case {
        const char* name;
        double lon, lat;
        int japan, foreign;
    };
    const Case cases[] = {
        { "Tokyo", 139.69, 35.69, 255, 0 },     { "Mount Fuji", 138.73, 35.36, 255, 0 },
        { "Kunashiri", 145.75, 44.0, 255, 0 },  { "Iturup", 147.9, 45.0, 255, 0 },
        { "Seoul", 126.98, 37.57, 0, 255 },     { "Vladivostok", 131.9, 43.12, 0, 255 },
        { "Sakhalin", 142.7, 47.0, 0, 0 }, // north of the map
        { "Urup", 149.95, 45.9, 0, 0 },    // east of the map
        { "Sea of Japan", 135.0, 40.0, 0, 0 },  { "Pacific", 142.0, 30.0, 0, 0 },
        { "Lake Biwa", 136.08, 35.25, 255, 0 },
    };
    constexpr int kScale = 2;
    const CoverageRaster raster = RasterizeLand(BuiltInLandPolygons(), kScale);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellPoint p = projection::CellPointOf(c.lon, c.lat);
        const int x = static_cast<int>(std::floor(p.x * kScale));
        const int y = static_cast<int>(std::floor(p.y * kScale));
        if (x < 0 || x >= raster.width || y < 0 || y >= raster.height) {
            EXPECT_EQ(0, c.japan + c.foreign);
            continue;
        }
        EXPECT_EQ(c.japan, At(raster, raster.japan, x, y));
        EXPECT_EQ(c.foreign, At(raster, raster.foreign, x, y));
    }
    // Takeshima is smaller than a pixel of the full-size map: some Japan land where it lies.
    const CellPoint takeshima = projection::CellPointOf(131.868, 37.242);
    int japan = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            japan += At(raster, raster.japan, static_cast<int>(takeshima.x * kScale) + dx,
                        static_cast<int>(takeshima.y * kScale) + dy);
    EXPECT_GT(japan, 0);
}

// What gdal_rasterize makes of the same rings, burnt by pixel centre: 0 sea, 1 Japan, 2 foreign.
std::vector<std::uint8_t> GdalRasterize(const std::vector<LandRing>& rings, int width, int height,
                                        const test::TempDir& dir)
{
    {
        // Pixel coordinates with y turned up, as GDAL's north-up extents want.
        std::ofstream json(dir / "land.geojson");
        json << "{\"type\":\"FeatureCollection\",\"features\":[";
        char number[64];
        bool firstRing = true;
        for (const LandRing& ring : rings) {
            json << (firstRing ? "" : ",")
                 << "{\"type\":\"Feature\",\"properties\":{\"c\":" << static_cast<int>(ring.landClass)
                 << "},\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[";
            firstRing = false;
            for (std::size_t i = 0; i <= ring.points.size(); ++i) {
                const CellPoint p = ring.points[i % ring.points.size()];
                std::snprintf(number, sizeof number, "%s[%.10g,%.10g]", i == 0 ? "" : ",", p.x, -p.y);
                json << number;
            }
            json << "]]}}";
        }
        json << "]}";
    }
    const std::string command = "gdal_rasterize -q -a c -ot Byte -of ENVI -init 0 -ts " + std::to_string(width) + " "
        + std::to_string(height) + " -te 0 " + std::to_string(-kWorkHeight) + " " + std::to_string(kWorkWidth) + " 0 '"
        + dir.File("land.geojson") + "' '" + dir.File("land.raw") + "' 2>&1";
    if (!test::CommandOutput(command))
        return {};
    return test::ReadBytes(dir.File("land.raw"));
}

struct Agreement {
    std::size_t compared { 0 };
    std::size_t agreeing { 0 };
    std::size_t blended { 0 };
    [[nodiscard]] double Share() const { return compared == 0 ? 0.0 : static_cast<double>(agreeing) / compared; }
};

// Our class of each pixel against `classes` (0 sea, 1 Japan, 2 foreign), on the pixels whose
// 3 x 3 neighbourhood is wholly of one class each: away from the outlines.
Agreement Compare(const CoverageRaster& raster, std::span<const std::uint8_t> classes)
{
    const auto solid = [&](std::size_t i) {
        return (raster.japan[i] == 0 || raster.japan[i] == 255) && (raster.foreign[i] == 0 || raster.foreign[i] == 255);
    };
    Agreement agreement;
    const auto w = static_cast<std::size_t>(raster.width);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x);
            agreement.blended += raster.japan[i] > 0 && raster.japan[i] < 255 ? 1 : 0;
            bool away = true;
            for (int dy = -1; dy <= 1 && away; ++dy)
                for (int dx = -1; dx <= 1 && away; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < raster.width && ny < raster.height)
                        away = solid(static_cast<std::size_t>(ny) * w + static_cast<std::size_t>(nx));
                }
            if (!away)
                continue;
            const int ours = raster.japan[i] == 255 ? 1 : raster.foreign[i] == 255 ? 2 : 0;
            ++agreement.compared;
            agreement.agreeing += ours == classes[i] ? 1 : 0;
        }
    return agreement;
}

TEST(LandCoverageOracle, AgreesWithGdalRasterize)
{
    if (!test::CommandOutput("gdal_rasterize --version"))
        GTEST_SKIP() << "gdal_rasterize is not on PATH (Debian: gdal-bin)";
    const test::TempDir dir;
    for (const int scale : { 2, 4 }) {
        SCOPED_TRACE(scale);
        const CoverageRaster raster = RasterizeLand(BuiltInLandPolygons(), scale);
        const auto gdal = GdalRasterize(BuiltInLandPolygons(), raster.width, raster.height, dir);
        ASSERT_EQ(raster.japan.size(), gdal.size());
        const Agreement agreement = Compare(raster, gdal);
        std::printf("scale %d: %zu of %zu pixels away from the outlines agree (%.5f%%); %zu blended Japan pixels\n",
                    scale, agreement.agreeing, agreement.compared, 100 * agreement.Share(), agreement.blended);
        EXPECT_GE(agreement.Share(), 0.999);
        EXPECT_GT(agreement.compared, raster.japan.size() * 9 / 10);
        EXPECT_GT(agreement.blended, 1000u * static_cast<unsigned>(scale));
    }
}

// At full size the outlines should tell what the built-in mask tells, but for the islands the
// mask gave to their majority and the pixels along the coast.
TEST(LandCoverageOracle, AgreesWithTheBuiltInMask)
{
    Bitmap mask;
    ASSERT_TRUE(LoadPngResource(mask, "Japan1960"));
    const CoverageRaster raster = RasterizeLand(BuiltInLandPolygons(), 1);
    std::vector<std::uint8_t> classes(raster.japan.size());
    std::size_t anyPixelAgrees = 0;
    for (int y = 0; y < kWorkHeight; ++y) {
        const auto row = mask.Row8(y);
        for (int x = 0; x < kWorkWidth; ++x) {
            const std::uint8_t value = row[static_cast<std::size_t>(x)];
            const std::size_t i = static_cast<std::size_t>(y) * kWorkWidth + static_cast<std::size_t>(x);
            classes[i] = value == kMaskJapan ? 1 : value == kMaskForeign ? 2 : 0;
            const int ours = raster.japan[i] >= 128 ? 1 : raster.foreign[i] >= 128 ? 2 : 0;
            anyPixelAgrees += ours == classes[i] ? 1 : 0;
        }
    }
    const Agreement agreement = Compare(raster, classes);
    std::printf("full size against the mask: %.4f%% of all pixels by the larger share, %.5f%% of %zu away from "
                "the outlines\n",
                100.0 * static_cast<double>(anyPixelAgrees) / static_cast<double>(classes.size()),
                100 * agreement.Share(), agreement.compared);
    EXPECT_GE(agreement.Share(), 0.999);
}

} // namespace
} // namespace orvane
