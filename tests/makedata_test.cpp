// Tests of orvane-makedata: the cell grid, warping synthetic and real
// elevation models onto it, and the command line's errors and file handling.
#include "error.h"
#include "makedata.h"
#include "projection.h"
#include "shared_data.h"
#include "test_support.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::makedata;
using namespace orvane::projection;
using test::TempDir;
namespace fs = std::filesystem;

constexpr const char* kEtopo5 = "/usr/share/ferret-vis/data/etopo5.cdf";

// The message of the error `run` raises, or "" when it raises none.
template <class Run>
std::string ErrorOf(Run&& run)
{
    try {
        run();
    } catch (const orvane::Error& error) {
        return error.what();
    }
    return "";
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::int16_t> ReadMap(const fs::path& path)
{
    const std::string bytes = ReadText(path);
    std::vector<std::int16_t> heights(bytes.size() / 2);
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i])
                                               | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    return heights;
}

// Heights of the synthetic grids: a plane in longitude and latitude, steep
// enough that a shift of half a cell either way changes a cell by over 2 m.
double Plane(double lon, double lat) { return 300.0 * (lon - 118.0) - 200.0 * (lat - 20.0); }
double Plane(const LonLat& p) { return Plane(p.lon, p.lat); }

// A grid for a synthetic input: geotransform (x0, dx, 0, y0, 0, dy) in
// `crs` ("" for none); without `georeferenced` it has no geotransform either.
struct SourceGrid {
    std::string crs;
    double x0, y0, dx, dy;
    int width, height;
    bool georeferenced = true;
};

// Writes a single-band Float32 GeoTIFF on `g`, with value(lon, lat) at each
// pixel centre.

void MakeGeoTiff(const fs::path& path, const SourceGrid& g, const std::function<double(double lon, double lat)>& value,
                 std::optional<double> noData = std::nullopt)
{
    GDALAllRegister();
    GDALDatasetH ds =
        GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), g.width, g.height, 1, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr) << CPLGetLastErrorMsg();
    OGRCoordinateTransformationH toLonLat = nullptr;
    if (g.georeferenced) {
        double gt[6] = { g.x0, g.dx, 0, g.y0, 0, g.dy };
        GDALSetGeoTransform(ds, gt);
    }
    if (!g.crs.empty()) {
        OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(srs, g.crs.c_str());
        OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
        GDALSetSpatialRef(ds, srs);
        if (!OSRIsGeographic(srs)) {
            OGRSpatialReferenceH lonLat = OSRNewSpatialReference(nullptr);
            OSRSetFromUserInput(lonLat, "EPSG:4326");
            OSRSetAxisMappingStrategy(lonLat, OAMS_TRADITIONAL_GIS_ORDER);
            toLonLat = OCTNewCoordinateTransformation(srs, lonLat);
            OSRRelease(lonLat);
        }
        OSRRelease(srs);
    }
    GDALRasterBandH band = GDALGetRasterBand(ds, 1);
    if (noData)
        GDALSetRasterNoDataValue(band, *noData);
    std::vector<double> xs(g.width), ys(g.width);
    std::vector<float> row(g.width);
    for (int j = 0; j < g.height; ++j) {
        for (int i = 0; i < g.width; ++i) {
            xs[i] = g.x0 + (i + 0.5) * g.dx;
            ys[i] = g.y0 + (j + 0.5) * g.dy;
        }
        if (toLonLat) {
            ASSERT_TRUE(OCTTransform(toLonLat, g.width, xs.data(), ys.data(), nullptr));
        }
        for (int i = 0; i < g.width; ++i)
            row[i] = static_cast<float>(value(xs[i], ys[i]));
        ASSERT_EQ(GDALRasterIO(band, GF_Write, 0, j, g.width, 1, row.data(), g.width, 1, GDT_Float32, 0, 0), CE_None);
    }
    if (toLonLat)
        OCTDestroyCoordinateTransformation(toLonLat);
    GDALClose(ds);
}

