// The shade layer against gdaldem hillshade itself, method by method. The ground distance of a cell
// changes from row to row, while a GDAL raster has one pixel size, so each row checked is given to
// gdaldem as a strip of three rows (the row and its neighbours) whose geotransform holds that row's
// cell size in metres, and only the strip's middle row is compared. gdaldem leaves the edge columns
// as nodata; the layer repeats the edge cells there (relief_shading.h), so those are not compared.
#include "grid/fine_grid.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "map/passes/relief_shading.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> FindOnPath(std::string_view program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// Metres across one column and down one row at row y of a grid of `cellsPerCell` cells a map
// cell, from the projection.
struct RowMetres {
    double across, down;
};

RowMetres MetresAt(int y, int cellsPerCell = 1)
{
    constexpr double kDegree = std::numbers::pi / 180.0;
    const double latitude = projection::LonLatAt(0, (y + 0.5) / cellsPerCell).lat;
    const double scale = 6371000.0 * std::cos(latitude * kDegree) / cellsPerCell;
    return { scale * kDegree / projection::kCellsPerDegree, scale / projection::kCellsPerMercatorUnit };
}

std::string FlagOf(HillshadeMethod method)
{
    switch (method) {
    case HillshadeMethod::kStandard: return "";
    case HillshadeMethod::kMultidirectional: return " -multidirectional";
    case HillshadeMethod::kCombined: return " -combined";
    case HillshadeMethod::kIgor: return " -igor";
    }
    return "";
}

// Runs gdaldem on strips of a grid, in one temporary folder.
class Gdaldem {
public:
    Gdaldem(fs::path program, const ElevationGrid& heights)
        : Gdaldem(std::move(program), CellsOf(heights))
    {
    }
    // A grid of K cells a map cell, each row's cells 1/K of a map cell's ground distance wide.
    Gdaldem(fs::path program, GridCells heights)
        : m_program(std::move(program))
        , m_heights(heights)
    {
    }

    // Writes rows y - 1 to y + 1 as a raw Int16 file with a GDAL virtual raster over it that places
    // it at row y's cell size; gdaldem takes it as it takes a GeoTIFF.
    void WriteStrip(int y) const
    {
        std::ofstream raw(m_dir / "strip.raw", std::ios::binary);
        for (int row = y - 1; row <= y + 1; ++row)
            for (const std::int16_t height : m_heights.Row(row)) {
                const auto bits = static_cast<std::uint16_t>(height);
                raw.put(static_cast<char>(bits & 0xFF)).put(static_cast<char>(bits >> 8));
            }
        const RowMetres metres = MetresAt(y, m_heights.scale);
        std::ostringstream vrt;
        vrt.precision(17);
        vrt << "<VRTDataset rasterXSize=\"" << m_heights.Width() << "\" rasterYSize=\"3\">\n"
            << "  <GeoTransform>0, " << metres.across << ", 0, 0, 0, " << -metres.down << "</GeoTransform>\n"
            << "  <VRTRasterBand dataType=\"Int16\" band=\"1\" subClass=\"VRTRawRasterBand\">\n"
            << "    <SourceFilename relativeToVRT=\"1\">strip.raw</SourceFilename>\n"
            << "    <ImageOffset>0</ImageOffset><PixelOffset>2</PixelOffset>"
            << "<LineOffset>" << 2 * m_heights.Width() << "</LineOffset><ByteOrder>LSB</ByteOrder>\n"
            << "  </VRTRasterBand>\n</VRTDataset>\n";
        std::ofstream(m_dir / "strip.vrt", std::ios::binary) << vrt.str();
    }

