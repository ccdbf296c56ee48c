#include "grid/projection.h"
#include "map/orvane_map.h"
#include "map/world_file.h"
#include "render_options.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>

namespace orvane {
namespace {

RenderOptions Parse(std::initializer_list<std::string_view> args)
{
    return ParseRenderOptions(std::vector<std::string_view>(args));
}

TEST(RenderOptions, DefaultsAreTheWindowsDesignedDefaults)
{
    const RenderOptions options = Parse({});
    EXPECT_EQ("UserMap.png", options.output);
    EXPECT_EQ("", options.grid);
    EXPECT_TRUE(options.settings.landSingleColour);
    EXPECT_FALSE(options.settings.seaSingleColour);
    EXPECT_FALSE(options.settings.borders);
    EXPECT_EQ(0x606060, options.settings.japanColour);
    EXPECT_EQ(clSilver, options.settings.foreignColour);
    EXPECT_EQ(clSilver, options.settings.seaColour);
    EXPECT_EQ(clSilver, options.settings.borderColour);
    EXPECT_EQ(0, options.landPalette.builtIn);
    EXPECT_EQ(0, options.seaPalette.builtIn);
    EXPECT_FALSE(options.fullSize);
}

TEST(RenderOptions, ReadsEverySetting)
{
    const RenderOptions options =
        Parse({ "-o",    "out.png",       "--grid",        "g.dat",          "--land",      "gradient",
                "--sea", "single",        "--borders",     "--japan-colour", "#102030",     "--foreign-colour",
                "navy",  "--sea-colour",  "スカイ ブルー", "--border-color", "Medium Grey", "--land-palette",
                "1",     "--sea-palette", "mine.png",      "--full-size" });
    EXPECT_EQ("out.png", options.output);
    EXPECT_EQ("g.dat", options.grid);
    EXPECT_FALSE(options.settings.landSingleColour);
    EXPECT_TRUE(options.settings.seaSingleColour);
    EXPECT_TRUE(options.settings.borders);
    EXPECT_EQ(0x302010, options.settings.japanColour);
    EXPECT_EQ(0x800000, options.settings.foreignColour);
    EXPECT_EQ(0xF0CAA6, options.settings.seaColour);
    EXPECT_EQ(0xA4A0A0, options.settings.borderColour);
    EXPECT_EQ(1, options.landPalette.builtIn);
    EXPECT_EQ(-1, options.seaPalette.builtIn);
    EXPECT_EQ("mine.png", options.seaPalette.file);
    EXPECT_TRUE(options.fullSize);
}

TEST(RenderOptions, ReadsTheShading)
{
    EXPECT_FALSE(Parse({}).settings.shading.enabled);
    const RenderOptions options = Parse({ "--hillshade", "--hillshade-strength=0.25", "--sun-azimuth", "90",
                                          "--sun-altitude", "30", "--relief-exaggeration", "2.5" });
    const ReliefShading& shading = options.settings.shading;
    EXPECT_TRUE(shading.enabled);
    EXPECT_EQ(0.25, shading.strength);
    EXPECT_EQ(90, shading.sunAzimuth);
    EXPECT_EQ(30, shading.sunAltitude);
    EXPECT_EQ(2.5, shading.exaggeration);
}

TEST(RenderOptions, RejectsBadCommandLines)
{
    const std::vector<std::vector<std::string_view>> kCases = {
        { "--bogus" },
        { "-o" },
        { "--land", "flat" },
        { "--sea" },
        { "--japan-colour", "#12345" },
        { "--sea-colour", "#GG0000" },
        { "--border-colour", "octarine" },
        { "--land-palette", "" },
        { "-o", "" },
        { "UserMap.png" },
        { "--grid", "" },
        { "--grid=" },
        { "--hillshade-strength", "1.5" },
        { "--sun-altitude", "0" },
        { "--sun-azimuth", "east" },
        { "--relief-exaggeration", "-1" },
        { "--hillshade=maybe" },
    };
    for (const auto& args : kCases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_THROW((void)ParseRenderOptions(args), UsageError);
    }
}

// The message a command line is refused with, or "(accepted)".
std::string RefusalOf(std::initializer_list<std::string_view> args)
{
    try {
        (void)Parse(args);
    } catch (const UsageError& error) {
        return error.what();
    }
    return "(accepted)";
}

TEST(RenderOptions, RefusalsSayWhatIsWrong)
{
    const std::string huge(130'000, 'x');
    const struct {
        std::initializer_list<std::string_view> args;
        const char* message;
    } kCases[] = {
        { { "--hillshade-strength", "" }, "--hillshade-strength needs a number, not an empty value" },
        { { "--relief-exaggeration", "" }, "--relief-exaggeration needs a number, not an empty value" },
        { { "--sun-azimuth", "" }, "--sun-azimuth needs a number, not an empty value" },
        { { "--sun-altitude", "" }, "--sun-altitude needs a number, not an empty value" },
        { { "--sun-azimuth", "0x1p-1" }, "Could not convert: --sun-azimuth = 0x1p-1 (see --help)" },
        { { "--hillshade-strength", "0x0.8p0" }, "Could not convert: --hillshade-strength = 0x0.8p0 (see --help)" },
        { { "--sun-altitude", " 45" }, "Could not convert: --sun-altitude =  45 (see --help)" },
        { { "--sun-azimuth", "1e999" }, "--sun-azimuth is in degrees from -360 to 360" },
        { { "--help=x" }, "option '--help' takes no value (see --help)" },
        { { "--version=2" }, "option '--version' takes no value (see --help)" },
        { { "--help", "--bogus" }, "unknown option '--bogus' (see --help)" },
        { { "--bogus", "--version" }, "unknown option '--bogus' (see --help)" },
        { { "--", "-x.png" }, "unexpected argument '-x.png' (see --help)" },
        { { "--hillshade-method", "swiss" },
          "--hillshade-method is standard, multidirectional, combined or igor, not 'swiss'" },
        { { "--hillshade-layer", "-" }, "--hillshade-layer needs a file, not standard output" },
        { { "--hillshade-layer", "" }, "--hillshade-layer needs a file name" },
        { { "-o", "m.png", "--hillshade-layer", "m.png" }, "--hillshade-layer and --output name the same file" },
        { { "--japan-colour", huge },
          "unknown colour 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...xxxxxxxxxxxxxxxx' (use #RRGGBB or a "
          "colour "
          "name)" },
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.message, RefusalOf(c.args)) << testing::PrintToString(std::vector(c.args)).substr(0, 80);
}

// As getopt tools do, so that a script can add an override to a default command line.
TEST(RenderOptions, ARepeatedOptionTakesItsLastValue)
{
    const RenderOptions options = Parse({ "-o", "a.png", "--land", "single", "--borders", "--sun-altitude", "20",
                                          "--output=b.png", "--land", "gradient", "--borders", "--sun-altitude=30" });
    EXPECT_EQ("b.png", options.output);
    EXPECT_FALSE(options.settings.landSingleColour);
    EXPECT_TRUE(options.settings.borders);
    EXPECT_EQ(30, options.settings.shading.sunAltitude);
}

TEST(RenderOptions, HelpAndVersionAndTheEndOfOptions)
{
    EXPECT_EQ(CommandLineRequest::kHelp, Parse({ "-q", "--help", "--version" }).request);
    EXPECT_EQ(CommandLineRequest::kVersion, Parse({ "--version", "-h" }).request);
    EXPECT_EQ(CommandLineRequest::kRun, Parse({ "--full-size", "--" }).request);
    EXPECT_TRUE(Parse({ "--full-size", "--" }).fullSize);
}

TEST(RenderOptions, ShadingNumbersWithoutHillshadeAreWarnedOf)
{
    EXPECT_TRUE(Parse({ "--hillshade", "--sun-azimuth", "90" }).warnings.empty());
    EXPECT_EQ(std::vector<std::string> { "--sun-azimuth has no effect without --hillshade" },
              Parse({ "--sun-azimuth", "90" }).warnings);
    EXPECT_EQ(2u, Parse({ "--hillshade-strength=1", "--relief-exaggeration", "2" }).warnings.size());
}

using test::RunResult;

// Runs the renderer in `dir`; returns its exit status and what it printed on stderr.
RunResult RunRenderer(const test::TempDir& dir, const std::string& args)
{
    return test::RunInFolder(dir, ORVANE_RENDER_PATH, args);
}

TEST(RenderProgram, WritesTheBytesTheWindowsSaveWould)
{
    test::TempDir dir;
    const std::optional<std::string> grid = test::SharedDataFile("JapanMap.dat");
    const std::string gridOption = grid ? "--grid '" + *grid + "'" : "";
    ASSERT_EQ(0, RunRenderer(dir, gridOption + " --land gradient --borders").status);

    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    map->FormCreate(dir.Path().string(), grid.value_or(""));
    map->CreateMap(MapSettings { .landSingleColour = false, .borders = true });
    std::filesystem::rename(dir.File("UserMap.png"), dir.File("rendered.png"));
    map->SaveUserMap();
    EXPECT_EQ(test::ReadBytes(dir.File("UserMap.png")), test::ReadBytes(dir.File("rendered.png")));
}

TEST(RenderProgram, FailsWithOneLineAndLeavesNoFile)
{
    test::TempDir dir;
    test::WriteBytes(dir.File("keep.png"), std::vector<std::uint8_t> { 1, 2, 3 });
    ASSERT_EQ(0, ::mkfifo(dir.File("pipe").c_str(), 0644));
    test::WriteBytes(
        dir.File("narrow.png"),
        test::EncodeFixture({ .width = 255, .height = 12, .samples = std::vector<std::uint16_t>(255 * 12 * 3, 9) }));
    struct Case {
        std::string args;
        int status;
        std::string error;
    };
    const Case kCases[] = {
        { "-o keep.png --nope", 2, "orvane-render: unknown option '--nope' (see --help)\n" },
        { "-o keep.png --grid missing.dat", 1,
          "orvane-render: ファイル missing.dat は開けません。 指定されたファイルが見つかりません。\n" },
        { "-o keep.png --land-palette narrow.png", 1, "orvane-render: 画像ファイルは幅256px、高さ12pxのみです。\n" },
        { "-o keep.png --sea-palette keep.png", 1, "orvane-render: PNG 形式の画像ファイルではありません。\n" },
        { "-o no/such/folder.png", 1,
          "orvane-render: ファイル \"no/such/folder.png\" を作成できません。指定されたパスが見つかりません\n" },
        { "-o keep.png --grid pipe", 1,
          "orvane-render: ファイル pipe は開けません。 通常のファイルではありません。\n" },
        { "-o keep.png --grid /dev/zero", 1,
          "orvane-render: ファイル /dev/zero は開けません。 通常のファイルではありません。\n" },
        { "-o keep.png --grid ''", 2, "orvane-render: --grid needs a file name\n" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        // Quiet, so that the flat map's warning leaves the error alone on stderr.
        const RunResult run = RunRenderer(dir, "-q " + c.args);
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.error, run.errors);
        EXPECT_EQ((std::vector<std::uint8_t> { 1, 2, 3 }), test::ReadBytes(dir.File("keep.png")));
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::ranges::sort(left);
    EXPECT_EQ((std::vector<std::string> { "keep.png", "narrow.png", "pipe" }), left);
}

TEST(RenderProgram, WarnsOfAMissingGridAndRefusesAMisshapenOne)
{
    test::TempDir dir;
    test::WriteBytes(dir.File("short.dat"), std::vector<std::uint8_t>(1000, 0));
    test::WriteBytes(dir.File("long.dat"), std::vector<std::uint8_t>(kGridFileSize + 2, 0));
    test::WriteBytes(dir.File("exact.dat"), std::vector<std::uint8_t>(kGridFileSize, 0));
    test::WriteBytes(dir.File("double.dat"), std::vector<std::uint8_t>(4 * kGridFileSize, 0));
    struct Case {
        std::string args;
        int status;
        std::string message; // a part of the one line on stderr, or "" for none
    };
    const std::string sizes = "960K × 970K (K = 1～8) の格子は 1862400, 7449600, 16761600";
    const Case kCases[] = {
        { "", 0, "orvane-render: warning: no JapanMap.dat in " },
        { "--grid short.dat", 1, "orvane-render: ファイル short.dat は 1000 バイトで、格子ではありません。" + sizes },
        { "--grid long.dat", 1, "orvane-render: ファイル long.dat は 1862402 バイトで、格子ではありません。" + sizes },
        { "--quiet --grid short.dat", 1, "short.dat は 1000 バイトで" },
        { "--grid exact.dat", 0, "" },
        { "--grid double.dat", 0, "" },
        { "-q", 0, "" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunRenderer(dir, c.args + " -o map.png");
        EXPECT_EQ(c.status, run.status);
        EXPECT_EQ(c.status == 0, std::filesystem::exists(dir / "map.png"));
        std::filesystem::remove(dir / "map.png");
        if (c.message.empty()) {
            EXPECT_EQ("", run.errors);
            continue;
        }
        EXPECT_NE(std::string::npos, run.errors.find(c.message)) << run.errors;
        EXPECT_EQ(1, std::ranges::count(run.errors, '\n')) << run.errors;
    }
}

TEST(RenderProgram, WritesToStandardOutputAndAnswersVersion)
{
    test::TempDir dir;
    const RunResult saved = RunRenderer(dir, "-q --land=gradient --output=map.png");
    ASSERT_EQ(0, saved.status);
    const std::string command = "cd '" + dir.Path().string() + "' && '" + ORVANE_RENDER_PATH
        + "' -q --land gradient -o - > stdout.png && '" + ORVANE_RENDER_PATH + "' --version > version.txt";
    ASSERT_EQ(0, std::system(command.c_str()));
    EXPECT_EQ(test::ReadBytes(dir.File("map.png")), test::ReadBytes(dir.File("stdout.png")));
    const std::vector<std::uint8_t> version = test::ReadBytes(dir.File("version.txt"));
    EXPECT_EQ("orvane-render " ORVANE_VERSION "\n", std::string(version.begin(), version.end()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("-")));
}

// The width of a PNG file from its header, or 0 when there is no PNG header.
std::uint32_t PngWidth(const std::vector<std::uint8_t>& png)
{
    if (png.size() < 24)
        return 0;
    return std::uint32_t { png[16] } << 24 | std::uint32_t { png[17] } << 16 | std::uint32_t { png[18] } << 8 | png[19];
}

// Runs killed at random moments, alternating between the two sizes, leave the map and its world
// file of one run: a new map is never placed by the side files of the map before it.
TEST(RenderProgram, AKilledRunLeavesTheOldSetOrTheNew)
{
    test::TempDir dir;
    // A run killed while it names its files leaves a child that finishes the naming: it comes to
    // this process to be waited for, so that the files are looked at only once it is done.
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 1));
    // One run to the end first: the set to replace, and how long a run takes here (much longer
    // in a sanitized build), so that the kills fall anywhere in a run, the naming included.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(0, RunRenderer(dir, "-q --world-file -o m.png").status);
    const auto runTime =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const auto latest = static_cast<useconds_t>(std::max<std::int64_t>(runTime.count() * 6 / 5, 1000));
    std::mt19937 random(20261215);
    int killedEarly = 0, completed = 0;
    for (int run = 0; run < 80; ++run) {
        const bool full = run % 2 == 1;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string output = dir.File("m.png");
            if (full)
                ::execl(ORVANE_RENDER_PATH, ORVANE_RENDER_PATH, "-q", "--world-file", "--full-size", "-o",
                        output.c_str(), static_cast<char*>(nullptr));
            else
                ::execl(ORVANE_RENDER_PATH, ORVANE_RENDER_PATH, "-q", "--world-file", "-o", output.c_str(),
                        static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, latest)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        (WIFSIGNALED(status) ? killedEarly : completed) += 1;
        for (int orphan = 0; ::waitpid(-1, &orphan, 0) > 0;) {}

        const std::uint32_t width = PngWidth(test::ReadBytes(dir.File("m.png")));
        ASSERT_TRUE(width == 960 || width == 480) << "run " << run << ": a PNG of width " << width;
        const std::vector<std::uint8_t> world = test::ReadBytes(dir.File("m.pgw"));
        EXPECT_EQ(WorldFileText(width == 960 ? 1 : 2), std::string(world.begin(), world.end())) << "run " << run;
        const std::vector<std::uint8_t> aux = test::ReadBytes(dir.File("m.png.aux.xml"));
        EXPECT_EQ(AuxiliaryFileText(width == 960 ? 1 : 2), std::string(aux.begin(), aux.end())) << "run " << run;
    }
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        files += entry.path().filename().string().starts_with("m.") ? 1 : 0;
    EXPECT_EQ(3u, files);
    std::printf("%d runs killed before they ended, %d ended by themselves\n", killedEarly, completed);
    ASSERT_EQ(0, ::prctl(PR_SET_CHILD_SUBREAPER, 0));
}

// The files of one run (the map, its side files, the shade layer and its side files) that name one
// file, however spelt, are refused before anything is written; a layer that is not a regular file
// is said to be none.
TEST(RenderProgram, FilesOfARunThatAreOneFileOrNoFileAreRefused)
{
    test::TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.File("fifo.png").c_str(), 0600));
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        { "--hillshade-layer ./o.png -o o.png", "同じファイル" },
        { "--hillshade-layer '" + dir.File("o.png") + "' -o o.png", "同じファイル" },
        { "--world-file --hillshade-layer o.pgw -o o.png", "同じファイル" },
        { "--world-file --hillshade-layer s.png -o s.png.aux.xml", "同じファイル" },
        { "--world-file --hillshade-layer o.png -o sub/../o.png", "同じファイル" },
        { "--scale 2 --hillshade-layer ./o.png -o o.png", "同じファイル" },
        { "--hillshade-layer fifo.png -o o.png", "通常のファイルではありません" },
        { "--hillshade-layer /dev/null -o o.png", "通常のファイルではありません" },
        { "--hillshade-layer /dev/full -o o.png", "通常のファイルではありません" },
        { "--hillshade-layer s.png -o /dev/null", "通常のファイルではありません" },
    };
    std::filesystem::create_directory(dir / "sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunRenderer(dir, "-q --hillshade " + c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_NE(std::string::npos, run.errors.find(c.says)) << run.errors;
        for (const char* name : { "o.png", "o.pgw", "o.png.aux.xml", "s.png", "s.pgw", "s.png.aux.xml" })
            EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    }
}