// Lon/lat grid of 118-153 E, 20-50 N (a margin around the map) at `step` degrees.
SourceGrid LonLatGrid(double step, std::string crs = "EPSG:4326")
{
    return { std::move(crs),
             118.0,
             50.0,
             step,
             -step,
             static_cast<int>(std::lround(35 / step)),
             static_cast<int>(std::lround(30 / step)) };
}

Options OptionsFor(const fs::path& input, std::vector<std::string>* messages = nullptr)
{
    Options options;
    options.input = input;
    if (messages)
        options.message = [messages](const std::string& m) { messages->push_back(m); };
    return options;
}

std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// ---------------------------------------------------------------------------
// The cell grid

struct Place {
    const char* name;
    double lon, lat;
    Cell cell;
};

const Place kPlaces[] = {
    { "map centre", 135.6, 35.6, { 480, 485 } },          { "Mt Fuji", 138.7274, 35.3606, { 589, 495 } },
    { "Japan Trench", 144.0, 38.0, { 773, 380 } },        { "Tokyo Bay", 139.80, 35.50, { 626, 489 } },
    { "Izu-Bonin Trench", 142.83, 29.10, { 732, 754 } },  { "north-west corner", 121.87, 46.04, { 0, 0 } },
    { "north-east corner", 149.33, 46.04, { 959, 0 } },   { "south-west corner", 121.87, 23.60, { 0, 969 } },
    { "south-east corner", 149.33, 23.60, { 959, 969 } },
};

TEST(Grid, KnownPlacesFallInTheirCells)
{
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(CellOf(p.lon, p.lat), p.cell);
    }
}

TEST(Grid, EveryCellCentreMapsBackToItsCell)
{
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const LonLat c = CellCentre(x, y);
            ASSERT_EQ(CellOf(c.lon, c.lat), (Cell { x, y })) << "cell " << x << ", " << y;
        }
    EXPECT_NEAR(CellCentre(0, 0).lon, 121.864, 0.001);
    EXPECT_NEAR(CellCentre(kGridWidth - 1, 0).lon, 149.336, 0.001);
    EXPECT_NEAR(CellCentre(0, 0).lat, 46.043, 0.001);
    EXPECT_NEAR(CellCentre(0, kGridHeight - 1).lat, 23.595, 0.001);
}

