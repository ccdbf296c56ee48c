// Whole processes side by side: orvane-render against the GDAL programs that make the same maps
// from the same heights, and its printed page against the same page made by GMT and against itself
// without its names, exec to exit, with each run's processor time and peak memory.
//
//   build/bin/process_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// ORVANE_BASELINE_RENDER=path/to/orvane-render adds the same runs of that program, interleaved.
// Needs gdal-bin (gdaldem, gdal_translate) on the PATH; the real grid from the shared data folder
// when it is there, else a made-up relief of the same size. The GMT pages need gmt (Debian: gmt,
// gmt-common) and ghostscript, and are skipped without them.
#include "bench_grid.h"
#include "map/orvane_map.h"
#include "map/palette.h"
#include "map/print_palettes.h"
#include "page/gmt_page_inputs.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using namespace orvane;
namespace fs = std::filesystem;

struct Finished {
    double seconds { 0 };
    double cpuSeconds { 0 };
    double peakMiB { 0 };
    bool succeeded { false };
};

// Runs `argv` with its output sent to `output` (thrown away unless named) and waits for it.
Finished Run(const std::vector<std::string>& argv, const char* output = "/dev/null")
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Finished finished;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage {};
        if (wait4(pid, &status, 0, &usage) == pid) {
            finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            finished.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            finished.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;
            finished.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return finished;
}

// The heights as the GDAL programs read them, the map's colours as a gdaldem colour file, and a
// folder for the outputs.
struct Fixture {
    fs::path folder = fs::temp_directory_path() / "orvane-process-bench";
    std::string grid;
    std::string error;

    Fixture()
    {
        fs::create_directories(folder);
        grid = bench::GridPath();
        // The grid as raw 16-bit rows with an ENVI header, then GeoTIFFs at full size and 4 times
        // it (bilinear between cell centres, as orvane-render takes heights to a finer scale).
        fs::copy_file(grid, folder / "grid.bil", fs::copy_options::overwrite_existing);
        std::ofstream(folder / "grid.hdr") << "ENVI\nsamples = 960\nlines = 970\nbands = 1\nheader offset = 0\n"
                                              "file type = ENVI Standard\ndata type = 2\ninterleave = bsq\n"
                                              "byte order = 0\n";
        if (!Run({ "gdal_translate", "-q", "-of", "GTiff", Path("grid.bil"), Path("grid.tif") }).succeeded
            || !Run({ "gdal_translate", "-q", "-of", "GTiff", "-outsize", "400%", "400%", "-r", "bilinear",
                      Path("grid.bil"), Path("grid4.tif") })
                    .succeeded) {
            error = "gdal_translate failed or is missing (gdal-bin)";
            return;
        }
        WriteColours();
    }

    [[nodiscard]] std::string Path(const char* name) const { return (folder / name).string(); }

