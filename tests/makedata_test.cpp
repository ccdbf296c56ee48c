// Tests of orvane-makedata: the cell grid, warping synthetic and real
// elevation models onto it, and the command line's errors and file handling.
#include "core/error.h"
#include "grid/grid_file.h"
#include "grid/grid_source.h"
#include "grid/projection.h"
#include "grid/region_grid.h"
#include "makedata.h"
#include "region/region_names.h"
#include "shared_data.h"
#include "source_credit.h"
#include "test_support.h"

#include <arpa/inet.h>
#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogr_srs_api.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

std::vector<std::int16_t> ReadMap(const fs::path& path) { return DecodeGridFile(test::ReadBytes(path)); }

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

// Sets the band's scale and offset, which GDAL keeps in the file's own metadata.
void SetScaleOffset(const fs::path& path, double scale, double offset)
{
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_Update);
    ASSERT_NE(ds, nullptr) << CPLGetLastErrorMsg();
    GDALSetRasterScale(GDALGetRasterBand(ds, 1), scale);
    GDALSetRasterOffset(GDALGetRasterBand(ds, 1), offset);
    GDALClose(ds);
}

// A VRT on grid `g` whose band applies GDAL's pixel function `function` to `sources` copies of
// band 1 of `base`: a few hundred bytes a source, however much reading it asks for.
void WriteDerivedVrt(const fs::path& path, const fs::path& base, const SourceGrid& g, const std::string& function,
                     int sources)
{
    std::ofstream vrt(path);
    vrt.precision(17);
    vrt << "<VRTDataset rasterXSize=\"" << g.width << "\" rasterYSize=\"" << g.height << "\">\n"
        << "  <SRS>" << g.crs << "</SRS>\n"
        << "  <GeoTransform>" << g.x0 << ", " << g.dx << ", 0, " << g.y0 << ", 0, " << g.dy << "</GeoTransform>\n"
        << "  <VRTRasterBand dataType=\"Float32\" band=\"1\" subClass=\"VRTDerivedRasterBand\">\n"
        << "    <PixelFunctionType>" << function << "</PixelFunctionType>\n";
    for (int i = 0; i < sources; ++i)
        vrt << "    <SimpleSource><SourceFilename>" << base.string()
            << "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n";
    vrt << "  </VRTRasterBand>\n</VRTDataset>\n";
}

// A VRT on LonLatGrid(0.1) whose one band is band 1 of `source`.
void WriteSourceVrt(const fs::path& path, const fs::path& source)
{
    std::ofstream(path) << "<VRTDataset rasterXSize=\"350\" rasterYSize=\"300\">\n"
                        << "  <SRS>EPSG:4326</SRS><GeoTransform>118, 0.1, 0, 50, 0, -0.1</GeoTransform>\n"
                        << "  <VRTRasterBand dataType=\"Float32\" band=\"1\">\n"
                        << "    <SimpleSource><SourceFilename>" << source.string()
                        << "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n"
                        << "  </VRTRasterBand>\n</VRTDataset>\n";
}

// A VRT on LonLatGrid(0.1) whose one band is raw Int16 pixels read from `file`.
void WriteRawVrt(const fs::path& path, const std::string& file)
{
    std::ofstream(path) << "<VRTDataset rasterXSize=\"350\" rasterYSize=\"300\">\n"
                        << "  <SRS>EPSG:4326</SRS><GeoTransform>118, 0.1, 0, 50, 0, -0.1</GeoTransform>\n"
                        << "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
                        << "    <SourceFilename>" << file << "</SourceFilename>\n"
                        << "    <ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset><LineOffset>700</LineOffset>\n"
                        << "  </VRTRasterBand>\n</VRTDataset>\n";
}

// An Int16 GeoTIFF on `g` whose tiles are never written, so however large it is it costs next to
// nothing on disk and reads as 0; with overviews of the given factors, empty as well.
void MakeSparseGeoTiff(const fs::path& path, const SourceGrid& g, std::vector<int> overviewFactors = {})
{
    GDALAllRegister();
    const char* const createOptions[] = { "TILED=YES", "SPARSE_OK=TRUE", "BIGTIFF=YES", "COMPRESS=DEFLATE", nullptr };
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), g.width, g.height, 1, GDT_Int16,
                                 const_cast<char**>(createOptions));
    ASSERT_NE(ds, nullptr) << CPLGetLastErrorMsg();
    double gt[6] = { g.x0, g.dx, 0, g.y0, 0, g.dy };
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(srs, g.crs.c_str());
    GDALSetSpatialRef(ds, srs);
    OSRRelease(srs);
    if (!overviewFactors.empty()) {
        ASSERT_EQ(GDALBuildOverviews(ds, "NONE", static_cast<int>(overviewFactors.size()), overviewFactors.data(), 0,
                                     nullptr, nullptr, nullptr),
                  CE_None)
            << CPLGetLastErrorMsg();
    }
    GDALClose(ds);
}

void PutLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Chains `count` directories after the one image of the classic little-endian TIFF at `path`
// (one band of 32-bit floats, as MakeGeoTiff writes it), each a 1 x 1 overview of it.
void AppendOverviewDirectories(const fs::path& path, int count)
{
    std::vector<std::uint8_t> tiff = test::ReadBytes(path);
    ASSERT_TRUE(tiff.size() > 8 && std::equal(tiff.begin(), tiff.begin() + 4, "II*"));
    const auto read = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t { tiff.at(at + i) } << (8 * i);
        return value;
    };
    const std::size_t first = read(4, 4);
    const std::size_t next = first + 2 + 12 * read(first, 2);
    ASSERT_EQ(read(next, 4), 0u) << "the TIFF has one image";
    tiff.resize(tiff.size() + tiff.size() % 2);
    const std::size_t pixel = tiff.size();
    PutLittleEndian(tiff, 0, 4);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    const Entry kEntries[] = {
        { 254, 4, 1 }, // NewSubfileType: reduced-resolution image
        { 256, 3, 1 }, { 257, 3, 1 }, { 258, 3, 32 }, { 259, 3, 1 }, { 262, 3, 1 },
        { 273, 4, 0 }, { 277, 3, 1 }, { 278, 3, 1 },  { 279, 4, 4 }, { 339, 3, 3 },
    };
    for (int i = 0; i < 4; ++i)
        tiff[next + i] = static_cast<std::uint8_t>(tiff.size() >> (8 * i));
    for (int d = 0; d < count; ++d) {
        PutLittleEndian(tiff, std::size(kEntries), 2);
        for (const Entry& e : kEntries) {
            PutLittleEndian(tiff, e.tag, 2);
            PutLittleEndian(tiff, e.type, 2);
            PutLittleEndian(tiff, 1, 4);
            PutLittleEndian(tiff, e.tag == 273 ? pixel : e.value, 4);
        }
        PutLittleEndian(tiff, d + 1 < count ? tiff.size() + 4 : 0, 4);
    }
    test::WriteBytes(path.string(), tiff);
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
    const auto gt = MercatorGeoTransform();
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