// The raster the input is warped to: pixel centres, taken through the
// projection back to longitude/latitude, must be the cell centres.
TEST(Grid, WarpTargetPixelsAreTheCells)
{
    OGRSpatialReferenceH map = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH lonLat = OSRNewSpatialReference(nullptr);
    ASSERT_EQ(OSRSetFromUserInput(map, kMapCrs), OGRERR_NONE);
    ASSERT_EQ(OSRSetFromUserInput(lonLat, "EPSG:4326"), OGRERR_NONE);
    OSRSetAxisMappingStrategy(map, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(lonLat, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(map, lonLat);
    ASSERT_NE(ct, nullptr);
    const auto gt = MapGeoTransform();
    double worstX = 0, worstY = 0;
    std::vector<double> xs(kGridWidth), ys(kGridWidth);
    for (int y = 0; y < kGridHeight; ++y) {
        for (int x = 0; x < kGridWidth; ++x) {
            xs[x] = gt[0] + (x + 0.5) * gt[1] + (y + 0.5) * gt[2];
            ys[x] = gt[3] + (x + 0.5) * gt[4] + (y + 0.5) * gt[5];
        }
        ASSERT_TRUE(OCTTransform(ct, kGridWidth, xs.data(), ys.data(), nullptr));
        for (int x = 0; x < kGridWidth; ++x) {
            const LonLat want = CellCentre(x, y);
            worstX = std::max(worstX, std::abs(xs[x] - want.lon) * kCellsPerDegree);
            // Cells are at most 1/(2004.6 cos 46 deg) rad tall: 1/40 deg.
            worstY = std::max(worstY, std::abs(ys[x] - want.lat) * 40.0);
        }
    }
    OCTDestroyCoordinateTransformation(ct);
    OSRRelease(map);
    OSRRelease(lonLat);
    EXPECT_LT(worstX, 1e-6) << "cells";
    EXPECT_LT(worstY, 1e-4) << "cells";
}

// ---------------------------------------------------------------------------
// Synthetic grids through the warp

struct LayoutCase {
    const char* name;
    SourceGrid grid;
    const char* method; // chosen automatically
    double tolerance;   // metres, on top of rounding
    bool lonLatNote;    // the "no coordinate system" note is expected
};

// UTM zone 54N (central meridian 141 E), 5 km pixels, x -1550..1450 km and
// y 2550..5350 km: the map's corners lie within -1480..1355 km, 2607..5283 km.
SourceGrid UtmGrid() { return { "EPSG:32654", -1550000.0, 5350000.0, 5000.0, -5000.0, 600, 560 }; }

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, PlaneArrivesInEveryCell)
{
    const LayoutCase& c = GetParam();
    TempDir dir;
    MakeGeoTiff(dir / "plane.tif", c.grid, [](double lon, double lat) { return Plane(lon, lat); });
    std::vector<std::string> messages;
    const HeightGrid grid = WarpToJapanGrid(OptionsFor(dir / "plane.tif", &messages));
    EXPECT_EQ(grid.resampling, c.method);
    EXPECT_EQ(grid.noDataCells, 0u);
    EXPECT_EQ(CountContaining(messages, "taking it as WGS 84"), c.lonLatNote ? 1u : 0u);
    ASSERT_EQ(grid.heights.size(), kGridCells);

    for (const Place& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EXPECT_NEAR(grid.heights[GridIndex(p.cell.x, p.cell.y)], Plane(CellCentre(p.cell.x, p.cell.y)),
                    0.5 + c.tolerance);
    }
    // The largest error, and the mean error: a shift of half a cell would
    // bias every cell by 2.3 m (north-south) or 4.3 m (east-west).
    double worst = 0, sum = 0;
    Cell worstCell;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const double error = grid.heights[GridIndex(x, y)] - Plane(CellCentre(x, y));
            sum += error;
            if (std::abs(error) > worst)
                worst = std::abs(error), worstCell = { x, y };
        }
    std::printf("largest error %.3f m, mean error %.4f m\n", worst, sum / kGridCells);
    EXPECT_LE(worst, 0.5 + c.tolerance) << "at cell " << worstCell.x << ", " << worstCell.y;
    EXPECT_LT(std::abs(sum / kGridCells), 0.05);
}

// clang-format off
const LayoutCase kLayouts[] = {
    // A plane is linear in lon/lat, so bilinear sampling of a lon/lat grid is exact.
    {"NorthUp", LonLatGrid(0.05), "bilinear", 0.01, false},
    {"SouthUp", {"EPSG:4326", 118.0, 20.0, 0.05, 0.05, 700, 600}, "bilinear", 0.01, false},
    {"NoCrsEast0To360", {"", 0.0, 90.0, 0.25, -0.25, 1440, 720}, "bilinear", 0.01, true},
    {"NoCrsWest180To180", {"", -180.0, 90.0, 0.25, -0.25, 1440, 720}, "bilinear", 0.01, true},
    // In UTM the plane bends a little within a 5 km pixel.
    {"ProjectedUtm", UtmGrid(), "bilinear", 0.5, false},
    // Finer than a cell: averaged over the cell. GDAL weighs the source pixels
    // on the edge of a cell only roughly, which costs up to about 1 m here,
    // without bias.
    {"FinerThanCells", {"EPSG:4326", 121.5, 46.5, 0.02, -0.02, 1410, 1155}, "average", 1.0, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Warp, Layouts, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& test) { return test.param.name; });

// The same heights stored north-up, south-up, or without a coordinate system
// must give the same map, to the bit.
TEST(Warp, RowOrderAndMissingCrsDoNotChangeTheMap)
{
    TempDir dir;
    const auto plane = [](double lon, double lat) { return Plane(lon, lat); };
    MakeGeoTiff(dir / "north-up.tif", LonLatGrid(0.1), plane);
    MakeGeoTiff(dir / "south-up.tif", { "EPSG:4326", 118.0, 20.0, 0.1, 0.1, 350, 300 }, plane);
    MakeGeoTiff(dir / "no-crs.tif", LonLatGrid(0.1, ""), plane);
    const HeightGrid northUp = WarpToJapanGrid(OptionsFor(dir / "north-up.tif"));
    for (const char* name : { "south-up.tif", "no-crs.tif" }) {
        SCOPED_TRACE(name);
        const HeightGrid other = WarpToJapanGrid(OptionsFor(dir / name));
        EXPECT_TRUE(other.heights == northUp.heights);
    }
}