    // The first land and sea palettes, which orvane-render draws with unless told otherwise.
    [[nodiscard]] std::pair<PaletteEntries, PaletteEntries> FirstPalettes() const
    {
        RecordingReporter reporter;
        OrvaneMap map(reporter);
        map.FormCreate(folder.string(), grid);
        map.LoadPalettes();
        map.LandPalettes.Select(0);
        map.SeaPalettes.Select(0);
        return { EntriesOf(map.LandPalettes.SelectedImage()), EntriesOf(map.SeaPalettes.SelectedImage()) };
    }

private:
    // The map's colours for gdaldem's nearest entry, each entry at the middle of the heights it
    // covers: the first sea palette (32 m an entry) under the window's Japan colour for the shown
    // map, and under the first land palette (16 m an entry) for the print map.
    void WriteColours()
    {
        const auto [land, sea] = FirstPalettes();
        std::ofstream shown(folder / "shown-colours.txt");
        std::ofstream print(folder / "print-colours.txt");
        const auto write = [](std::ofstream& file, int metres, std::uint32_t pixel) {
            file << metres << ' ' << (pixel >> 16 & 0xFF) << ' ' << (pixel >> 8 & 0xFF) << ' ' << (pixel & 0xFF)
                 << '\n';
        };
        for (std::size_t t = sea.size(); t-- > 0;) {
            write(shown, -32 * static_cast<int>(t) - 16, sea[t]);
            write(print, -32 * static_cast<int>(t) - 16, sea[t]);
        }
        const std::uint32_t japan = ColorToRGB(MapSettings {}.japanColour);
        write(shown, 0, japan);
        write(shown, 9000, japan);
        for (std::size_t i = 0; i < land.size(); ++i)
            write(print, 16 * static_cast<int>(i) + 8, land[i]);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// GMT's page drawn from the same heights (a GeoTIFF in EPSG:3857, placed where the program's
// projection puts the grid), the same palettes, borders and layout (bench/page/gmt_page.sh).
struct GmtPageFixture {
    fs::path folder = Shared().folder / "gmt-page";
    std::string error;

    GmtPageFixture()
    {
        if (!Shared().error.empty()) {
            error = Shared().error;
            return;
        }
        if (!Run({ "gmt", "--version" }).succeeded || !Run({ "gs", "--version" }).succeeded) {
            error = "gmt or gs is missing (Debian: gmt gmt-common ghostscript)";
            return;
        }
        fs::create_directories(folder);
        const auto [ulx, uly, lrx, lry] = bench::GridCornersInMercator();
        const auto text = [](double value) { return std::to_string(value); };
        if (!Run({ "gdal_translate", "-q", "-of", "GTiff", "-a_srs", "EPSG:3857", "-a_ullr", text(ulx), text(uly),
                   text(lrx), text(lry), Shared().Path("grid.bil"), Path("grid.tif") })
                 .succeeded) {
            error = "gdal_translate failed";
            return;
        }
        // The page orvane-render --paper A4 draws by default: the print palettes.
        bench::WriteGmtPageInputs(folder, PageOptions {}, PrintPaletteHeights(PaletteKind::kLand),
                                  PrintPaletteHeights(PaletteKind::kSea));
        if (!Run({ "bash", ORVANE_GMT_PAGE_SCRIPT, "prepare", folder.string() }).succeeded)
            error = "gmt_page.sh prepare failed";
    }

    [[nodiscard]] std::string Path(const char* name) const { return (folder / name).string(); }
};

GmtPageFixture& GmtPage()
{
    static GmtPageFixture fixture;
    return fixture;
}

// Times the commands run one after the other as one measurement; skips them with `unready`'s
// reason when it names one.
void RunCommands(benchmark::State& state, const std::vector<std::vector<std::string>>& commands,
                 const std::string& unready = Shared().error)
{
    if (!unready.empty()) {
        state.SkipWithError(unready.c_str());
        return;
    }
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        Finished all;
        for (const auto& command : commands) {
            const Finished one = Run(command);
            if (!one.succeeded) {
                state.SkipWithError((command[0] + " failed").c_str());
                return;
            }
            all.seconds += one.seconds;
            all.cpuSeconds += one.cpuSeconds;
            all.peakMiB = std::max(all.peakMiB, one.peakMiB);
        }
        state.SetIterationTime(all.seconds);
        cpu += all.cpuSeconds;
        peak = std::max(peak, all.peakMiB);
    }
    state.counters["cpu_s"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = peak;
}

// orvane-render with `options`, from `program`.
std::vector<std::string> Render(const std::string& program, std::vector<std::string> options)
{
    options.insert(options.begin(), { program, "--quiet", "--grid", Shared().grid });
    return options;
}

const std::vector<std::string> kPrintOptions = { "--land", "gradient", "--hillshade", "--borders", "--coastline" };
// The page as it is drawn by default: the relief in the print palettes, shaded, with the
// prefecture borders, the coast and the borders between countries.
const std::vector<std::string> kPageOptions = { "--paper", "A4", "--dpi", "300" };

struct PageFormat {
    const char* extension;
    const char* name;
};
constexpr PageFormat kPageFormats[] = { { "pdf", "Pdf" }, { "png", "Png" } };

// Why `program` cannot draw pages, if it cannot: an orvane-render from before --paper.
std::string PageSupportOf(const std::string& program)
{
    const fs::path help = fs::temp_directory_path() / "orvane-process-bench-help.txt";
    if (!Run({ program, "--help" }, help.c_str()).succeeded)
        return program + " --help failed";
    std::ifstream file(help);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("--paper") == std::string::npos ? program + " draws no pages (no --paper)" : "";
}

void Register(const std::string& name, std::function<void(benchmark::State&)> run)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(run))->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The maps of one orvane-render: the shown map with no options; 4 times full size with everything
// a print map draws; 8 times, for its peak memory.
void RegisterRender(const std::string& suffix, const std::string& program)
{
    Register("ShownMap" + suffix, [program](benchmark::State& state) {
        RunCommands(state, { Render(program, { "-o", Shared().Path("shown.png") }) });
    });
    Register("PrintMapTimes4" + suffix, [program](benchmark::State& state) {
        std::vector<std::string> options = kPrintOptions;
        options.insert(options.end(), { "--scale", "4", "-o", Shared().Path("print4.png") });
        RunCommands(state, { Render(program, options) });
    });
    benchmark::RegisterBenchmark(
        ("PrintMapTimes8" + suffix).c_str(),
        [program](benchmark::State& state) {
            std::vector<std::string> options = kPrintOptions;
            options.insert(options.end(), { "--scale", "8", "-o", Shared().Path("print8.png") });
            RunCommands(state, { Render(program, options) });
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const std::string pageSupport = PageSupportOf(program);
    for (const PageFormat& format : kPageFormats)
        Register(std::string("PageA4") + format.name + suffix, [program, format, pageSupport](benchmark::State& state) {
            const std::string unready = pageSupport.empty() ? Shared().error : pageSupport;
            std::vector<std::string> options = kPageOptions;
            options.insert(options.end(), { "-o", Shared().Path((std::string("page.") + format.extension).c_str()) });
            RunCommands(state, { Render(program, options) }, unready);
        });
}

// This orvane-render's page without its names (--no-labels), for what the names cost beside the
// page above, which has them.
void RegisterPageWithoutNames()
{
    for (const PageFormat& format : kPageFormats)
        Register(std::string("PageA4") + format.name + "WithoutNames", [format](benchmark::State& state) {
            std::vector<std::string> options = kPageOptions;
            options.insert(options.end(),
                           { "--no-labels", "-o", Shared().Path((std::string("bare.") + format.extension).c_str()) });
            RunCommands(state, { Render(ORVANE_RENDER_PATH, options) });
        });
}

// The same maps by GDAL: the shown map coloured at full size and then averaged to half, and the
// colours alone at 4 times full size.
void RegisterGdal()
{
    Register("ShownMapByGdal", [](benchmark::State& state) {
        const Fixture& f = Shared();
        RunCommands(state,
                    { { "gdaldem", "color-relief", "-q", "-nearest_color_entry", f.Path("grid.tif"),
                        f.Path("shown-colours.txt"), f.Path("gdal-full.tif") },
                      { "gdal_translate", "-q", "-outsize", "50%", "50%", "-r", "average", "-of", "PNG",
                        f.Path("gdal-full.tif"), f.Path("gdal-shown.png") } });
    });
    Register("ColourReliefTimes4ByGdal", [](benchmark::State& state) {
        const Fixture& f = Shared();
        RunCommands(state,
                    { { "gdaldem", "color-relief", "-q", "-nearest_color_entry", "-of", "PNG", f.Path("grid4.tif"),
                        f.Path("print-colours.txt"), f.Path("gdal-print4.png") } });
    });
}

// The same page by GMT (bench/page/gmt_page.sh), as PDF and as PNG.
void RegisterGmt()
{
    for (const PageFormat& format : kPageFormats)
        Register(std::string("PageA4") + format.name + "ByGmt", [format](benchmark::State& state) {
            const GmtPageFixture& f = GmtPage();
            RunCommands(state,
                        { { "bash", ORVANE_GMT_PAGE_SCRIPT, "page", f.folder.string(),
                            Shared().Path((std::string("gmt-page.") + format.extension).c_str()) } },
                        f.error);
        });
}

} // namespace

// ORVANE_BASELINE_RENDER names another orvane-render (an older build, say) to run beside this one.
int main(int argc, char** argv)
{
    RegisterRender("", ORVANE_RENDER_PATH);
    RegisterPageWithoutNames();
    if (const char* baseline = std::getenv("ORVANE_BASELINE_RENDER"); baseline && *baseline)
        RegisterRender("Baseline", baseline);
    RegisterGdal();
    RegisterGmt();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