// A grid twice as fine covers the same area: averaged 2 x 2 it is the map
// grid, give or take the rounding of each grid to whole metres. The source is
// finer than the fine cells, so both are averaged, and no note is given.
TEST(Warp, FinerGridAveragesToTheMapGrid)
{
    TempDir dir;
    MakeGeoTiff(dir / "fine.tif", { "EPSG:4326", 121.5, 46.5, 0.01, -0.01, 2800, 2300 },
                [](double lon, double lat) { return Plane(lon, lat); });
    std::vector<std::string> messages;
    Options options = OptionsFor(dir / "fine.tif", &messages);
    const HeightGrid coarse = WarpToJapanGrid(options);
    options.scale = 2;
    const HeightGrid fine = WarpToJapanGrid(options);
    EXPECT_EQ(fine.scale, 2);
    EXPECT_EQ(fine.resampling, "average");
    EXPECT_EQ(fine.noDataCells, 0u);
    EXPECT_EQ(CountContaining(messages, "note:"), 0u);
    ASSERT_EQ(fine.heights.size(), std::size_t { 1920 } * 1940);
    double worst = 0;
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const auto at = [&](int i, int j) {
                return fine.heights[std::size_t(2 * y + j) * 1920 + std::size_t(2 * x + i)];
            };
            const double mean = (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1)) / 4.0;
            worst = std::max(worst, std::abs(mean - coarse.heights[GridIndex(x, y)]));
        }
    // Each grid is within about 1 m of the plane's mean over its cells (the
    // FinerThanCells layout), plus half a metre of rounding.
    EXPECT_LE(worst, 2.5);
}

// A source coarser than the finer grid is told of in a note, and is sampled
// at the fine cells' centres: a plane in lon/lat comes through exactly.
TEST(Warp, CoarseSourceIsNotedAtFinerScales)
{
    TempDir dir;
    MakeGeoTiff(dir / "coarse.tif", LonLatGrid(0.1), [](double lon, double lat) { return Plane(lon, lat); });
    struct Case {
        int scale;
        std::size_t notes;
    };
    constexpr Case kCases[] = { { 1, 0 }, { 3, 1 } };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.scale);
        std::vector<std::string> messages;
        Options options = OptionsFor(dir / "coarse.tif", &messages);
        options.scale = c.scale;
        const HeightGrid grid = WarpToJapanGrid(options);
        EXPECT_EQ(grid.resampling, "bilinear");
        EXPECT_EQ(CountContaining(messages, "adds no detail to it beyond --scale 1"), c.notes);
        const int width = kGridWidth * c.scale;
        ASSERT_EQ(grid.heights.size(), std::size_t(width) * std::size_t(kGridHeight * c.scale));
        for (const Cell& cell :
             { Cell { 0, 0 }, Cell { width - 1, 1234 % (kGridHeight * c.scale) }, Cell { 1500 % width, 77 } }) {
            const LonLat centre = LonLatAt((cell.x + 0.5) / c.scale, (cell.y + 0.5) / c.scale);
            EXPECT_NEAR(grid.heights[std::size_t(cell.y) * std::size_t(width) + std::size_t(cell.x)], Plane(centre),
                        0.51)
                << cell.x << ", " << cell.y;
        }
    }
}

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

// An input much finer than the map is read from its coarsest overview that still gives every
// cell 4 x 4 pixels or more. At 0.001 deg a pixel, the northern cells (0.0198 deg tall) have
// 19.8 rows of the full resolution, 9.9 of the 1:2 overview, 4.96 of 1:4 and 2.48 of 1:8: 1:4
// is the one to read. Each overview from 1:4 on holds its own constant, the finer levels stay
// empty (0), so the map shows which level was read. With only the 1:8 overview, too coarse,
// the full resolution would be read: 618 million pixels, which is refused.
TEST(Warp, FineInputsAreReadFromTheCoarsestSufficientOverview)
{
    struct Case {
        const char* name;
        std::vector<int> factors;
        int height;        // every cell's, when the map is made
        const char* error; // or the error
    };
    const Case kCases[] = {
        { "overviews 1:2, 1:4, 1:8", { 2, 4, 8 }, 400, "" },
        { "overviews 1:8", { 8 }, 0, "is too large" },
    };
    const SourceGrid fine { "EPSG:4326", 121.5, 46.3, 0.001, -0.001, 28200, 23000 };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MakeSparseGeoTiff(dir / "fine.tif", fine, c.factors);
        {
            GDALDatasetH ds = GDALOpen((dir / "fine.tif").c_str(), GA_Update);
            GDALRasterBandH band = GDALGetRasterBand(ds, 1);
            for (std::size_t i = 0; i < c.factors.size(); ++i) {
                if (c.factors[i] >= 4) {
                    ASSERT_EQ(GDALFillRaster(GDALGetOverview(band, static_cast<int>(i)), 100.0 * c.factors[i], 0),
                              CE_None);
                }
            }
            GDALClose(ds);
        }
        HeightGrid grid;
        const std::string error = ErrorOf([&] { grid = WarpToJapanGrid(OptionsFor(dir / "fine.tif")); });
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(grid.resampling, "average");
        EXPECT_EQ(std::count(grid.heights.begin(), grid.heights.end(), c.height),
                  static_cast<std::ptrdiff_t>(kGridCells));
    }
}