// On a 0.04 degree grid the plane is -5990 + 12 i + 8 j at pixel (i, j), so
// every source value is 2 modulo 4: nearest-neighbour keeps that, bilinear
// does not.
TEST(Warp, ResamplingOptionIsUsed)
{
    TempDir dir;
    MakeGeoTiff(dir / "lattice.tif", LonLatGrid(0.04), [](double lon, double lat) { return Plane(lon, lat); });
    const auto twoModFour = [](const std::vector<std::int16_t>& heights) {
        return std::count_if(heights.begin(), heights.end(), [](int h) { return (h % 4 + 4) % 4 == 2; });
    };
    Options options = OptionsFor(dir / "lattice.tif");
    const HeightGrid automatic = WarpToJapanGrid(options);
    EXPECT_EQ(automatic.resampling, "bilinear");
    EXPECT_LT(twoModFour(automatic.heights), static_cast<std::ptrdiff_t>(kGridCells / 2));

    options.resampling = "near";
    const HeightGrid nearest = WarpToJapanGrid(options);
    EXPECT_EQ(nearest.resampling, "near");
    EXPECT_EQ(twoModFour(nearest.heights), static_cast<std::ptrdiff_t>(kGridCells));
}

// Source nodata: the cells that only see the hole are written as 0 m and
// counted in a warning; cells clear of it keep their values.
TEST(Warp, NoDataCellsBecomeZeroAndAreReported)
{
    TempDir dir;
    constexpr double kHole = -9999, kStep = 0.05;
    const auto inHole = [](double lon, double lat, double margin) {
        return lon > 130 - margin && lon < 131 + margin && lat > 40 - margin && lat < 41 + margin;
    };
    MakeGeoTiff(
        dir / "holed.tif", LonLatGrid(kStep),
        [&](double lon, double lat) { return inHole(lon, lat, 0) ? kHole : Plane(lon, lat); }, kHole);
    std::vector<std::string> messages;
    const HeightGrid grid = WarpToJapanGrid(OptionsFor(dir / "holed.tif", &messages));

    std::size_t deepInside = 0, nearHole = 0;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const LonLat c = CellCentre(x, y);
            const int h = grid.heights[GridIndex(x, y)];
            if (inHole(c.lon, c.lat, -kStep)) {
                ++deepInside;
                ASSERT_EQ(h, 0) << "cell " << x << ", " << y;
            }
            if (inHole(c.lon, c.lat, kStep)) {
                ++nearHole;
            } else {
                ASSERT_NEAR(h, Plane(c), 0.51) << "cell " << x << ", " << y;
            }
        }
    EXPECT_GT(deepInside, 1000u);
    EXPECT_GE(grid.noDataCells, deepInside);
    EXPECT_LE(grid.noDataCells, nearHole);
    EXPECT_EQ(CountContaining(messages, "warning: " + std::to_string(grid.noDataCells) + " of 931200 cells"), 1u);
}

