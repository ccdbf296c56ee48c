// Whole processes side by side: orvane-render against the GDAL programs that make the same maps
// from the same heights, exec to exit, with each run's processor time and peak memory.
//
//   build/bin/process_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
//
// ORVANE_BASELINE_RENDER=path/to/orvane-render adds the same runs of that program, interleaved.
// Needs gdal-bin (gdaldem, gdal_translate) on the PATH; the real grid from the shared data folder
// when it is there, else a made-up relief of the same size.
#include "map/orvane_map.h"
#include "map/palette.h"
#include "bench_grid.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// Runs `argv` with its output thrown away and waits for it.
Finished Run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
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

private:
    // The map's colours for gdaldem's nearest entry, each entry at the middle of the heights it
    // covers: the first sea palette (32 m an entry) under the window's Japan colour for the shown
    // map, and under the first land palette (16 m an entry) for the print map.
    void WriteColours()
    {
        RecordingReporter reporter;
        OrvaneMap map(reporter);
        map.FormCreate(folder.string(), grid);
        map.LoadPalettes();
        map.LandPalettes.Select(0);
        map.SeaPalettes.Select(0);
        std::ofstream shown(folder / "shown-colours.txt");
        std::ofstream print(folder / "print-colours.txt");
        const auto write = [](std::ofstream& file, int metres, std::uint32_t pixel) {
            file << metres << ' ' << (pixel >> 16 & 0xFF) << ' ' << (pixel >> 8 & 0xFF) << ' ' << (pixel & 0xFF)
                 << '\n';
        };
        const PaletteEntries sea = EntriesOf(map.SeaPalettes.SelectedImage());
        for (std::size_t t = sea.size(); t-- > 0;) {
            write(shown, -32 * static_cast<int>(t) - 16, sea[t]);
            write(print, -32 * static_cast<int>(t) - 16, sea[t]);
        }
        const std::uint32_t japan = ColorToRGB(MapSettings {}.japanColour);
        write(shown, 0, japan);
        write(shown, 9000, japan);
        const PaletteEntries land = EntriesOf(map.LandPalettes.SelectedImage());
        for (std::size_t i = 0; i < land.size(); ++i)
            write(print, 16 * static_cast<int>(i) + 8, land[i]);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

// Times the commands run one after the other as one measurement.
void RunCommands(benchmark::State& state, const std::vector<std::vector<std::string>>& commands)
{
    if (!Shared().error.empty()) {
        state.SkipWithError(Shared().error.c_str());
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
    benchmark::RegisterBenchmark(("PrintMapTimes8" + suffix).c_str(),
                                 [program](benchmark::State& state) {
                                     std::vector<std::string> options = kPrintOptions;
                                     options.insert(options.end(),
                                                    { "--scale", "8", "-o", Shared().Path("print8.png") });
                                     RunCommands(state, { Render(program, options) });
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

// The same maps by GDAL: the shown map coloured at full size and then averaged to half, and the
// colours alone at 4 times full size.
void RegisterGdal()
{
    Register("ShownMapByGdal", [](benchmark::State& state) {
        const Fixture& f = Shared();
        RunCommands(state, { { "gdaldem", "color-relief", "-q", "-nearest_color_entry", f.Path("grid.tif"),
                               f.Path("shown-colours.txt"), f.Path("gdal-full.tif") },
                             { "gdal_translate", "-q", "-outsize", "50%", "50%", "-r", "average", "-of", "PNG",
                               f.Path("gdal-full.tif"), f.Path("gdal-shown.png") } });
    });
    Register("ColourReliefTimes4ByGdal", [](benchmark::State& state) {
        const Fixture& f = Shared();
        RunCommands(state, { { "gdaldem", "color-relief", "-q", "-nearest_color_entry", "-of", "PNG",
                               f.Path("grid4.tif"), f.Path("print-colours.txt"), f.Path("gdal-print4.png") } });
    });
}

} // namespace

// ORVANE_BASELINE_RENDER names another orvane-render (an older build, say) to run beside this one.
int main(int argc, char** argv)
{
    RegisterRender("", ORVANE_RENDER_PATH);
    if (const char* baseline = std::getenv("ORVANE_BASELINE_RENDER"); baseline && *baseline)
        RegisterRender("Baseline", baseline);
    RegisterGdal();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