// The failure FailingPixels raises, as GDAL raises its own: some with the source file and line
// of a failed allocation in front of the message, or inside a message that wraps it.
CPLErrorNum g_pixelFailure = CPLE_AppDefined;
std::string g_pixelFailureText;

CPLErr FailingPixels(void**, int, void*, int, int, GDALDataType, GDALDataType, int, int)
{
    CPLError(CE_Failure, g_pixelFailure, "%s", g_pixelFailureText.c_str());
    return CE_Failure;
}

// GDAL's failures during the warp reach the user without GDAL's own source locations; a lack of
// memory says what was being read and what to do about it.
TEST(Warp, GdalFailuresAreWordedForTheUser)
{
    struct Case {
        CPLErrorNum code;
        const char* gdalText;
        const char* start; // the message, up to the input's name
        const char* end;   // and after it
    };
    constexpr const char* kOutOfMemory = "ran out of memory reading '";
    constexpr const char* kAdvice = "lie under the map (550 x 449); make overviews with gdaladdo, or a coarser copy "
                                    "with gdalwarp -tr";
    const Case kCases[] = {
        { CPLE_OutOfMemory, "./alg/gdalwarpoperation.cpp, 1847: cannot allocate 63511248 bytes", kOutOfMemory,
          kAdvice },
        { CPLE_AppDefined,
          "GetBlockRef failed at X block offset 7, Y block offset 8: ./gcore/gdalrasterblock.cpp, 1108: cannot "
          "allocate 131072 bytes",
          kOutOfMemory, kAdvice },
        { CPLE_AppDefined, "./frmts/vrt/pixelfunctions.cpp, 99: source band is broken", "cannot read '",
          "': source band is broken" },
        { CPLE_FileIO, "IReadBlock failed at X offset 0, Y offset 2: (unknown file), 0: short read", "cannot read '",
          "': IReadBlock failed at X offset 0, Y offset 2: short read" },
    };
    TempDir dir;
    const SourceGrid grid = LonLatGrid(0.05);
    MakeGeoTiff(dir / "plane.tif", grid, [](double lon, double lat) { return Plane(lon, lat); });
    GDALAllRegister();
    GDALAddDerivedBandPixelFunc("orvane_test_failing", FailingPixels);
    WriteDerivedVrt(dir / "failing.vrt", dir / "plane.tif", grid, "orvane_test_failing", 1);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.gdalText);
        g_pixelFailure = c.code;
        g_pixelFailureText = c.gdalText;
        const std::string error = ErrorOf([&] { (void)WarpToJapanGrid(OptionsFor(dir / "failing.vrt")); });
        EXPECT_TRUE(error.starts_with(c.start + (dir / "failing.vrt").string())) << error;
        EXPECT_TRUE(error.ends_with(c.end)) << error;
        EXPECT_EQ(error.find(".cpp"), std::string::npos) << error;
    }
}