// A netCDF file with two variables: one must be chosen, by --subdataset or
// by GDAL's NETCDF:file:variable name.
TEST(Warp, SubdatasetsAreChosenByName)
{
    TempDir dir;
    MakeGeoTiff(dir / "plane.tif", LonLatGrid(0.1), [](double lon, double lat) { return Plane(lon, lat); });
    {
        // Two bands of a GeoTIFF become two netCDF variables, Band1 and Band2.
        GDALDatasetH tif = GDALOpen((dir / "plane.tif").c_str(), GA_ReadOnly);
        GDALDatasetH two = GDALCreate(GDALGetDriverByName("MEM"), "", 350, 300, 2, GDT_Float32, nullptr);
        double gt[6];
        GDALGetGeoTransform(tif, gt);
        GDALSetGeoTransform(two, gt);
        GDALSetSpatialRef(two, GDALGetSpatialRef(tif));
        std::vector<float> values(350 * 300);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(tif, 1), GF_Read, 0, 0, 350, 300, values.data(), 350, 300, GDT_Float32,
                               0, 0),
                  CE_None);
        for (int b = 1; b <= 2; ++b) {
            if (b == 2)
                for (float& v : values)
                    v += 1000;
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(two, b), GF_Write, 0, 0, 350, 300, values.data(), 350, 300,
                                   GDT_Float32, 0, 0),
                      CE_None);
        }
        GDALDatasetH nc = GDALCreateCopy(GDALGetDriverByName("netCDF"), (dir / "two.nc").c_str(), two, FALSE, nullptr,
                                         nullptr, nullptr);
        ASSERT_NE(nc, nullptr) << CPLGetLastErrorMsg();
        GDALClose(nc);
        GDALClose(two);
        GDALClose(tif);
    }
    const std::string nc = (dir / "two.nc").string();
    const HeightGrid plane = WarpToJapanGrid(OptionsFor(dir / "plane.tif"));

    Options options = OptionsFor(nc);
    const std::string unchosen = ErrorOf([&] { (void)WarpToJapanGrid(options); });
    EXPECT_NE(unchosen.find("choose one with --subdataset (Band1, Band2)"), std::string::npos) << unchosen;

    options.subdataset = "Band3";
    const std::string absent = ErrorOf([&] { (void)WarpToJapanGrid(options); });
    EXPECT_NE(absent.find("has no subdataset 'Band3'"), std::string::npos) << absent;

    for (const auto& [input, subdataset] :
         { std::pair { nc, std::string("Band2") }, std::pair { "NETCDF:\"" + nc + "\":Band2", std::string() } }) {
        SCOPED_TRACE(input + " / " + subdataset);
        options.input = input;
        options.subdataset = subdataset;
        const HeightGrid band2 = WarpToJapanGrid(options);
        for (std::size_t i = 0; i < kGridCells; i += 997)
            ASSERT_EQ(band2.heights[i], plane.heights[i] + 1000) << "cell index " << i;
    }
}

// Stopping through the progress callback (as Ctrl-C does) fails the run and
// leaves nothing behind, whether it comes during the warp or after the
// temporary file is written.
TEST(Warp, CancelledRunLeavesNoFile)
{
    TempDir dir;
    MakeGeoTiff(dir / "plane.tif", LonLatGrid(0.1), [](double lon, double lat) { return Plane(lon, lat); });
    fs::create_directory(dir / "out");
    for (const double stopAt : { 0.0, 1.0 }) {
        SCOPED_TRACE(stopAt);
        Options options = OptionsFor(dir / "plane.tif");
        options.output = dir / "out" / "JapanMap.dat";
        double last = -1;
        options.progress = [&](double fraction) {
            last = fraction;
            return fraction < stopAt;
        };
        EXPECT_EQ(ErrorOf([&] { (void)BuildJapanMap(options); }), "interrupted");
        EXPECT_EQ(last, stopAt);
        EXPECT_TRUE(FolderEntries(dir / "out").empty());
    }
}

// ---------------------------------------------------------------------------
// ETOPO5, the public-domain grid of Debian's ferret-datasets package

struct Etopo5Place {
    const char* name;
    Cell cell;
    double low, high; // range expected from ETOPO5
    double tolerance; // largest difference from the finer shared JapanMap.dat
};

// Mt Fuji: ETOPO5's 5' nodes (about 9 km apart) flatten the cone, so its cell
// comes out near 800 m against 3132 m in the finer grid; only the range is
// checked there. Trenches are narrower than ETOPO5's nodes too and come out
// some hundreds of metres shallow.
const Etopo5Place kEtopo5Places[] = {
    { "Mt Fuji", { 589, 495 }, 500, 1200, 1e9 },
    { "Japan Trench 38.0 N 144.0 E", { 773, 380 }, -7800, -6500, 800 },
    { "Lake Biwa 35.25 N 136.08 E", CellOf(136.08, 35.25), 50, 400, 300 },
    { "Japan Basin 41.0 N 135.0 E", CellOf(135.0, 41.0), -3800, -3000, 300 },
    // Half a degree south the floor rises towards the Yamato Rise.
    { "Sea of Japan 40.5 N 135.0 E", CellOf(135.0, 40.5), -3000, -2000, 300 },
    { "Tokyo Bay 35.5 N 139.8 E", { 626, 489 }, -200, 100, 200 },
};

