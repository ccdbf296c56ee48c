// A region map's heights and placement against gdalwarp's: a region grid made by orvane-makedata
// from a DEM, drawn as a region's map, against `gdalwarp -t_srs EPSG:3857 -te ... -ts W H` of the
// same DEM with the same kernel; the map's world file against that warp's geotransform.
#include "grid/frame_view.h"
#include "grid/region_grid.h"
#include "grid/scaled_heights.h"
#include "makedata.h"
#include "region/region.h"
#include "region/region_names.h"
#include "test_support.h"

#include <gdal.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kEtopo5 = "/usr/share/ferret-vis/data/etopo5.cdf";

bool HaveGdalwarp() { return test::CommandOutput("command -v gdalwarp").has_value(); }

// A DEM finer than the grids made from it: WGS 84 longitude and latitude at 0.001 degrees, hills
// and valleys of a few kilometres in every direction, as a GeoTIFF.
void WriteFineDem(const std::string& path, const LonLatBox& box)
{
    constexpr double kStep = 0.001;
    const int columns = static_cast<int>(std::ceil((box.east - box.west) / kStep));
    const int rows = static_cast<int>(std::ceil((box.north - box.south) / kStep));
    GDALAllRegister();
    GDALDatasetH dem = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), columns, rows, 1, GDT_Float32, nullptr);
    ASSERT_NE(dem, nullptr);
    double gt[6] = { box.west, kStep, 0, box.north, 0, -kStep };
    GDALSetGeoTransform(dem, gt);
    GDALSetProjection(dem, "EPSG:4326");
    std::vector<float> heights(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            const double lon = box.west + (x + 0.5) * kStep, lat = box.north - (y + 0.5) * kStep;
            heights[static_cast<std::size_t>(y) * columns + x] = static_cast<float>(
                900 + 700 * std::sin(lon * 31) * std::cos(lat * 23) + 150 * std::sin(lon * 97 + lat * 61));
        }
    ASSERT_EQ(CE_None,
              GDALRasterIO(GDALGetRasterBand(dem, 1), GF_Write, 0, 0, columns, rows, heights.data(), columns, rows,
                           GDT_Float32, 0, 0));
    GDALClose(dem);
}

// gdalwarp's heights of `dem` over `view`, and its geotransform.
struct Warped {
    std::vector<double> heights;
    std::array<double, 6> gt {};
};

Warped Gdalwarp(const std::string& dem, const FrameView& view, const char* kernel, const fs::path& output,
                const char* sourceSrs = nullptr)
{
    const auto gt = MercatorGeoTransformOf(view);
    char bounds[160];
    std::snprintf(bounds, sizeof bounds, "%.17g %.17g %.17g %.17g", gt[0], gt[3] + view.height * gt[5],
                  gt[0] + view.width * gt[1], gt[3]);
    const std::string command = std::string("gdalwarp -q -overwrite -ot Float64 ")
        + (sourceSrs ? std::string("-s_srs ") + sourceSrs + " " : "") + "-t_srs EPSG:3857 -te " + bounds + " -ts "
        + std::to_string(view.width) + " " + std::to_string(view.height) + " -r " + kernel + " '" + dem + "' '"
        + output.string() + "' && echo done";
    EXPECT_TRUE(test::CommandOutput(command)) << command;
    Warped warped;
    GDALDatasetH ds = GDALOpen(output.c_str(), GA_ReadOnly);
    if (!ds)
        return warped;
    GDALGetGeoTransform(ds, warped.gt.data());
    warped.heights.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height));
    EXPECT_EQ(CE_None,
              GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, view.width, view.height, warped.heights.data(),
                           view.width, view.height, GDT_Float64, 0, 0));
    GDALClose(ds);
    return warped;
}

// The heights a region's map of `view` is drawn with from the region grid at `path`.
std::vector<double> MapHeights(const std::string& path, const FrameView& view)
{
    const RegionGrid grid(path);
    const ScaledHeights heights(grid.Cells(), view);
    std::vector<double> values;
    std::vector<double> row(static_cast<std::size_t>(view.width));
    for (int y = 0; y < view.height; ++y) {
        heights.Row(y, row);
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

double MedianDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> differences;
    for (std::size_t i = 0; i < a.size(); ++i)
        differences.push_back(std::abs(a[i] - b[i]));
    std::ranges::nth_element(differences, differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2));
    return differences[differences.size() / 2];
}

std::string MakeRegionGrid(const std::string& input, const Region& region, int width, const fs::path& output)
{
    makedata::Options options;
    options.input = input;
    options.region = region;
    options.width = width;
    options.output = output.string();
    options.force = true;
    (void)makedata::BuildJapanMap(options);
    return output.string();
}