// A band of signed bytes (netCDF's byte type, a TIFF's signed 8-bit samples) holding -100 m west
// of 135 E, 100 m east of it and no data north of 44 N, its nodata value given in either of the
// ways GDAL reports one: signed (-5), or as the byte that was written (251, which is -5). Read as
// unsigned, -100 m would come out as 156 m and the nodata cells as heights.
TEST(Warp, SignedBytesAreReadAsSigned)
{
    struct Case {
        const char* driver;
        const char* file;
        double noData;
    };
    const Case kCases[] = { { "netCDF", "signed.nc", -5 }, { "GTiff", "signed.tif", 251 } };
    const SourceGrid g = LonLatGrid(0.1);
    const auto metresAt = [](double lon, double lat) { return lat > 44 ? -5 : lon < 135 ? -100 : 100; };
    std::vector<std::int8_t> pixels;
    for (int j = 0; j < g.height; ++j)
        for (int i = 0; i < g.width; ++i)
            pixels.push_back(static_cast<std::int8_t>(metresAt(g.x0 + (i + 0.5) * g.dx, g.y0 + (j + 0.5) * g.dy)));
    GDALAllRegister();
    TempDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.driver);
        GDALDatasetH bytes = GDALCreate(GDALGetDriverByName("MEM"), "", g.width, g.height, 1, GDT_Byte, nullptr);
        double gt[6] = { g.x0, g.dx, 0, g.y0, 0, g.dy };
        GDALSetGeoTransform(bytes, gt);
        GDALRasterBandH band = GDALGetRasterBand(bytes, 1);
        GDALSetMetadataItem(band, "PIXELTYPE", "SIGNEDBYTE", "IMAGE_STRUCTURE");
        GDALSetRasterNoDataValue(band, c.noData);
        ASSERT_EQ(
            GDALRasterIO(band, GF_Write, 0, 0, g.width, g.height, pixels.data(), g.width, g.height, GDT_Byte, 0, 0),
            CE_None);
        GDALDatasetH file = GDALCreateCopy(GDALGetDriverByName(c.driver), (dir / c.file).c_str(), bytes, FALSE, nullptr,
                                           nullptr, nullptr);
        ASSERT_NE(file, nullptr) << CPLGetLastErrorMsg();
        GDALClose(file);
        GDALClose(bytes);

        const HeightGrid grid = WarpToJapanGrid(OptionsFor(dir / c.file));
        std::size_t west = 0, east = 0, north = 0;
        for (int y = 0; y < kGridHeight; ++y)
            for (int x = 0; x < kGridWidth; ++x) {
                // Cells a source pixel's width or more from the edges, where bilinear sampling
                // sees one value only.
                const LonLat p = CellCentre(x, y);
                const int all = metresAt(p.lon, p.lat);
                if (all != metresAt(p.lon - 0.15, p.lat - 0.15) || all != metresAt(p.lon + 0.15, p.lat + 0.15))
                    continue;
                const int expected = all == -5 ? 0 : all;
                ASSERT_EQ(grid.heights[GridIndex(x, y)], expected) << "cell " << x << ", " << y;
                (all == -5 ? north : all < 0 ? west : east) += 1;
            }
        EXPECT_GT(west, 100'000u);
        EXPECT_GT(east, 100'000u);
        EXPECT_GT(north, 10'000u);
        EXPECT_GE(grid.noDataCells, north);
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

// ETOPO5 is cited as NOAA asks, recognised by its variables' names.
TEST_F(Etopo5, IsCitedAsNoaaAsks)
{
    EXPECT_EQ("NOAA ETOPO5 (NGDC, 1988)", Grid().source.credit);
    EXPECT_NE(std::string::npos, Grid().source.citation.find("Data Announcement 88-MGG-02")) << Grid().source.citation;
    EXPECT_EQ("etopo5.cdf", Grid().source.source);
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
    ASSERT_EQ(fs::file_size(referencePath), kGridFileSize);
    const std::vector<std::int16_t> reference = ReadMap(referencePath);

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
    int status = -1; // exit status; -1 when the tool did not exit
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
    long peakMemoryKb = 0; // the most memory it was seen to hold at once (resident set), sampled
    std::vector<std::string> errLines() const
    {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};

// The most memory the running process `pid` has held so far, in kB (VmHWM), or 0 once it has
// ended. (A child's ru_maxrss would not do: it counts the memory of this process, which the child
// shares until it starts the tool.)
long PeakMemoryKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

// The tool running in the background with `folder` as its current folder; stdout and stderr go
// to files beside the folder, so that it holds only what the tool wrote. A run still going when
// waited for too long is killed, so a hanging tool fails its test instead of stalling the suite.
class ToolProcess {
public:
    ToolProcess(const fs::path& folder, const std::vector<std::string>& args)
        : m_out(folder.string() + ".stdout")
        , m_err(folder.string() + ".stderr")
    {
        std::vector<std::string> argv { ORVANE_MAKEDATA_EXE };
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        if (const int failure = posix_spawn(&m_pid, pointers[0], &actions, nullptr, pointers.data(), environ)) {
            ADD_FAILURE() << "cannot start " << pointers[0] << ": " << std::strerror(failure);
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        fs::remove(m_out);
        fs::remove(m_err);
    }

    [[nodiscard]] pid_t Pid() const { return m_pid; }

    ToolRun Wait(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        ToolRun run;
        if (m_pid <= 0)
            return run;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        int raw = 0;
        long peakMemoryKb = 0;
        for (pid_t ended = 0; ended == 0;) {
            peakMemoryKb = std::max(peakMemoryKb, PeakMemoryKb(m_pid));
            ended = ::waitpid(m_pid, &raw, WNOHANG);
            if (ended < 0) {
                ADD_FAILURE() << "waitpid: " << std::strerror(errno);
                return run;
            }
            if (ended == 0 && std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "still running after " << limit.count() << " s; killed";
                ::kill(m_pid, SIGKILL);
                ended = ::waitpid(m_pid, &raw, 0);
            }
            if (ended == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_pid = -1;
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        run.peakMemoryKb = peakMemoryKb;
        run.out = ReadText(m_out);
        run.err = ReadText(m_err);
        return run;
    }

private:
    std::string m_out, m_err;
    pid_t m_pid = -1;
};

ToolRun RunTool(const fs::path& folder, const std::vector<std::string>& args)
{
    return ToolProcess(folder, args).Wait();
}

// The files a running process has open, as /proc shows them.
std::vector<std::string> OpenFiles(pid_t pid)
{
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
        files.push_back(fs::read_symlink(entry.path(), ec).string());
    return files;
}

// Whether a child process has ended, leaving it to be waited for.
bool HasEnded(pid_t pid)
{
    siginfo_t info {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

// Waits until the process has `file` open; false if it ends or takes over 30 s first.
bool WaitUntilOpen(pid_t pid, const std::string& file)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !HasEnded(pid)) {
        const auto files = OpenFiles(pid);
        if (std::find(files.begin(), files.end(), file) != files.end())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Whether every byte sequence of `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if (static_cast<unsigned char>(text[i + k]) >> 6 != 2)
                return false;
        i += length;
    }
    return true;
}

// The map's area and a margin at 1/60000 of 35 x 30 deg: 3.6 billion pixels, about 2 billion of
// them under the map, in a file of about a megabyte.
SourceGrid HugeGrid() { return { "EPSG:4326", 118.0, 50.0, 35.0 / 60000, -30.0 / 60000, 60000, 60000 }; }

// What a grid cites, by the input's name and metadata: the relief models by their citations,
// anything else by the title it gives or its file's name.
TEST(SourceCredit, NamesTheReliefModelsByTheirCitationsAndOthersByTheirTitles)
{
    struct Case {
        const char* input;
        std::vector<MetadataItem> metadata;
        const char* credit;
        bool citation;
    };
    const Case cases[] = {
        { "/data/etopo5.cdf", {}, "NOAA ETOPO5 (NGDC, 1988)", true },
        { "worldbath.nc", { { "ETOPO05_X#units", "degrees_east" } }, "NOAA ETOPO5 (NGDC, 1988)", true },
        { "ETOPO_2022_v1_60s_N90W180_surface.nc", {}, "NOAA NCEI ETOPO 2022", true },
        { "relief.nc", { { "NC_GLOBAL#title", "ETOPO 2022 (version 1) ..." } }, "NOAA NCEI ETOPO 2022", true },
        { "NETCDF:\"GEBCO_2024.nc\":elevation", {}, "GEBCO Compilation Group (2024) GEBCO 2024 Grid", true },
        { "box.nc",
          { { "NC_GLOBAL#title", "The GEBCO_2023 Grid - a continuous terrain model" } },
          "GEBCO Compilation Group (2023) GEBCO 2023 Grid",
          true },
        { "japan.tif", { { "TIFFTAG_IMAGEDESCRIPTION", "Japan\nrelief, 30 m" } }, "Japan relief, 30 m", false },
        { "/tmp/tiles/japan.vrt", { { "AREA_OR_POINT", "Area" } }, "japan.vrt", false },
        { "etopo1.nc", {}, "etopo1.nc", false }, // ETOPO1 is not ETOPO5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const GridSource source = CreditOfSource(c.input, c.metadata);
        EXPECT_EQ(c.credit, source.credit);
        EXPECT_EQ(c.citation, !source.citation.empty()) << source.citation;
    }
    EXPECT_EQ("GEBCO_2024.nc", CreditOfSource("NETCDF:\"GEBCO_2024.nc\":elevation", {}).source);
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
        MakeGeoTiff(*inputs_ / "base.tif", LonLatGrid(0.02), plane);
        MakeNonFiniteInputs();
        MakeHugeInputs();
        ::mkfifo((*inputs_ / "fifo").c_str(), 0600);
        test::MakeSocketFile(*inputs_ / "socket");
        MakeInputsNamingSpecialFiles();
        MakeInputsCutShort();
        // Slow on purpose, for stopping the tool mid-warp: 30 sources of 1.5 million pixels each.
        WriteDerivedVrt(*inputs_ / "slow.vrt", *inputs_ / "base.tif", LonLatGrid(0.02), "sum", 30);
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
    }
    // Values that cease to be numbers once the band's scale and offset apply.
    static void MakeNonFiniteInputs()
    {
        const auto plane = [](double lon, double lat) { return Plane(lon, lat); };
        MakeGeoTiff(*inputs_ / "nan-scale.tif", LonLatGrid(0.5), plane);
        SetScaleOffset(*inputs_ / "nan-scale.tif", NAN, 0.0);
        MakeGeoTiff(*inputs_ / "infinite-offset.tif", LonLatGrid(0.5), plane);
        SetScaleOffset(*inputs_ / "infinite-offset.tif", 1.0, -INFINITY);
    }
    // Datasets that name a pipe, a socket, a device or a file of the kernel's: GDAL would wait on
    // the pipe for ever, and read the others as heights.
    static void MakeInputsNamingSpecialFiles()
    {
        WriteSourceVrt(*inputs_ / "fifo-source.vrt", *inputs_ / "fifo");
        WriteSourceVrt(*inputs_ / "socket-source.vrt", *inputs_ / "socket");
        WriteRawVrt(*inputs_ / "zero-band.vrt", "/dev/zero");
        WriteRawVrt(*inputs_ / "memory-band.vrt", "/proc/self/mem");
        fs::copy_file(*inputs_ / "plane.tif", *inputs_ / "fifo-side-file.tif");
        ::mkfifo((*inputs_ / "fifo-side-file.tif.aux.xml").c_str(), 0600);
    }
    // Raw data files holding 10 of the bytes their headers declare: GDAL reads zeros past the end.
    static void MakeInputsCutShort()
    {
        std::ofstream(*inputs_ / "short.raw") << "0123456789";
        WriteRawVrt(*inputs_ / "short-band.vrt", (*inputs_ / "short.raw").string());
        std::ofstream(*inputs_ / "short.bil") << "0123456789";
        std::ofstream(*inputs_ / "short.hdr") << "ENVI\nsamples = 360\nlines = 240\nbands = 1\nheader offset = 0\n"
                                                 "data type = 2\ninterleave = bsq\nbyte order = 0\n"
                                                 "map info = {Geographic Lat/Lon, 1, 1, 118, 50, 0.1, 0.1, WGS-84}\n";
    }
    // Inputs that would take minutes and gigabytes to warp, each a few kilobytes to a megabyte.
    static void MakeHugeInputs()
    {
        MakeSparseGeoTiff(*inputs_ / "huge.tif", HugeGrid());
        // 190 million pixels under the map: within the limit, but not for "mode".
        MakeSparseGeoTiff(*inputs_ / "large.tif",
                          { "EPSG:4326", 118.0, 50.0, 35.0 / 18000, -30.0 / 18000, 18000, 18000 });
        WriteDerivedVrt(*inputs_ / "many.vrt", *inputs_ / "base.tif", LonLatGrid(0.02), "sum", 2000);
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
// program's prefix (GDAL's own messages silenced), and nothing written. Each "@"
// in the message stands for the folder of the prepared inputs.
TEST_P(CliErrors, FailCleanlyWithOneLine)
{
    const ErrorCase& c = GetParam();
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a.starts_with("@") ? Input(a.substr(1)) : a);
    std::string message = c.message;
    for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at))
        message.replace(at, 1, inputs_->Path().string() + "/");
    const ToolRun run = RunTool(work_.Path(), args);
    EXPECT_EQ(run.status, c.status);
    const auto lines = run.errLines();
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_TRUE(lines[0].starts_with("orvane-makedata: ")) << lines[0];
    EXPECT_NE(lines[0].find(message), std::string::npos) << lines[0];
    EXPECT_TRUE(IsUtf8(lines[0])) << lines[0];
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(FolderEntries(work_.Path()).empty());
}

// clang-format off
const ErrorCase kErrors[] = {
    {"NoInput", {}, 2, "no INPUT given"},
    {"SecondInputMissing", {"@plane.tif", "@missing.tif"}, 1, "cannot open '@missing.tif'"},
    {"RegionOfTooManyCells", {"--region", "長野県", "--cell-size", "5", "@plane.tif"}, 2,
     "a region grid is at most 100 million cells (200 MB); ask for larger cells"},
    {"RegionWithoutItsCells", {"--region", "長野県", "@plane.tif"}, 2, "--region needs the size of its cells"},
    {"RegionOfBothSizes", {"--region", "長野県", "--cell-size", "100", "--width", "100", "@plane.tif"}, 2,
     "--cell-size METRES or --width CELLS, one of them"},
    {"RegionOutsideTheFrame", {"--region", "100/110/35/36", "--cell-size", "100", "@plane.tif"}, 2,
     "passes the map's frame"},
    {"RegionOfNoSize", {"--region", "138/138/35/36", "--cell-size", "100", "@plane.tif"}, 2, "is empty"},
    {"RegionUnknown", {"--region", "長野市", "--cell-size", "100", "@plane.tif"}, 2,
     "no prefecture or region of Japan is named '長野市'"},
    {"RegionAtAScale", {"--region", "長野県", "--cell-size", "100", "--scale", "2", "@plane.tif"}, 2,
     "--scale is the whole map's"},
    {"CellSizeWithoutRegion", {"--cell-size", "30", "@plane.tif"}, 2, "give --region too"},
    {"CellSizeNotANumber", {"--region", "長野県", "--cell-size", "30m", "@plane.tif"}, 2,
     "--cell-size needs metres from 1 to 100000, not '30m'"},
    {"UnknownLongOption", {"--frobnicate", "@plane.tif"}, 2, "unknown option '--frobnicate'"},
    {"HelpGivenAValue", {"--help=x"}, 2, ": option '--help' takes no value (see --help)"},
    {"UnknownShortOption", {"-x", "@plane.tif"}, 2, "unknown option '-x'"},
    {"UnknownNonAsciiShortOption", {"-é", "@plane.tif"}, 2, ": unknown option '-é' (see --help)"},
    {"OptionWithoutValue", {"@plane.tif", "--output"}, 2, ": option '--output' needs a value (see --help)"},
    {"FlagGivenAValue", {"--force=yes", "@plane.tif"}, 2, ": option '--force' takes no value (see --help)"},
    {"AbbreviatedFlagGivenAValue", {"--for=yes", "@plane.tif"}, 2, ": unknown option '--for=yes'"},
    {"EmptyOutputName", {"-o", "", "@plane.tif"}, 2, ": --output needs a file name (see --help)"},
    {"EmptyOutputNameInOneWord", {"--output=", "@plane.tif"}, 2, ": option '--output' needs a value"},
    {"EmptyResampling", {"--resampling", "", "@plane.tif"}, 2, ": --resampling needs a method (see --help)"},
    {"EmptySubdataset", {"--subdataset", "", "@plane.tif"}, 2, ": --subdataset needs a name (see --help)"},
    {"BandNotANumber", {"--band", "two", "@plane.tif"}, 2, ": --band needs a number from 1 up, not 'two' (see --help)"},
    {"BandZero", {"--band", "0", "@plane.tif"}, 2, ": --band needs a number from 1 up, not '0' (see --help)"},
    {"BandNegative", {"--band", "-2"}, 2, ": --band needs a number from 1 up, not '-2' (see --help)"},
    {"ScaleZero", {"--scale", "0", "@plane.tif"}, 2, ": --scale needs a number from 1 to 8, not '0' (see --help)"},
    {"ScaleNine", {"--scale", "9", "@plane.tif"}, 2, ": --scale needs a number from 1 to 8, not '9' (see --help)"},
    {"ScaleNotANumber", {"--scale", "2x", "@plane.tif"}, 2, ": --scale needs a number from 1 to 8, not '2x' (see --help)"},
    {"UnknownResampling", {"--resampling", "fuzzy", "@plane.tif"}, 2,
     ": unknown resampling method 'fuzzy' (see --help)"},
    {"MissingFile", {"@absent.tif"}, 1, "cannot open"},
    {"NotARaster", {"@not-a-raster.txt"}, 1, "cannot open"},
    {"Fifo", {"@fifo"}, 1, ": '@fifo' is not a regular file"},
    {"Socket", {"@socket"}, 1, ": '@socket' is not a regular file"},
    {"CharacterDevice", {"/dev/zero"}, 1, ": '/dev/zero' is not a regular file"},
    {"KernelFile", {"/proc/self/mem"}, 1, ": '/proc/self/mem' is a kernel file, not a regular file"},
    {"VrtSourceIsAFifo", {"@fifo-source.vrt"}, 1,
     ": cannot read '@fifo-source.vrt': '@fifo' is not a regular file"},
    {"VrtSourceIsASocket", {"@socket-source.vrt"}, 1,
     ": cannot read '@socket-source.vrt': '@socket' is not a regular file"},
    {"VrtRawBandOnADevice", {"@zero-band.vrt"}, 1,
     ": cannot read '@zero-band.vrt': '/dev/zero' is not a regular file"},
    {"VrtRawBandOnAKernelFile", {"@memory-band.vrt"}, 1,
     ": cannot read '@memory-band.vrt': '/proc/self/mem' is a kernel file, not a regular file"},
    {"SideFileIsAFifo", {"@fifo-side-file.tif"}, 1,
     ": cannot read '@fifo-side-file.tif': '@fifo-side-file.tif.aux.xml' is not a regular file"},
    {"VrtRawBandCutShort", {"@short-band.vrt"}, 1,
     ": '@short-band.vrt' is cut short: the 10 bytes of its data file '@short.raw' are fewer than the 210000 its "
     "header declares, and the cells past its end would be read as 0 m"},
    {"EnviCutShort", {"@short.bil"}, 1,
     ": '@short.bil' is cut short: the 10 bytes are fewer than the 172800 its header declares"},
    {"NoGeoreferencing", {"@no-georef.tif"}, 1, "has no georeferencing"},
    {"OffTheMap", {"@off-map.tif"}, 1,
     "does not cover the map: 931200 of 931200 cells (100.0%) fall outside it; it spans 0.00 to "
     "10.00 E, 20.00 to 50.00 N; the map needs 121.85 to 149.35 E, 23.58 to 46.05 N"},
    {"PartlyOffTheMap", {"@west-half.tif"}, 1, "(missing 9.35 deg in the east)"},
    {"NoSuchBand", {"--band", "2", "@plane.tif"}, 1, "has 1 band; there is no band 2"},
    {"NoSuchSubdataset", {"--subdataset", "z", "@plane.tif"}, 1, "has no subdataset 'z'"},
    {"NoDataAnywhere", {"@all-nodata.tif"}, 1, "holds no data over the map's area"},
    {"NanScale", {"@nan-scale.tif"}, 1, ": '@nan-scale.tif' holds no data over the map's area"},
    {"InfiniteOffset", {"@infinite-offset.tif"}, 1, ": '@infinite-offset.tif' holds no data over the map's area"},
    {"HugeSparseGrid", {"@huge.tif"}, 1,
     ": '@huge.tif' is too large: about 2119 million of its pixels lie under the map (47145 x 44942); this tool "
     "reads at most 250 million; make overviews with gdaladdo, or a coarser copy with gdalwarp -tr"},
    {"TooLargeForMode", {"--resampling", "mode", "@large.tif"}, 1,
     ": '@large.tif' is too large: about 191 million of its pixels lie under the map (14143 x 13483); this tool "
     "reads at most 125 million with --resampling mode; make overviews"},
    {"VrtOfManySources", {"@many.vrt"}, 1,
     ": '@many.vrt' is too large: about 1.5 million of its pixels lie under the map (1375 x 1124), in each of the "
     "2000 sources its band combines, 3090 million in all; this tool reads at most 250 million; write it out once "
     "with gdal_translate, or make a coarser copy with gdalwarp -tr"},
    {"OutputFolderMissing", {"-o", "no/such/folder/map.dat", "@plane.tif"}, 1,
     "cannot write 'no/such/folder/map.dat': No such file or directory"},
    {"OutputIsAFolder", {"--output", ".", "--force", "@plane.tif"}, 1, "'.' is a folder"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Errors, CliErrors, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& test) { return test.param.name; });

// A signal in the middle of the warp leaves nothing in the output folder, which the tool does not
// even touch before the warp is done. Ctrl-C, SIGTERM and SIGHUP (a closed terminal) end the run
// by the signal itself, as a shell expects, after saying so; SIGKILL cannot be caught at all.
TEST_F(Cli, SignalsDuringTheWarpLeaveNoFile)
{
    struct Case {
        const char* name;
        int signal;
        const char* err; // stderr
    };
    const Case kCases[] = {
        { "SIGINT", SIGINT, "orvane-makedata: interrupted\n" },
        { "SIGTERM", SIGTERM, "orvane-makedata: interrupted\n" },
        { "SIGHUP", SIGHUP, "orvane-makedata: interrupted\n" },
        { "SIGKILL", SIGKILL, "" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path out = work_ / c.name;
        fs::create_directory(out);
        ToolProcess tool(work_.Path(), { "-o", out / "JapanMap.dat", Input("slow.vrt") });
        // The sources are opened when the warp first reads them.
        ASSERT_TRUE(WaitUntilOpen(tool.Pid(), Input("base.tif")));
        for (const std::string& file : OpenFiles(tool.Pid()))
            EXPECT_FALSE(file.starts_with(out.string())) << "open during the warp: " << file;
        ::kill(tool.Pid(), c.signal);
        const ToolRun run = tool.Wait();
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.err, c.err);
        EXPECT_TRUE(FolderEntries(out).empty());
    }
}

// A stop signal ends the run at once even where GDAL is blocked in a system call that would never
// come back to look at a flag: here waiting for an answer from a server that never gives one.
TEST_F(Cli, StopSignalsEndARunBlockedInGdal)
{
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(server, 8), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "/vsicurl/http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dem.tif";
    std::vector<int> connections; // held open and silent until the end
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        SCOPED_TRACE(strsignal(signal));
        ToolProcess tool(work_.Path(), { "-o", "JapanMap.dat", url });
        pollfd pending { server, POLLIN, 0 };
        if (::poll(&pending, 1, 20'000) != 1) {
            const ToolRun run = tool.Wait();
            GTEST_SKIP() << "the tool made no request (GDAL without /vsicurl/?): " << run.err;
        }
        connections.push_back(::accept4(server, nullptr, nullptr, SOCK_CLOEXEC));
        const auto start = std::chrono::steady_clock::now();
        ::kill(tool.Pid(), signal);
        const ToolRun run = tool.Wait(std::chrono::seconds(20));
        const auto ended = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%s: ended %.1f ms after the signal\n", strsignal(signal), ended.count());
        EXPECT_EQ(run.signal, signal);
        EXPECT_EQ(run.err, "orvane-makedata: interrupted\n");
        EXPECT_TRUE(FolderEntries(work_.Path()).empty());
    }
    for (const int connection : connections)
        ::close(connection);
    ::close(server);
}

// A TIFF of a hundred thousand overviews, 14 MB on disk: GDAL makes an object of each as soon as
// overviews are asked for, over 10 s and 400 MB for this one. The tool counts a TIFF's images from
// its directories alone and turns such a file away before GDAL walks them.
TEST_F(Cli, TiffOfAHundredThousandOverviewsIsRefusedInLittleMemory)
{
    MakeGeoTiff(work_ / "overviews.tif", LonLatGrid(0.5), [](double lon, double lat) { return Plane(lon, lat); });
    AppendOverviewDirectories(work_ / "overviews.tif", 100'000);
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = RunTool(work_.Path(), { "overviews.tif" });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("refused in %.2f s, peak memory %ld MB\n", took.count(), run.peakMemoryKb / 1024);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "orvane-makedata: 'overviews.tif' is a TIFF of more than 1000 images (overviews, masks or "
              "pages); this tool reads at most 1000\n");
    EXPECT_LT(run.peakMemoryKb, 300 * 1024);
}

TEST_F(Cli, HelpAndVersionGoToStdout)
{
    for (const char* help : { "--help", "-h" }) {
        SCOPED_TRACE(help);
        const ToolRun run = RunTool(work_.Path(), { help });
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_TRUE(run.out.starts_with("Usage: orvane-makedata [options] INPUT [INPUT...]\n")) << run.out;
        for (const char* word :
             { "--output",  "--force",     "--band",   "--scale",     "--subdataset", "--resampling", "--quiet",
               "--version", "0 m",         "overview", "250 million", "gdaladdo",     "regular file", "SIGHUP",
               "--region",  "--cell-size", "--width",  "100 million", "z/x/y.png",    "DEM10B" })
            EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    const ToolRun version = RunTool(work_.Path(), { "--version" });
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "orvane-makedata " ORVANE_VERSION "\n");
}

// "-o -" writes the grid to standard output, and --quiet keeps the note about the missing
// coordinate system off stderr.
TEST_F(Cli, WritesToStandardOutputQuietly)
{
    SourceGrid bare = LonLatGrid(0.1);
    bare.crs = "";
    MakeGeoTiff(work_ / "no-crs.tif", bare, [](double lon, double lat) { return Plane(lon, lat); });
    const ToolRun noisy = RunTool(work_.Path(), { "-o", "-", "no-crs.tif" });
    EXPECT_EQ(noisy.status, 0);
    EXPECT_NE(noisy.err.find("has no coordinate system"), std::string::npos) << noisy.err;
    const ToolRun quiet = RunTool(work_.Path(), { "--quiet", "--output=-", "no-crs.tif" });
    EXPECT_EQ(quiet.status, 0);
    EXPECT_TRUE(quiet.err.empty()) << quiet.err;
    ASSERT_EQ(quiet.out.size(), kGridFileSize);
    EXPECT_EQ(quiet.out, noisy.out);
    const std::vector<std::uint8_t> expected =
        EncodeGridFile(WarpToJapanGrid(OptionsFor(work_ / "no-crs.tif")).heights);
    EXPECT_TRUE(std::vector<std::uint8_t>(quiet.out.begin(), quiet.out.end()) == expected);
    EXPECT_EQ(FolderEntries(work_.Path()), std::vector<std::string> { "no-crs.tif" });
}

// With standard error on a terminal the progress bar is drawn there, never into the grid that
// "-o -" sends to standard output.
TEST_F(Cli, TheProgressBarStaysOutOfTheGridOnStandardOutput)
{
    if (std::system("command -v script > /dev/null") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    SourceGrid bare = LonLatGrid(0.1);
    MakeGeoTiff(work_ / "plane.tif", bare, [](double lon, double lat) { return Plane(lon, lat); });
    const std::string command = "cd '" + work_.Path().string()
        + "' && script -qec \"'" ORVANE_MAKEDATA_EXE "' -o - plane.tif > grid.dat 2> /dev/tty\" /dev/null > bar.txt";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::vector<std::uint8_t> grid = test::ReadBytes((work_ / "grid.dat").string());
    EXPECT_TRUE(grid == EncodeGridFile(WarpToJapanGrid(OptionsFor(work_ / "plane.tif")).heights));
    const std::vector<std::uint8_t> bar = test::ReadBytes((work_ / "bar.txt").string());
    EXPECT_NE(std::string(bar.begin(), bar.end()).find("100 - done."), std::string::npos);
}

// "--" ends the options, so an input whose name starts with "-" can be given; a repeated option
// takes its last value.
TEST_F(Cli, DoubleDashEndsTheOptionsAndTheLastValueCounts)
{
    MakeGeoTiff(work_ / "-plane.tif", LonLatGrid(0.1), [](double lon, double lat) { return Plane(lon, lat); });
    const ToolRun run = RunTool(work_.Path(), { "-o", "first.dat", "--output=map.dat", "--", "-plane.tif" });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(work_.Path()), (std::vector<std::string> { "-plane.tif", "map.dat", "map.dat.source" }));
}

// Default output in the current folder with its side file, quiet on a non-terminal, same cells
// as the library, exactly 960 x 970 x 2 bytes, and no temporary left over.
TEST_F(Cli, WritesJapanMapDatInTheCurrentFolder)
{
    const ToolRun run = RunTool(work_.Path(), { Input("plane.tif") });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_EQ(FolderEntries(work_.Path()), (std::vector<std::string> { "JapanMap.dat", "JapanMap.dat.source" }));
    EXPECT_EQ(fs::file_size(work_ / "JapanMap.dat"), kGridFileSize);
    const HeightGrid grid = WarpToJapanGrid(OptionsFor(Input("plane.tif")));
    EXPECT_TRUE(ReadMap(work_ / "JapanMap.dat") == grid.heights);
    const auto centre = ReadMap(work_ / "JapanMap.dat")[GridIndex(480, 485)];
    EXPECT_NEAR(centre, Plane(CellCentre(480, 485)), 0.51);
}

// A region grid by default beside the run, its header naming its region and its cells those of
// the region's box: the plane at each cell's centre.
TEST_F(Cli, WritesARegionGridNamedForItsRegion)
{
    const ToolRun run = RunTool(work_.Path(), { "--region", "長野", "--cell-size", "2000", Input("plane.tif") });
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(FolderEntries(work_.Path()), (std::vector<std::string> { "region.grid", "region.grid.source" }));
    const std::optional<GridSource> source = ReadGridSource((work_ / "region.grid").string());
    ASSERT_TRUE(source);
    EXPECT_EQ("plane.tif", source->credit);
    const RegionGrid grid((work_ / "region.grid").string());
    EXPECT_EQ("長野県", grid.Shape().name);
    EXPECT_EQ(RegionNamed("長野県").area, grid.Area());
    EXPECT_NEAR(2000, CellSizeMetres(grid.Shape()), 2000.0 / grid.Shape().columns);
    for (const auto [x, y] : { std::pair { 0, 0 }, { grid.Shape().columns - 1, grid.Shape().rows / 2 } }) {
        const FrameRect& a = grid.Area();
        const LonLat centre = LonLatAt(a.left + (x + 0.5) * a.Width() / grid.Shape().columns,
                                       a.top + (y + 0.5) * a.Height() / grid.Shape().rows);
        EXPECT_NEAR(Plane(centre), grid.Cells().Row(y)[static_cast<std::size_t>(x)], 0.51) << x << ", " << y;
    }
}

// Beside the grid, the side file that names its source, for its grid alone.
TEST_F(Cli, TheSideFileNamesTheSourceOfItsGrid)
{
    const ToolRun run = RunTool(work_.Path(), { "-o", "map.dat", Input("plane.tif") });
    ASSERT_EQ(run.status, 0) << run.err;
    const std::optional<GridSource> source = ReadGridSource((work_ / "map.dat").string());
    ASSERT_TRUE(source);
    EXPECT_EQ("plane.tif", source->credit);
    EXPECT_EQ("plane.tif", source->source);
    const std::string text = ReadText(work_ / "map.dat.source");
    EXPECT_EQ(0u, text.find("# Orvane grid source 1\n")) << text;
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
    EXPECT_EQ(FolderEntries(work_.Path()), (std::vector<std::string> { "map.dat", "map.dat.source" }));
}

} // namespace