class Etopo5 : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!fs::exists(kEtopo5))
            return;
        try {
            grid_ = new HeightGrid(WarpToJapanGrid(OptionsFor(kEtopo5, &messages_)));
        } catch (const orvane::Error& error) {
            error_ = error.what();
        }
    }
    static void TearDownTestSuite()
    {
        delete grid_;
        grid_ = nullptr;
    }
    void SetUp() override
    {
        if (!fs::exists(kEtopo5))
            GTEST_SKIP() << kEtopo5 << " is absent (Debian package ferret-datasets)";
        ASSERT_TRUE(grid_) << error_;
    }
    static const HeightGrid& Grid() { return *grid_; }
    static int At(Cell c) { return Grid().heights[GridIndex(c.x, c.y)]; }

    static inline HeightGrid* grid_ = nullptr;
    static inline std::string error_;
    static inline std::vector<std::string> messages_;
};

TEST_F(Etopo5, IsTakenAsLonLatWithOneNote)
{
    EXPECT_EQ(Grid().resampling, "bilinear");
    EXPECT_EQ(Grid().noDataCells, 0u);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("no coordinate system; taking it as WGS 84"), std::string::npos) << messages_[0];
}

// Bilinear interpolation of ETOPO5's own nodes at the cell centres, done here
// independently of GDAL's warper, must match the tool's cells.
TEST_F(Etopo5, CellsAreBilinearInTheNodes)
{
    GDALAllRegister();
    GDALDatasetH ds = GDALOpen(kEtopo5, GA_ReadOnly);
    ASSERT_NE(ds, nullptr);
    double gt[6];
    ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
    const auto node = [&](int i, int j) {
        float v = 0;
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, i, j, 1, 1, &v, 1, 1, GDT_Float32, 0, 0), CE_None);
        return double { v };
    };
    std::vector<Cell> cells;
    for (const Etopo5Place& p : kEtopo5Places)
        cells.push_back(p.cell);
    for (const Place& p : kPlaces)
        cells.push_back(p.cell);
    for (const Cell& c : cells) {
        const LonLat centre = CellCentre(c.x, c.y);
        const double fx = (centre.lon - gt[0]) / gt[1] - 0.5, fy = (centre.lat - gt[3]) / gt[5] - 0.5;
        const int i = static_cast<int>(std::floor(fx)), j = static_cast<int>(std::floor(fy));
        const double s = fx - i, t = fy - j;
        const double want = (1 - t) * ((1 - s) * node(i, j) + s * node(i + 1, j))
            + t * ((1 - s) * node(i, j + 1) + s * node(i + 1, j + 1));
        EXPECT_NEAR(At(c), want, 0.51) << "cell " << c.x << ", " << c.y;
    }
    GDALClose(ds);
}