// The shade alone, beside the map: grey, of the map's size, placed by the same world file.
TEST(RenderProgram, ShadeLayerIsAGreyImageOfTheMapsSize)
{
    test::TempDir dir;
    for (const auto& [size, width, height] : { std::tuple { "", 480, 485 }, { "--full-size", 960, 970 } }) {
        SCOPED_TRACE(size);
        ASSERT_EQ(0,
                  RunRenderer(dir,
                              std::string("-q --hillshade --hillshade-method igor --world-file ") + size
                                  + " --hillshade-layer shade.png -o m.png")
                      .status);
        const test::RgbImage shade = test::DecodeRgb(test::ReadBytes(dir.File("shade.png")));
        EXPECT_EQ(width, shade.width);
        EXPECT_EQ(height, shade.height);
        const std::vector<std::uint8_t> png = test::ReadBytes(dir.File("shade.png"));
        EXPECT_EQ(0, png[25]) << "colour type: grey";
        bool anyZero = false, anyBright = false;
        for (std::size_t i = 0; i < shade.rgb.size(); i += 3) {
            EXPECT_TRUE(shade.rgb[i] == shade.rgb[i + 1] && shade.rgb[i] == shade.rgb[i + 2]);
            anyZero |= shade.rgb[i] == 0;
            anyBright |= shade.rgb[i] > 128;
        }
        EXPECT_FALSE(anyZero) << "gdaldem's values run from 1";
        EXPECT_TRUE(anyBright);
        EXPECT_EQ(test::ReadBytes(dir.File("m.pgw")), test::ReadBytes(dir.File("shade.pgw")));
    }
    // The map and the layer are one set: a layer that cannot be written keeps the old map.
    test::WriteBytes(dir.File("old.png"), std::vector<std::uint8_t> { 'o', 'l', 'd' });
    std::filesystem::create_directory(dir / "blocked.png");
    const RunResult blocked = RunRenderer(dir, "-q --hillshade --hillshade-layer blocked.png -o old.png");
    EXPECT_EQ(1, blocked.status);
    EXPECT_NE(std::string::npos, blocked.errors.find("blocked.png")) << blocked.errors;
    EXPECT_EQ((std::vector<std::uint8_t> { 'o', 'l', 'd' }), test::ReadBytes(dir.File("old.png")));
}