    // gdaldem's bytes for the middle row of the strip last written.
    [[nodiscard]] std::vector<std::uint8_t> MiddleRow(const ReliefShading& shading) const
    {
        fs::remove(m_dir / "shade.bil");
        std::ostringstream command;
        command.precision(17);
        command << "'" << m_program.string() << "' hillshade -q -of EHdr -s 1 -z " << shading.exaggeration
                << FlagOf(shading.method);
        // Multidirectional lighting has its four suns and refuses an azimuth; igor's shadows have
        // no altitude.
        if (shading.method != HillshadeMethod::kMultidirectional)
            command << " -az " << shading.sunAzimuth;
        if (shading.method != HillshadeMethod::kIgor)
            command << " -alt " << shading.sunAltitude;
        command << " '" << (m_dir / "strip.vrt").string() << "' '" << (m_dir / "shade.bil").string() << "'";
        if (!test::CommandOutput(command.str())) {
            ADD_FAILURE() << command.str() << " failed";
            return {};
        }
        const std::vector<std::uint8_t> bytes = test::ReadBytes((m_dir / "shade.bil").string());
        const auto width = static_cast<std::ptrdiff_t>(m_heights.Width());
        if (bytes.size() != 3 * static_cast<std::size_t>(width)) {
            ADD_FAILURE() << "gdaldem wrote " << bytes.size() << " bytes";
            return {};
        }
        return { bytes.begin() + width, bytes.begin() + 2 * width };
    }

private:
    fs::path m_program;
    GridCells m_heights;
    test::TempDir m_tempDir;
    fs::path m_dir { m_tempDir.Path() };
};

// The real grid where the shared data has it, with the Japan Trench and the Alps; otherwise the
// made-up hills and deeps of the golden maps.
std::unique_ptr<ElevationGrid> OracleHeights()
{
    auto heights = std::make_unique<ElevationGrid>();
    const std::optional<std::string> file = test::SharedDataFile("JapanMap.dat");
    std::vector<std::uint8_t> bytes;
    if (file)
        bytes = test::ReadBytes(*file);
    if (bytes.size() < 2 * kGridCells) {
        test::FillMadeUpRelief(*heights);
        return heights;
    }
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const std::size_t at = 2 * GridIndex(x, y);
            heights->Set(x, y, static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8));
        }
    return heights;
}

TEST(HillshadeOracle, EachMethodIsWithinOneOfGdaldem)
{
    const std::optional<fs::path> program = FindOnPath("gdaldem");
    if (!program)
        GTEST_SKIP() << "gdaldem is not on PATH (Debian: gdal-bin)";
    const std::unique_ptr<ElevationGrid> heights = OracleHeights();
    const Gdaldem gdaldem(*program, *heights);
    // The default sun, and a low one from the south-east over steep exaggeration, which puts
    // much of the relief in full shadow and near the ends of each method's range.
    const ReliefShading kSuns[] = {
        { .exaggeration = 5 },
        { .sunAzimuth = 135, .sunAltitude = 20, .exaggeration = 40 },
    };
    constexpr HillshadeMethod kMethods[] = { HillshadeMethod::kStandard, HillshadeMethod::kMultidirectional,
                                             HillshadeMethod::kCombined, HillshadeMethod::kIgor };
    std::vector<Bitmap> layers;
    for (const ReliefShading& sun : kSuns)
        for (const HillshadeMethod method : kMethods) {
            ReliefShading shading = sun;
            shading.method = method;
            layers.push_back(ShadeLayer(*heights, shading, 1));
        }
    int largest[std::size(kMethods)] = {};
    // Sixteen rows from the top to the bottom, the rows next to the edges among them.
    for (int y = 1; y < kGridHeight - 1; y += 69) {
        gdaldem.WriteStrip(y);
        for (std::size_t s = 0; s < std::size(kSuns); ++s)
            for (std::size_t m = 0; m < std::size(kMethods); ++m) {
                ReliefShading shading = kSuns[s];
                shading.method = kMethods[m];
                SCOPED_TRACE(std::string(HillshadeMethodName(shading.method)) + ", sun " + std::to_string(s) + ", row "
                             + std::to_string(y));
                const std::vector<std::uint8_t> expected = gdaldem.MiddleRow(shading);
                if (expected.empty())
                    return;
                const auto ours = layers[s * std::size(kMethods) + m].Row8(y);
                for (std::size_t x = 1; x + 1 < kGridWidth; ++x) {
                    const int difference = std::abs(int { expected[x] } - int { ours[x] });
                    largest[m] = std::max(largest[m], difference);
                    ASSERT_LE(difference, 1) << "column " << x;
                }
            }
    }
    for (std::size_t m = 0; m < std::size(kMethods); ++m)
        std::cout << HillshadeMethodName(kMethods[m]) << ": largest difference from gdaldem " << largest[m] << '\n';
}