TEST_F(Etopo5, AgreesWithTheFinerSharedMap)
{
    for (const Etopo5Place& p : kEtopo5Places) {
        SCOPED_TRACE(p.name);
        EXPECT_GE(At(p.cell), p.low);
        EXPECT_LE(At(p.cell), p.high);
    }
    const fs::path referencePath = test::SharedDataDir() / "JapanMap.dat";
    if (!fs::exists(referencePath))
        GTEST_SKIP() << referencePath << " is absent; set ORVANE_SHARED_DATA to its folder";
    const std::vector<std::int16_t> reference = ReadMap(referencePath);
    ASSERT_EQ(reference.size(), kGridCells);

    std::printf("%-36s %-10s %8s %8s %8s\n", "place", "cell", "ETOPO5", "finer", "diff");
    for (const Etopo5Place& p : kEtopo5Places) {
        SCOPED_TRACE(p.name);
        const int ours = At(p.cell), theirs = reference[GridIndex(p.cell.x, p.cell.y)];
        std::printf("%-36s (%3d,%3d) %8d %8d %8d\n", p.name, p.cell.x, p.cell.y, ours, theirs, ours - theirs);
        EXPECT_LE(std::abs(ours - theirs), p.tolerance);
    }
    std::size_t sameSign = 0;
    double sumSquares = 0;
    for (std::size_t i = 0; i < kGridCells; ++i) {
        const int ours = Grid().heights[i], theirs = reference[i];
        sameSign += (ours >= 0) == (theirs >= 0);
        sumSquares += double(ours - theirs) * (ours - theirs);
    }
    const double agreement = 100.0 * sameSign / kGridCells, rms = std::sqrt(sumSquares / kGridCells);
    const auto [low, high] = std::minmax_element(Grid().heights.begin(), Grid().heights.end());
    std::printf("land/sea sign agreement %.2f %%, RMS difference %.1f m, ETOPO5 range %d..%d m\n", agreement, rms, *low,
                *high);
    RecordProperty("sign_agreement_percent", std::to_string(agreement));
    RecordProperty("rms_difference_m", std::to_string(rms));
    EXPECT_GE(agreement, 95.0);
    EXPECT_LT(rms, 400.0);
}

// ---------------------------------------------------------------------------
// The command line

struct ToolRun {
    int status = -1;
    std::string out, err;
    std::vector<std::string> errLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

std::string ShellQuoted(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool with `folder` as its current folder; stdout and stderr are
// captured in files beside the folder, so that it holds only what the tool wrote.
ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args)
{
    const fs::path out = folder.string() + ".stdout", err = folder.string() + ".stderr";
    std::string command = "cd " + ShellQuoted(folder) + " && " + ShellQuoted(ORVANE_MAKEDATA_EXE);
    for (const std::string& a : args)
        command += " " + ShellQuoted(a);
    command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err) + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return run;
}

class Cli : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        inputs_ = new TempDir;
        const auto plane = [](double lon, double lat) { return Plane(lon, lat); };
        MakeGeoTiff(*inputs_ / "plane.tif", LonLatGrid(0.1), plane);
        SourceGrid bare = LonLatGrid(0.5);
        bare.crs = "";
        bare.georeferenced = false;
        MakeGeoTiff(*inputs_ / "no-georef.tif", bare, plane);
        MakeGeoTiff(*inputs_ / "off-map.tif", { "EPSG:4326", 0.0, 50.0, 0.1, -0.1, 100, 300 }, plane);
        MakeGeoTiff(*inputs_ / "west-half.tif", { "EPSG:4326", 118.0, 50.0, 0.1, -0.1, 220, 300 }, plane);
        MakeGeoTiff(
            *inputs_ / "all-nodata.tif", LonLatGrid(0.5), [](double, double) { return -9999.0; }, -9999.0);
        std::ofstream(*inputs_ / "not-a-raster.txt") << "heights, but not really\n";
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
    }
    static std::string Input(const std::string& name) { return (*inputs_ / name).string(); }

    TempDir work_; // the tool's current folder
    static inline TempDir* inputs_ = nullptr;
};

struct ErrorCase {
    const char* name;
    std::vector<std::string> args; // "@name" stands for the prepared input file `name`
    int status;
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CliErrors : public Cli, public testing::WithParamInterface<ErrorCase> {};

// Every failure: its exit status, exactly one line on stderr with the
// program's prefix (GDAL's own messages silenced), and nothing written.
TEST_P(CliErrors, FailCleanlyWithOneLine)
{
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a.starts_with("@") ? Input(a.substr(1)) : a);
    const ToolRun run = RunTool(work_.Path(), args);
    EXPECT_EQ(run.status, c.status);
    const auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("orvane-makedata: ")) << lines[0];
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(FolderEntries(work_.Path()).empty());
}

