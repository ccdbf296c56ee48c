// orvane-render --scale: its options, and the maps and world files it writes.
#include "core/file_io.h"
#include "grid/elevation_grid.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "map/passes/relief_shading.h"
#include "map/world_file.h"
#include "png/png_chunks.h"
#include "render_options.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace orvane {
namespace {

RenderOptions Parse(std::vector<std::string_view> args) { return ParseRenderOptions(args); }

TEST(PrintScaleOptions, TakesOneToEight)
{
    struct Case {
        std::vector<std::string_view> args;
        int scale;
        bool fullSize;
        double borderWidth; // 0: none given
        std::size_t warnings;
    };
    const Case cases[] = {
        { {}, 0, false, 0, 0 },
        { { "--scale", "1" }, 1, true, 0, 0 },
        { { "--scale=1", "--full-size" }, 1, true, 0, 0 },
        { { "--scale", "2" }, 2, false, 0, 0 },
        { { "--scale", "8", "--borders", "--border-width", "3.5" }, 8, false, 3.5, 0 },
        { { "--scale", "4", "--border-width", "2" }, 4, false, 2, 1 }, // no borders
        { { "--borders", "--border-width", "2" }, 0, false, 2, 1 },    // no scale
        { { "--scale", "3", "--borders", "--hillshade-strength", "0.5" }, 3, false, 0, 1 },
        { { "--scale", "2", "--coastline", "--border-width", "2" }, 2, false, 2, 0 },
        { { "--coastline" }, 0, false, 0, 1 },                               // no scale
        { { "--full-size", "--coastline" }, 0, true, 0, 1 },                 // the full-size map
        { { "--scale", "2", "--coastline-colour", "red" }, 2, false, 0, 1 }, // no coastline
        { { "--scale", "4", "--hillshade", "--hillshade-method", "igor" }, 4, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        const RenderOptions options = Parse(c.args);
        EXPECT_EQ(c.scale, options.scale);
        EXPECT_EQ(c.fullSize, options.fullSize);
        EXPECT_EQ(c.borderWidth, options.borderWidth.value_or(0));
        EXPECT_EQ(c.warnings, options.warnings.size());
    }
}

TEST(PrintScaleOptions, TakesTheCoastlineColour)
{
    struct Case {
        std::vector<std::string_view> args;
        TColor colour;
    };
    const Case cases[] = {
        { { "--scale", "2", "--coastline" }, kDefaultCoastlineColour },
        { { "--scale", "2", "--coastline", "--coastline-colour", "red" }, 0x0000FF },
        { { "--scale", "2", "--coastline", "--coastline-color=#123456" }, 0x563412 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(c.args.begin(), c.args.end())));
        const RenderOptions options = Parse(c.args);
        EXPECT_TRUE(options.coastline);
        EXPECT_EQ(c.colour, options.coastlineColour);
    }
}

TEST(PrintScaleOptions, RefusesWhatItCannotDraw)
{
    const std::vector<std::vector<std::string_view>> cases {
        { "--scale", "0" },
        { "--scale", "9" },
        { "--scale", "2.5" },
        { "--scale", "" },
        { "--scale", "02" },
        { "--scale", "2", "--full-size" },
        { "--borders", "--scale", "2", "--border-width", "0" },
        { "--borders", "--scale", "2", "--border-width", "-1" },
        { "--borders", "--scale", "2", "--border-width", "65" },
        { "--borders", "--scale", "2", "--border-width", "wide" },
        { "--scale", "2", "--coastline", "--coastline-colour", "sand" },
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(std::vector<std::string>(args.begin(), args.end())));
        EXPECT_THROW((void)Parse(args), UsageError);
    }
}