// At K = 2 the shading works on the heights at that scale, over pixels half a cell wide. Given a
// grid of two cells a map cell, those heights are its cells, so gdaldem on strips of that grid at
// each row's pixel size is the shading's own reference: the real grid (or the made-up one) is
// enlarged to 1920 x 1940 whole metres for it.
TEST(HillshadeOracle, EachMethodAtScaleTwoIsWithinOneOfGdaldem)
{
    constexpr int kScale = 2;
    const std::optional<fs::path> program = FindOnPath("gdaldem");
    if (!program)
        GTEST_SKIP() << "gdaldem is not on PATH (Debian: gdal-bin)";
    const std::unique_ptr<ElevationGrid> heights = OracleHeights();
    const ScaledHeights enlarged(CellsOf(*heights), kScale);
    std::vector<std::int16_t> cells(static_cast<std::size_t>(enlarged.Width()) * enlarged.Height());
    std::vector<double> row(static_cast<std::size_t>(enlarged.Width()));
    for (int y = 0; y < enlarged.Height(); ++y) {
        enlarged.Row(y, row);
        std::ranges::transform(row, cells.begin() + static_cast<std::ptrdiff_t>(y) * enlarged.Width(),
                               [](double h) { return static_cast<std::int16_t>(std::lround(h)); });
    }
    const GridCells fine { cells, kScale };
    const ScaledHeights pixels(fine, kScale);
    const Gdaldem gdaldem(*program, fine);
    struct Case {
        ReliefShading shading;
        std::unique_ptr<ScaledShading> ours;
        int largest { 0 };
    };
    std::vector<Case> cases;
    // The suns of the full-size comparison, each with every method.
    for (const ReliefShading& sun : { ReliefShading { .exaggeration = 5 },
                                      ReliefShading { .sunAzimuth = 135, .sunAltitude = 20, .exaggeration = 40 } })
        for (const HillshadeMethod method : { HillshadeMethod::kStandard, HillshadeMethod::kMultidirectional,
                                              HillshadeMethod::kCombined, HillshadeMethod::kIgor }) {
            ReliefShading shading = sun;
            shading.method = method;
            cases.push_back({ shading, std::make_unique<ScaledShading>(pixels, shading) });
        }
    std::vector<std::uint8_t> ours(static_cast<std::size_t>(fine.Width()));
    // Sixteen rows from the top to the bottom, the rows next to the edges among them.
    for (int y = 1; y < fine.Height() - 1; y += 129) {
        gdaldem.WriteStrip(y);
        for (Case& c : cases) {
            SCOPED_TRACE(std::string(HillshadeMethodName(c.shading.method)) + ", sun at "
                         + std::to_string(c.shading.sunAzimuth) + ", row " + std::to_string(y));
            const std::vector<std::uint8_t> expected = gdaldem.MiddleRow(c.shading);
            if (expected.empty())
                return;
            c.ours->LayerRow(y, ours);
            for (std::size_t x = 1; x + 1 < ours.size(); ++x) {
                const int difference = std::abs(int { expected[x] } - int { ours[x] });
                c.largest = std::max(c.largest, difference);
                ASSERT_LE(difference, 1) << "column " << x;
            }
        }
    }
    for (const Case& c : cases)
        std::cout << HillshadeMethodName(c.shading.method) << ", sun at " << c.shading.sunAzimuth
                  << ": largest difference from gdaldem at --scale 2 " << c.largest << '\n';
}

} // namespace
} // namespace orvane