// Standard output closed, or a device where side files would go: said as it is.
TEST(RenderProgram, OutputsThatCannotBeWrittenAreNamedForWhatTheyAre)
{
    test::TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.File("pipe.png").c_str(), 0644));
    test::WriteBytes(dir.File("plain"), std::vector<std::uint8_t> { 1 });
    const struct {
        const char* args;
        const char* error;
    } kCases[] = {
        { "-q -o - >&-",
          "orvane-render: ファイル \"-\" を作成できません。ハンドルが無効です (出力先が閉じられています)\n" },
        { "-q --world-file -o pipe.png",
          "orvane-render: pipe.png は通常のファイルではないため、ワールド ファイルを横に置けません\n" },
        { "-q -o plain/m.png",
          "orvane-render: ファイル \"plain/m.png\" "
          "を作成できません。パスの途中にフォルダーではないファイルがあります\n" },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const RunResult run = RunRenderer(dir, c.args);
        EXPECT_EQ(1, run.status);
        EXPECT_EQ(c.error, run.errors);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "pipe.pgw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "pipe.png.aux.xml"));
}

// GDAL itself reads the world file and the auxiliary file: the map is in EPSG:3857, and known
// places land within half a pixel of where the map's own projection puts them, at both sizes.
TEST(RenderProgram, WorldFilesPlaceTheMapForGdal)
{
    if (!test::CommandOutput("gdalinfo --version") || !test::CommandOutput("gdallocationinfo --version"))
        GTEST_SKIP() << "gdalinfo and gdallocationinfo are not installed (Debian package gdal-bin)";
    test::TempDir dir;
    ASSERT_EQ(0, RunRenderer(dir, "-q --world-file -o shown.png").status);
    ASSERT_EQ(0, RunRenderer(dir, "-q --world-file --full-size -o full.png").status);
    EXPECT_TRUE(std::filesystem::exists(dir.File("shown.pgw")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("full.png.aux.xml")));

    constexpr test::GeoPlace kPlaces[] = {
        { "the map's centre", 135.6, 35.6 },
        { "Mt Fuji", 138.7274, 35.3606 },
        { "Cape Soya", 141.9375, 45.5225 },
        { "near the north-west corner", 121.9, 46.0 },
        { "near the north-east corner", 149.3, 46.0 },
        { "near the south-west corner", 121.9, 23.62 },
        { "near the south-east corner", 149.3, 23.62 },
    };
    for (const auto& [file, cells] : { std::pair { "shown.png", 2 }, { "full.png", 1 } }) {
        SCOPED_TRACE(file);
        const std::string path = dir.File(file);
        const std::string info = test::CommandOutput("gdalinfo '" + path + "'").value_or("");
        EXPECT_NE(std::string::npos, info.find("ID[\"EPSG\",3857]")) << info;
        const auto gt = projection::MercatorGeoTransform(cells);
        char origin[128];
        std::snprintf(origin, sizeof origin, "Origin = (%.15f,%.15f)", gt[0], gt[3]);
        EXPECT_NE(std::string::npos, info.find(std::string(origin).substr(0, 30))) << info;
        // The point lies in the pixel GDAL names, to within half a pixel either way.
        test::ExpectGdalPlacesPixels(path, kPlaces, 1.0 / cells, 1.0);
    }
}