int RunRenderer(const test::TempDir& dir, const std::string& args)
{
    const std::string command = "cd '" + dir.Path().string() + "' && '" + ORVANE_RENDER_PATH + "' -q " + args;
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string GridOption()
{
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    return grid ? "--grid '" + *grid + "' " : "";
}

// --scale 1 is the full-size map, byte for byte, in every mode; 2 and up are K times its size.
TEST(PrintScaleRender, ScaleOneIsTheFullSizeMap)
{
    const test::TempDir dir;
    for (const std::string settings : { "", "--land gradient --borders", "--sea single --land gradient" }) {
        SCOPED_TRACE(settings);
        ASSERT_EQ(0, RunRenderer(dir, GridOption() + settings + " --full-size -o full.png"));
        ASSERT_EQ(0, RunRenderer(dir, GridOption() + settings + " --scale 1 -o one.png"));
        EXPECT_EQ(test::ReadBytes(dir.File("full.png")), test::ReadBytes(dir.File("one.png")));
    }
    const std::string colours = " --sea single --sea-colour blue --foreign-colour red --borders";
    ASSERT_EQ(0, RunRenderer(dir, GridOption() + colours + " --scale 2 -o two.png"));
    const test::RgbImage image = test::DecodeRgb(test::ReadBytes(dir.File("two.png")));
    EXPECT_EQ(1920, image.width);
    EXPECT_EQ(1940, image.height);
    // The north-west corner is foreign land and the south-east one sea, in the mask as in the
    // outlines.
    const std::vector<std::uint8_t> red { 255, 0, 0 }, blue { 0, 0, 255 };
    EXPECT_EQ(red, std::vector(image.rgb.begin(), image.rgb.begin() + 3));
    EXPECT_EQ(blue, std::vector(image.rgb.end() - 3, image.rgb.end()));
}

// The shade layer at print size: grey, of the map's size, placed by the map's world file, and
// holding the shading's own values at that scale (which the hillshade oracle holds to gdaldem).
TEST(PrintScaleRender, ShadeLayerComesAtTheMapsSize)
{
    test::TempDir dir;
    ASSERT_EQ(0,
              RunRenderer(dir,
                          GridOption()
                              + "--scale 2 --hillshade --hillshade-method combined --sun-azimuth 200 "
                                "--world-file --hillshade-layer shade.png -o m.png"));
    const std::vector<std::uint8_t> png = test::ReadBytes(dir.File("shade.png"));
    EXPECT_EQ(0, png[25]) << "colour type: grey";
    const test::RgbImage shade = test::DecodeRgb(png);
    ASSERT_EQ(1920, shade.width);
    ASSERT_EQ(1940, shade.height);
    EXPECT_EQ(test::ReadBytes(dir.File("m.pgw")), test::ReadBytes(dir.File("shade.pgw")));

    ElevationGrid grid;
    if (const auto path = test::SharedDataFile("JapanMap.dat"))
        grid.Assign(ReadWholeFile(*path, kGridFileSize));
    const ScaledHeights heights(CellsOf(grid), 2);
    ScaledShading shading(heights, { .enabled = true, .sunAzimuth = 200, .method = HillshadeMethod::kCombined });
    std::vector<std::uint8_t> expected(1920);
    for (int y = 0; y < 1940; ++y) {
        shading.LayerRow(y, expected);
        for (std::size_t x = 0; x < expected.size(); ++x)
            ASSERT_EQ(expected[x], shade.rgb[3 * (static_cast<std::size_t>(y) * 1920 + x)]) << x << ", " << y;
    }
}

// Maps at print size are compressed for speed, in pieces on every core, but must not grow more
// than a tenth beyond what zlib's default level makes of the same image data.
TEST(PrintScaleRender, FilesStayWithinATenthOfZlibsDefaultLevel)
{
    test::TempDir dir;
    for (const std::string settings : { "--land gradient --hillshade --borders --coastline", "--borders",
                                        "--land gradient --sea single --coastline" }) {
        SCOPED_TRACE(settings);
        ASSERT_EQ(0, RunRenderer(dir, GridOption() + settings + " --scale 2 -o m.png"));
        const std::vector<std::uint8_t> png = test::ReadBytes(dir.File("m.png"));
        std::vector<std::uint8_t> stream;
        PngChunkWalker walker(png);
        while (const std::optional<PngChunk> chunk = walker.Next())
            if (chunk->type == "IDAT")
                stream.insert(stream.end(), chunk->data.begin(), chunk->data.end());
        uLongf dataSize = 1940 * (1 + 3 * 1920);
        std::vector<std::uint8_t> data(dataSize);
        ASSERT_EQ(Z_OK, uncompress(data.data(), &dataSize, stream.data(), static_cast<uLong>(stream.size())));
        uLongf size = compressBound(dataSize);
        std::vector<std::uint8_t> zlib(size);
        ASSERT_EQ(Z_OK, compress2(zlib.data(), &size, data.data(), dataSize, 6));
        EXPECT_LE(static_cast<double>(stream.size()), 1.10 * static_cast<double>(size));
    }
}

TEST(PrintScaleWorldFile, IsTheFullSizeOneInSmallerPixels)
{
    const auto full = projection::MercatorGeoTransform(1);
    for (const int scale : { 2, 3, 4, 8 }) {
        SCOPED_TRACE(scale);
        double width = 0, r1 = 1, r2 = 1, height = 0, x = 0, y = 0;
        ASSERT_EQ(
            6,
            std::sscanf(WorldFileText(1, scale).c_str(), "%lf %lf %lf %lf %lf %lf", &width, &r1, &r2, &height, &x, &y));
        EXPECT_DOUBLE_EQ(full[1] / scale, width);
        EXPECT_DOUBLE_EQ(full[5] / scale, height);
        EXPECT_EQ(0.0, r1 + r2);
        // The centre of the top-left pixel, half of the smaller pixel in from the map's corner.
        EXPECT_DOUBLE_EQ(full[0] + full[1] / scale / 2, x);
        EXPECT_DOUBLE_EQ(full[3] + full[5] / scale / 2, y);
    }
    EXPECT_EQ(WorldFileText(1), WorldFileText(1, 1));
    EXPECT_EQ(AuxiliaryFileText(2), AuxiliaryFileText(2, 1));
}

// GDAL places a map at --scale 4 where the projection puts each place.
TEST(PrintScaleRenderOracle, WorldFilesPlaceTheMapForGdal)
{
    if (!test::CommandOutput("gdallocationinfo --version"))
        GTEST_SKIP() << "gdallocationinfo is not installed (Debian package gdal-bin)";
    constexpr int kScale = 4;
    const test::TempDir dir;
    ASSERT_EQ(0, RunRenderer(dir, "--scale 4 --world-file -o print.png"));
    constexpr test::GeoPlace kPlaces[] = {
        { "the map's centre", 135.6, 35.6 },
        { "Mt Fuji", 138.7274, 35.3606 },
        { "Cape Soya", 141.9375, 45.5225 },
        { "Hateruma", 123.7877, 24.0588 },
        { "near the north-west corner", 121.9, 46.0 },
        { "near the south-east corner", 149.3, 23.62 },
    };
    // The pixel GDAL names holds the point: within half a pixel of its centre.
    test::ExpectGdalPlacesPixels(dir.File("print.png"), kPlaces, kScale, 0.5 + 1e-3);
}

} // namespace
} // namespace orvane
