// What the maps at print size draw beyond the mask, each against a peer: heights from a coarser
// grid against gdalwarp -r cubicspline and the shading they give, the lakes against
// gdal_rasterize of the same outlines, and the borders between countries against the edges that
// shapely finds shared by two countries' outlines (label "oracle").
#include "core/file_io.h"
#include "grid/scaled_heights.h"
#include "map/land_polygons.h"
#include "map/map_lines.h"
#include "map/passes/relief_shading.h"
#include "map/scaled_map.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvane {
namespace {

constexpr int kScale = 4;
constexpr int kWidth = kGridWidth * kScale;
constexpr int kHeight = kGridHeight * kScale;

// The grid made from ETOPO5 for the package, 5' nodes: far coarser than the map at --scale 4.
std::optional<std::vector<std::int16_t>> Etopo5Cells()
{
    if (!std::filesystem::is_regular_file(ORVANE_ETOPO5_GRID))
        return std::nullopt;
    const std::vector<std::uint8_t> bytes = ReadWholeFile(ORVANE_ETOPO5_GRID);
    std::vector<std::int16_t> cells(kGridCells);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return cells;
}

// A VRT of a grid file in cell coordinates, y up: cell (x, y) spans x..x+1 by -y-1..-y.
void WriteGridVrt(const test::TempDir& dir, const std::vector<std::int16_t>& cells)
{
    std::ofstream(dir.File("grid.dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(cells.data()), static_cast<std::streamsize>(cells.size() * 2));
    std::ofstream(dir.File("grid.vrt")) << R"(<VRTDataset rasterXSize="960" rasterYSize="970">
  <GeoTransform>0, 1, 0, 0, 0, -1</GeoTransform>
  <VRTRasterBand dataType="Int16" band="1" subClass="VRTRawRasterBand">
    <SourceFilename relativeToVRT="1">grid.dat</SourceFilename>
    <ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>1920</LineOffset><ByteOrder>LSB</ByteOrder>
  </VRTRasterBand>
</VRTDataset>
)";
}

TEST(SmoothReliefOracle, HeightsFromETOPO5AtScaleFourAreGdalwarpsCubicSpline)
{
    const auto cells = Etopo5Cells();
    if (!cells)
        GTEST_SKIP() << "the packaged grid from ETOPO5 is not built (Debian package ferret-datasets)";
    if (!test::CommandOutput("command -v gdalwarp"))
        GTEST_SKIP() << "gdalwarp is not installed (Debian package gdal-bin)";
    test::TempDir dir;
    WriteGridVrt(dir, *cells);
    ASSERT_EQ(0,
              test::RunInFolder(dir, "gdalwarp",
                                "-q -r cubicspline -ts 3840 3880 -te 0 -970 960 0 -ot Float32 -of ENVI grid.vrt w.raw")
                  .status);
    const std::vector<std::uint8_t> warped = ReadWholeFile(dir.File("w.raw"));
    ASSERT_EQ(std::size_t { kWidth } * kHeight * 4, warped.size());
    const ScaledHeights heights({ *cells, 1 }, kScale);
    std::vector<double> row(kWidth);
    std::vector<double> differences;
    // Two cells in from the edges, where GDAL's kernel and ours both have their four taps.
    for (int y = 2 * kScale; y < kHeight - 2 * kScale; y += 3) {
        heights.Row(y, row);
        for (int x = 2 * kScale; x < kWidth - 2 * kScale; ++x) {
            float theirs = 0;
            std::memcpy(&theirs, &warped[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4], 4);
            differences.push_back(std::abs(theirs - row[static_cast<std::size_t>(x)]));
        }
    }
    std::ranges::sort(differences);
    const double median = differences[differences.size() / 2];
    std::cout << "from gdalwarp -r cubicspline: median " << median << " m, 99th percentile "
              << differences[differences.size() * 99 / 100] << " m, largest " << differences.back() << " m\n";
    EXPECT_LT(median, 1.0);
    EXPECT_LT(differences.back(), 0.5);
}

// The shade of ETOPO5's heights at --scale 4 changes as much between any two neighbouring pixels,
// wherever they lie within a cell: no facets, no steps at the cells' edges. Bilinear heights give
// 3.8 times as much change across an edge as within a cell.
TEST(SmoothRelief, ShadeHasNoStepsAtTheCellsEdges)
{
    const auto cells = Etopo5Cells();
    if (!cells)
        GTEST_SKIP() << "the packaged grid from ETOPO5 is not built (Debian package ferret-datasets)";
    const ScaledHeights heights({ *cells, 1 }, kScale);
    ScaledShading shading(heights, { .enabled = true });
    std::array<double, kScale> across {}, down {};
    std::vector<double> above(kWidth), light(kWidth);
    // Honshu, the Sagami trough and the Izu islands: rows 440 to 560 of the grid.
    const int first = 440 * kScale, last = 560 * kScale;
    shading.LightRow(first - 1, above);
    for (int y = first; y < last; ++y) {
        shading.LightRow(y, light);
        for (int x = 0; x + 1 < kWidth; ++x)
            across[static_cast<std::size_t>(x % kScale)] += std::abs(light[x + 1] - light[x]);
        for (int x = 0; x < kWidth; ++x)
            down[static_cast<std::size_t>((y - 1) % kScale)] += std::abs(light[x] - above[x]);
        std::swap(above, light);
    }
    for (const auto* changes : { &across, &down }) {
        const auto [low, high] = std::ranges::minmax(*changes);
        std::cout << (changes == &across ? "across" : "down") << ": largest change over smallest " << high / low
                  << '\n';
        EXPECT_LT(high / low, 1.5);
    }
}

// The lakes' outlines as installed beside the programs.
std::vector<LandRing> Lakes() { return ReadLandPolygons(ReadWholeFile(ORVANE_LAKES_FILE), ORVANE_LAKES_FILE); }

// Rings as GeoJSON polygons in the pixels of --scale 4, y up.
void WriteRingsGeoJson(const std::string& path, std::span<const LandRing> rings)
{
    std::ofstream out(path);
    out.precision(10);
    out << R"({"type": "FeatureCollection", "features": [)";
    for (std::size_t r = 0; r < rings.size(); ++r) {
        out << (r ? "," : "") << R"({"type": "Feature", "properties": {}, "geometry": {"type": "Polygon", )"
            << R"("coordinates": [[)";
        const auto& points = rings[r].points;
        for (std::size_t i = 0; i <= points.size(); ++i) {
            const auto& p = points[i % points.size()];
            out << (i ? "," : "") << '[' << p.x * kScale << ',' << -p.y * kScale << ']';
        }
        out << "]]}}";
    }
    out << "]}\n";
}

TEST(LakesOracle, BiwaAndKasumigauraAgreeWithGdalRasterize)
{
    if (!test::CommandOutput("command -v gdal_rasterize"))
        GTEST_SKIP() << "gdal_rasterize is not installed (Debian package gdal-bin)";
    test::TempDir dir;
    const std::vector<LandRing> lakes = Lakes();
    WriteRingsGeoJson(dir.File("lakes.geojson"), lakes);
    ASSERT_EQ(0,
              test::RunInFolder(dir, "gdal_rasterize",
                                "-q -burn 1 -ot Byte -ts 3840 3880 -te 0 -3880 3840 0 -of ENVI lakes.geojson lakes.raw")
                  .status);
    const std::vector<std::uint8_t> burnt = ReadWholeFile(dir.File("lakes.raw"));
    ASSERT_EQ(std::size_t { kWidth } * kHeight, burnt.size());

    // The map in three single colours: land, sea and lakes (the sea's colour) tell apart by it.
    MapSettings settings;
    settings.landSingleColour = settings.seaSingleColour = true;
    settings.japanColour = settings.foreignColour = 0x000000;
    settings.seaColour = 0xFFFFFF;
    ElevationGrid flat;
    ScaledMapSources sources;
    sources.heights = &flat;
    sources.land = BuiltInLandPolygons();
    sources.lakes = lakes;
    struct Box {
        const char* name;
        double west, north, east, south; // degrees
        std::size_t lakePixels;          // at least, away from the shores: a long, narrow lake has few
    };
    const Box boxes[] = { { "琵琶湖", 135.85, 35.55, 136.30, 34.95, 500 },
                          { "霞ヶ浦", 140.15, 36.25, 140.60, 35.90, 50 } };
    const Bitmap map = DrawScaledMap(sources, settings, kScale, 1.0);
    // Where the land lies, lakes or not: the sea of the coast is no lake's business.
    ScaledMapSources landOnly = sources;
    landOnly.lakes = {};
    const Bitmap land = DrawScaledMap(landOnly, settings, kScale, 1.0);
    for (const Box& box : boxes) {
        SCOPED_TRACE(box.name);
        const auto nw = projection::CellPointOf(box.west, box.north);
        const auto se = projection::CellPointOf(box.east, box.south);
        std::size_t compared = 0, agreed = 0, water = 0;
        const auto burntAt = [&](int x, int y) {
            return burnt[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
        };
        for (int y = static_cast<int>(nw.y * kScale); y < static_cast<int>(se.y * kScale); ++y)
            for (int x = static_cast<int>(nw.x * kScale); x < static_cast<int>(se.x * kScale); ++x) {
                // Away from the outlines: the oracle's 5 x 5 pixels around agree.
                bool uniform = true;
                for (int dy = -2; dy <= 2 && uniform; ++dy)
                    for (int dx = -2; dx <= 2 && uniform; ++dx)
                        uniform = burntAt(x + dx, y + dy) == burntAt(x, y);
                if (!uniform || (land.Row32(y)[static_cast<std::size_t>(x)] & 0xFF) != 0)
                    continue;
                const bool isLake = (map.Row32(y)[static_cast<std::size_t>(x)] & 0xFF) > 127;
                ++compared;
                agreed += isLake == (burntAt(x, y) != 0) ? 1 : 0;
                water += burntAt(x, y) != 0 ? 1 : 0;
            }
        std::cout << box.name << ": " << agreed << " of " << compared << " pixels agree, " << water
                  << " of them lake\n";
        EXPECT_GT(water, box.lakePixels);
        EXPECT_GE(static_cast<double>(agreed), 0.999 * static_cast<double>(compared));
    }
}

std::string Python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

TEST(CountryBordersOracle, EveryDrawnPixelLiesOnAnEdgeTwoCountriesShare)
{
    if (!test::CommandOutput(Python() + " -c 'import shapely'"))
        GTEST_SKIP() << "python3 with shapely is not installed (Debian package python3-shapely)";
    test::TempDir dir;
    // The land's outlines in cells, and shapely's shared edges of every two of them.
    {
        std::ofstream out(dir.File("rings.wkt"));
        out.precision(10);
        for (const LandRing& ring : BuiltInLandPolygons()) {
            out << "POLYGON((";
            for (std::size_t i = 0; i <= ring.points.size(); ++i)
                out << (i ? "," : "") << ring.points[i % ring.points.size()].x << ' '
                    << ring.points[i % ring.points.size()].y;
            out << "))\n";
        }
    }
    // The map with the borders between countries alone, black on white, 1.5 pixels wide.
    constexpr double kWidthPixels = 1.5;
    MapSettings settings;
    settings.landSingleColour = settings.seaSingleColour = true;
    settings.japanColour = settings.foreignColour = settings.seaColour = 0xFFFFFF;
    ElevationGrid flat;
    ScaledMapSources sources;
    sources.heights = &flat;
    sources.land = BuiltInLandPolygons();
    sources.countryBorders = BuiltInCountryBorders();
    const Bitmap map =
        DrawScaledMap(sources, settings, kScale,
                      ScaledMapOptions { .lineWidth = kWidthPixels, .countryBorders = true, .countryBorderColour = 0 });
    std::size_t drawn = 0;
    {
        std::ofstream out(dir.File("drawn.txt"));
        out.precision(10);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (map.Row32(y)[static_cast<std::size_t>(x)] != PixelFromRgb(0xFFFFFF)) {
                    out << (x + 0.5) / kScale << ' ' << (y + 0.5) / kScale << '\n';
                    ++drawn;
                }
    }
    ASSERT_GT(drawn, 1000u);
    std::ofstream(dir.File("check.py")) << R"(import sys
from shapely import wkt
from shapely.geometry import Point
from shapely.ops import unary_union
rings = [wkt.loads(line) for line in open('rings.wkt')]
shared = []
for i in range(len(rings)):
    for j in range(i + 1, len(rings)):
        if rings[i].envelope.intersects(rings[j].envelope):
            common = rings[i].boundary.intersection(rings[j].boundary)
            if common.length > 0:
                shared.append(common)
edges = unary_union(shared)
coast = unary_union([r.boundary for r in rings]).difference(edges.buffer(1e-6))
reach = float(sys.argv[1])
far = near_coast = 0
for line in open('drawn.txt'):
    x, y = map(float, line.split())
    p = Point(x, y)
    d = p.distance(edges)
    if d > reach:
        far += 1
        if p.distance(coast) <= reach:
            near_coast += 1
print(len(shared), round(edges.length, 1), far, near_coast)
)";
    // A drawn pixel's centre lies within half the line's width and half a pixel's diagonal of an edge.
    const double reach = (kWidthPixels / 2 + std::sqrt(0.5)) / kScale;
    const auto result =
        test::CommandOutput("cd '" + dir.Path().string() + "' && " + Python() + " check.py " + std::to_string(reach));
    ASSERT_TRUE(result);
    std::istringstream fields(*result);
    int pairs = 0, far = -1, nearCoast = -1;
    double length = 0;
    fields >> pairs >> length >> far >> nearCoast;
    std::cout << pairs << " pairs of outlines share " << length << " cells of edges; of " << drawn << " drawn pixels "
              << far << " lie off them, " << nearCoast << " of those by a coast\n";
    EXPECT_GE(pairs, 3);
    EXPECT_EQ(0, far);
    EXPECT_EQ(0, nearCoast);
}

} // namespace
} // namespace orvane