// --query names the cell gdallocationinfo finds for the same point on the full-size map, and the
// grid's own value there; a point off the map is refused.
TEST(RenderProgram, QueryAgreesWithGdalAndTheGrid)
{
    if (!test::CommandOutput("gdallocationinfo --version"))
        GTEST_SKIP() << "gdallocationinfo is not installed (Debian package gdal-bin)";
    test::TempDir dir;
    // A grid whose every cell tells where it is, so the height names the cell.
    std::vector<std::uint8_t> grid(kGridFileSize);
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x) {
            const auto metres = static_cast<std::int16_t>((x * 7 + y * 13) % 12000 - 6000);
            grid[2 * GridIndex(x, y)] = static_cast<std::uint8_t>(metres);
            grid[2 * GridIndex(x, y) + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(metres) >> 8);
        }
    test::WriteBytes(dir.File("cells.dat"), grid);
    ASSERT_EQ(0, RunRenderer(dir, "-q --grid cells.dat --world-file --full-size -o full.png").status);
    struct Case {
        test::GeoPlace place;
        const char* placeClass;
    };
    const Case cases[] = {
        { { "Mt Fuji", 138.7274, 35.3606 }, "Japan" },
        { { "Tokyo Bay", 139.85, 35.5 }, "sea" },
        { { "the Japan Trench", 144.0, 38.5 }, "sea" },
        { { "North Korea", 127.0, 40.0 }, "foreign" },
    };
    std::vector<test::GeoPlace> places;
    for (const Case& c : cases)
        places.push_back(c.place);
    const auto pixels = test::GdalPixelsOf(dir.File("full.png"), places);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.place.name);
        ASSERT_TRUE(pixels[i]);
        const auto output = test::CommandOutput("cd '" + dir.Path().string() + "' && '" + ORVANE_RENDER_PATH
                                                + "' -q --grid cells.dat --query " + std::to_string(c.place.lon) + ","
                                                + std::to_string(c.place.lat));
        ASSERT_TRUE(output);
        int x = -1, y = -1;
        ASSERT_EQ(2, std::sscanf(output->c_str(), "cell: %d %d", &x, &y)) << *output;
        EXPECT_EQ(pixels[i]->first, x);
        EXPECT_EQ(pixels[i]->second, y);
        const int expected = (x * 7 + y * 13) % 12000 - 6000;
        EXPECT_NE(std::string::npos, output->find("height: " + std::to_string(expected) + "\n")) << *output;
        EXPECT_NE(std::string::npos, output->find(std::string("class: ") + c.placeClass + "\n")) << *output;
    }
    const RunResult off = RunRenderer(dir, "-q --grid cells.dat --query 100,35");
    EXPECT_EQ(1, off.status);
    EXPECT_NE(std::string::npos, off.errors.find("outside the map")) << off.errors;
    EXPECT_EQ(2, RunRenderer(dir, "--query 138.7").status);
    EXPECT_EQ(2, RunRenderer(dir, "--query 138.7,x").status);
}