struct Kernel {
    const char* name;
    int gridWidth; // the region grid's cells across
    int mapWidth;  // the map's pixels across
    const char* gdalKernel;
};

// From a DEM finer than the grid: the grid averages it, and a map coarser than the grid averages
// the grid; at the grid's size the map is the grid.
TEST(RegionHeightsOracle, AMapOfAFineDemIsGdalwarpsAverage)
{
    if (!HaveGdalwarp())
        GTEST_SKIP() << "gdalwarp (gdal-bin) is not installed";
    const TempDir dir;
    const Region region = RegionOfBox({ 137.6, 138.2, 35.6, 36.1 }, "box");
    WriteFineDem(dir.File("dem.tif"), { 137.5, 138.3, 35.5, 36.2 });
    const Kernel kernels[] = { { "the grid's own size", 120, 120, "average" },
                               { "half the grid's size", 240, 120, "average" } };
    for (const Kernel& k : kernels) {
        SCOPED_TRACE(k.name);
        const std::string grid = MakeRegionGrid(dir.File("dem.tif"), region, k.gridWidth, dir / "r.grid");
        const FrameView view =
            FrameView::Of(region.area, k.mapWidth,
                          static_cast<int>(std::round(k.mapWidth * region.area.Height() / region.area.Width())));
        const Warped warped = Gdalwarp(dir.File("dem.tif"), view, k.gdalKernel, dir / "w.tif");
        ASSERT_EQ(warped.heights.size(), static_cast<std::size_t>(view.width * view.height));
        const double median = MedianDifference(MapHeights(grid, view), warped.heights);
        std::printf("%s: median |map - gdalwarp -r %s| = %.3f m\n", k.name, k.gdalKernel, median);
        EXPECT_LT(median, 1.0);
    }
}

// From a DEM coarser than the grid: both interpolate it by the cubic B-spline.
TEST(RegionHeightsOracle, AMapOfEtopo5IsGdalwarpsCubicSpline)
{
    if (!HaveGdalwarp() || !fs::exists(kEtopo5))
        GTEST_SKIP() << "gdalwarp (gdal-bin) or ETOPO5 (ferret-datasets) is not installed";
    const TempDir dir;
    const Region region = RegionNamed("長野県");
    const std::string grid = MakeRegionGrid(kEtopo5, region, 200, dir / "r.grid");
    const RegionGrid read(grid);
    const FrameView view = FrameView::Of(region.area, read.Shape().columns, read.Shape().rows);
    const Warped warped = Gdalwarp(kEtopo5, view, "cubicspline", dir / "w.tif", "EPSG:4326");
    ASSERT_EQ(warped.heights.size(), static_cast<std::size_t>(view.width * view.height));
    const double median = MedianDifference(MapHeights(grid, view), warped.heights);
    std::printf("長野県 from ETOPO5: median |map - gdalwarp -r cubicspline| = %.3f m\n", median);
    EXPECT_LT(median, 1.0);
}

// The map's world file is the warp's geotransform, to a millimetre.
TEST(RegionHeightsOracle, TheMapsWorldFileIsTheWarpsGeotransform)
{
    if (!HaveGdalwarp() || !fs::exists(kEtopo5))
        GTEST_SKIP() << "gdalwarp (gdal-bin) or ETOPO5 (ferret-datasets) is not installed";
    const TempDir dir;
    const Region region = RegionNamed("関東");
    const std::string grid = MakeRegionGrid(kEtopo5, region, 150, dir / "r.grid");
    const test::RunResult run =
        test::RunInFolder(dir, ORVANE_RENDER_PATH, "-q --grid r.grid --width 777 --world-file -o m.png");
    ASSERT_EQ(0, run.status) << run.errors;
    const FrameView view =
        FrameView::Of(region.area, 777, static_cast<int>(std::round(777 * region.area.Height() / region.area.Width())));
    const Warped warped = Gdalwarp(kEtopo5, view, "cubicspline", dir / "w.tif", "EPSG:4326");
    std::istringstream world(test::CommandOutput("cat '" + dir.File("m.pgw") + "'").value_or(""));
    double a = 0, d = 0, b = 0, e = 0, c = 0, f = 0;
    world >> a >> d >> b >> e >> c >> f;
    ASSERT_TRUE(world);
    EXPECT_NEAR(warped.gt[1], a, 1e-6);
    EXPECT_NEAR(warped.gt[5], e, 1e-6);
    EXPECT_EQ(0, d);
    EXPECT_EQ(0, b);
    EXPECT_NEAR(warped.gt[0] + warped.gt[1] / 2, c, 1e-3);
    EXPECT_NEAR(warped.gt[3] + warped.gt[5] / 2, f, 1e-3);
}

} // namespace