// clang-format off
const ErrorCase kErrors[] = {
    {"NoInput", {}, 2, "no INPUT given"},
    {"TwoInputs", {"@plane.tif", "@plane.tif"}, 2, "only one INPUT"},
    {"UnknownLongOption", {"--frobnicate", "@plane.tif"}, 2, "unknown option '--frobnicate'"},
    {"UnknownShortOption", {"-x", "@plane.tif"}, 2, "unknown option '-x'"},
    {"OptionWithoutValue", {"@plane.tif", "--output"}, 2, "'--output' needs a value"},
    {"BandNotANumber", {"--band", "two", "@plane.tif"}, 2, "--band needs a number"},
    {"BandZero", {"--band", "0", "@plane.tif"}, 2, "--band needs a number"},
    {"UnknownResampling", {"--resampling", "fuzzy", "@plane.tif"}, 2,
     "unknown resampling method 'fuzzy'"},
    {"MissingFile", {"@absent.tif"}, 1, "cannot open"},
    {"NotARaster", {"@not-a-raster.txt"}, 1, "cannot open"},
    {"NoGeoreferencing", {"@no-georef.tif"}, 1, "has no georeferencing"},
    {"OffTheMap", {"@off-map.tif"}, 1,
     "does not cover the map: 931200 of 931200 cells (100.0%) fall outside it; it spans 0.00 to "
     "10.00 E, 20.00 to 50.00 N; the map needs 121.85 to 149.35 E, 23.58 to 46.05 N"},
    {"PartlyOffTheMap", {"@west-half.tif"}, 1, "(missing 9.35 deg in the east)"},
    {"NoSuchBand", {"--band", "2", "@plane.tif"}, 1, "has 1 band; there is no band 2"},
    {"NoSuchSubdataset", {"--subdataset", "z", "@plane.tif"}, 1, "has no subdataset 'z'"},
    {"NoDataAnywhere", {"@all-nodata.tif"}, 1, "holds no data over the map's area"},
    {"OutputFolderMissing", {"-o", "no/such/folder/map.dat", "@plane.tif"}, 1,
     "cannot write 'no/such/folder/map.dat': No such file or directory"},
    {"OutputIsAFolder", {"--output", ".", "--force", "@plane.tif"}, 1, "'.' is a folder"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Errors, CliErrors, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& test) { return test.param.name; });

TEST_F(Cli, HelpGoesToStdout)
{
    const ToolRun run = RunTool(work_.Path(), { "--help" });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(run.out.starts_with("Usage: orvane-makedata [options] INPUT\n")) << run.out;
    for (const char* word : { "--output", "--force", "--band", "--subdataset", "--resampling", "0 m" })
        EXPECT_NE(run.out.find(word), std::string::npos) << word;
}

// Default output in the current folder, quiet on a non-terminal, same cells
// as the library, exactly 960 x 970 x 2 bytes, and no temporary left over.
TEST_F(Cli, WritesJapanMapDatInTheCurrentFolder)
{
    const ToolRun run = RunTool(work_.Path(), { Input("plane.tif") });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(FolderEntries(work_.Path()), std::vector<std::string> { "JapanMap.dat" });
    EXPECT_EQ(fs::file_size(work_ / "JapanMap.dat"), kGridFileSize);
    const HeightGrid grid = WarpToJapanGrid(OptionsFor(Input("plane.tif")));
    EXPECT_TRUE(ReadMap(work_ / "JapanMap.dat") == grid.heights);
    const auto centre = ReadMap(work_ / "JapanMap.dat")[GridIndex(480, 485)];
    EXPECT_NEAR(centre, Plane(CellCentre(480, 485)), 0.51);
}

TEST_F(Cli, ExistingOutputIsReplacedOnlyWithForce)
{
    const fs::path target = work_ / "map.dat";
    std::ofstream(target) << "precious";

    const ToolRun refused = RunTool(work_.Path(), { "-o", "map.dat", Input("plane.tif") });
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "orvane-makedata: 'map.dat' already exists; use --force to replace it\n");
    EXPECT_EQ(ReadText(target), "precious");
    EXPECT_EQ(FolderEntries(work_.Path()), std::vector<std::string> { "map.dat" });

    const ToolRun forced = RunTool(work_.Path(), { "--force", "--output=map.dat", Input("plane.tif") });
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(forced.err.empty()) << forced.err;
    EXPECT_EQ(fs::file_size(target), kGridFileSize);
    EXPECT_EQ(FolderEntries(work_.Path()), std::vector<std::string> { "map.dat" });
}

} // namespace