TEST(RenderProgram, FullSizeWritesTheWorkImage)
{
    test::TempDir dir;
    ASSERT_EQ(0, RunRenderer(dir, "--full-size --sea single --sea-colour '#0000FF' -o full.png").status);
    const test::RgbImage image = test::DecodeRgb(test::ReadBytes(dir.File("full.png")));
    EXPECT_EQ(960, image.width);
    EXPECT_EQ(970, image.height);
    // The bottom-right corner is sea in the mask.
    const std::size_t last = image.rgb.size() - 3;
    EXPECT_EQ(0, image.rgb[last]);
    EXPECT_EQ(0, image.rgb[last + 1]);
    EXPECT_EQ(255, image.rgb[last + 2]);
}

TEST(RenderProgram, HelpNamesEveryOption)
{
    test::TempDir dir;
    const std::string command = std::string("'") + ORVANE_RENDER_PATH + "' --help > '" + dir.File("help.txt") + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    const std::vector<std::uint8_t> bytes = test::ReadBytes(dir.File("help.txt"));
    const std::string help(bytes.begin(), bytes.end());
    EXPECT_EQ(RenderUsage(), help);
    // The parser's own list, so that an option added there and not here is caught. The American
    // spellings of "colour" are aliases the help does not list.
    const auto options = RenderOptionNames();
    ASSERT_GE(options.size(), 20u);
    for (const std::vector<std::string>& spellings : options) {
        ASSERT_FALSE(spellings.empty());
        const std::string& name = spellings.front();
        EXPECT_TRUE(help.find(" " + name + " ") != std::string::npos
                    || help.find(" " + name + "\n") != std::string::npos)
            << name;
        if (spellings.size() > 1 && spellings[1].size() == 2) {
            EXPECT_NE(std::string::npos, help.find(spellings[1] + ", " + spellings.front())) << spellings[1];
        }
    }
}

} // namespace
} // namespace orvane
