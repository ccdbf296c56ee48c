// orvane-makedata: command line front end of BuildJapanMap.
#include "command_line.h"
#include "core/error.h"
#include "file_guard.h"
#include "makedata.h"
#include "region/region_names.h"
#include "wording.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orvane;

// Turns the command line into a makedata::Options, hands it to BuildJapanMap and turns the outcome
// into an exit status or a death by signal. ParseOptions stores plain strings and switches
// straight into the options, and leaves the texts that need checking in Words; CheckWords converts
// those and completes the options. Only then does Run attach the progress and message callbacks,
// install the signal handlers and start the build. The handler and the callbacks share three
// flags: one records the stop signal, one says the output is being written, one says the progress
// bar's line is still open.
constexpr const char* kName = "orvane-makedata";
constexpr const char* kDefaultRegionOutput = "region.grid";
// These limits are also written out in the help and in ReadRegion's error message, so a new limit
// has to be changed there too.
constexpr double kMinCellSize = 1;
constexpr double kMaxCellSize = 100000;

constexpr const char* kHelp = R"(Usage: orvane-makedata [options] INPUT [INPUT...]

Builds JapanMap.dat, the 960 x 970 grid of heights and depths of Japan that
Orvane draws, from an elevation model GDAL can read: GeoTIFF, netCDF (ETOPO,
GEBCO, ...), ESRI grids and more, with heights in metres on a geographic or
projected grid; or a grid of a region of it at any resolution. For example:
  orvane-makedata /usr/share/ferret-vis/data/etopo5.cdf
  orvane-makedata --region 長野県 --cell-size 30 -o nagano.grid \
      FG-GML-5338-DEM10B.zip /usr/share/ferret-vis/data/etopo5.cdf

Several INPUTs make one grid: each cell takes the first INPUT that has data
there, so that land from GSI's DEM and the sea from ETOPO or GEBCO fill it
together. Besides GDAL's rasters, INPUT may be GSI's 基盤地図情報 数値標高モデル
as downloaded (DEM5A, 5B, 5C, 10A, 10B: a mesh's JPGIS GML file, a zip of
them, a zip of such zips, or a folder of any of these; finer meshes are taken
before coarser ones) or a folder of GSI's elevation tiles as fetched, z/x/y.png
(dem_png, dem5a_png; the finest zoom level in it, the others as overviews).

Options take their value as "--option value" or "--option=value".
  -o, --output FILE      file to write (default: JapanMap.dat in the current
                         folder); "-" writes the grid to standard output
      --force            replace FILE if it exists; without it an existing
                         file is never touched
      --band N           band of INPUT to read (default: 1)
      --scale K          write a grid K times finer each way, 960K x 970K
                         cells over the same area, for maps at print size
                         (orvane-render --grid FILE --scale K); K is 1 to 8
                         (default: 1, the 960 x 970 grid)
      --region W/E/S/N|NAME
                         write a grid of a region of the map instead, in its
                         projection (orvane-render --grid FILE): a box of
                         degrees in GMT's order (138/140.5/35/36:30) or a
                         prefecture or one of the eight regions by name, as
                         orvane-render --region takes it. The file is a
                         region grid: a 1024-byte text header saying its
                         region and size, then its cells as little-endian
                         int16 metres (README: Region grids). It holds at
                         most 100 million cells (200 MB), refused before any
                         reading (default output: region.grid)
      --cell-size M      with --region: cells M metres wide on the ground at
                         the region's centre, 1 to 100000
      --width N          with --region: N cells across instead
      --subdataset NAME  grid to read when INPUT holds several, such as a
                         netCDF variable; GDAL's NETCDF:file.nc:NAME form is
                         accepted as INPUT too
      --resampling METHOD
                         near, bilinear, cubic, cubicspline, lanczos, average,
                         mode, min, max, med, q1 or q3 (default: average when
                         INPUT is finer than a map cell, bilinear otherwise;
                         for a region grid, average when INPUT is finer than
                         its cells, cubicspline otherwise)
  -q, --quiet            no notes, warnings or progress bar on stderr, only
                         errors (default: off)
  -h, --help             show this help and exit
      --version          show the version and exit

Each cell gets INPUT's value at the cell (bilinear: at its centre; average:
over its area), rounded to the nearest metre and clamped to -32768..32767.
A grid finer than INPUT's pixels is INPUT interpolated, with no more detail
than INPUT has; a note says so.
One INPUT must cover the whole map, 121.85 to 149.35 E and 23.58 to 46.05 N
(or the whole region); otherwise nothing is written and the error says how
much is missing. Of several, each must reach into the map or the region.
Cells where no INPUT has data (its nodata value, or no number once the
band's scale and offset apply) are set to 0 m and their number is reported
as a warning; if no cell has data, nothing is written.
A grid without a coordinate system whose x and y fit longitude (-180..360)
and latitude is taken as WGS 84 longitude/latitude, with a note saying so.
INPUT must be a regular file, or a folder for formats that are folders:
pipes, devices, sockets and the kernel's files (/proc, /sys) are refused,
as INPUT and wherever INPUT names them (a VRT's sources, side files). So is
a TIFF of more than 1000 images (overviews, masks, pages).

When INPUT has overviews (gdaladdo) and is much finer than a map cell, the
coarsest overview that still has 4 x 4 pixels to a cell is read. A run reads
at most 250 million pixels of INPUT under the map (125 million with
--resampling mode), counting those of every source a VRT derived band
combines; a larger INPUT is refused at once, and needs overviews (gdaladdo)
or a coarser copy (gdalwarp -tr). GDAL's block cache is held to 64 MB, so a
run takes about 200 MB of memory.

FILE is created only once the map is made, and is written to an unnamed file
in its folder that is named when complete, so a failed or interrupted run
(Ctrl-C, SIGTERM, SIGHUP, even SIGKILL) leaves no file. A progress bar is
shown when stderr is a terminal.

Beside FILE, FILE.source says where its heights come from, for the credits
of orvane-render's pages: INPUT's title or file name, or for ETOPO5, ETOPO
2022 and GEBCO's grids their citation, with FILE's length and CRC-32, so that
it is read only for FILE as written. Standard output gets none.

Exit status: 0 on success, 1 if the map cannot be made, 2 for bad options.
A run stopped by Ctrl-C, SIGTERM or SIGHUP ends by that signal, at once.
)";
// The help is a plain literal and cannot take its numbers from the constants, so a changed limit
// stops the build here until the text is reworded.
static_assert(makedata::kMaxSourcePixels == 250'000'000, "the help quotes it");
static_assert(makedata::kMaxTiffImages == 1000, "the help quotes it");

// Returns `status` unchanged, so a caller can report and leave in one statement. The message goes
// to standard error because standard output may be carrying the grid.
int Fail(int status, const std::string& message)
{
    std::cerr << kName << ": " << message << '\n';
    return status;
}

// Ctrl-C, SIGTERM and SIGHUP. Until the output file is created nothing of the run is on disk, and
// GDAL may be blocked in an open() or read() that never returns to look at a flag (a pipe named
// deep in a VRT, a network file system), so the handler ends the process then and there, by the
// signal itself, as a shell expects of a program stopped by one. Once the output file is being
// written, the handler only asks for a stop, which the writer answers by removing its unfinished
// file; the run then ends by the signal the same way.
volatile std::sig_atomic_t g_stopSignal = 0;    // the signal that asked for a stop
// Set through options.creatingOutput and not cleared again, so from then on OnStopSignal returns
// to the interrupted code instead of ending the process.
volatile std::sig_atomic_t g_writingFile = 0;   // the output file is being written
volatile std::sig_atomic_t g_barUnfinished = 0; // the progress bar's line is not ended

// An array, not a pointer, so that sizeof gives its length at compile time; the handler writes one
// byte less, leaving out the terminating NUL. The text is complete because a handler must not
// build strings.
constexpr const char kInterruptedLine[] = "orvane-makedata: interrupted\n";

// Ends the process by `signal`, with its default action. Only async-signal-safe calls.
[[noreturn]] void EndBySignal(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A signal is blocked while its own handler runs, and HandleStopSignals blocks all three.
    // Without this, the raise below would stay pending when called from the handler, and _exit
    // would end the process with an ordinary status instead.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
    // The number is the status a shell reports for a process killed by that signal, such as 130
    // for SIGINT, which is 2.
    _exit(128 + signal); // not reached: the default action of these signals ends the process
}

void OnStopSignal(int signal)
{
    // Stored before anything else, so that when the handler returns, the next progress report sees
    // it and answers false.
    g_stopSignal = signal;
    if (g_writingFile)
        return;
    // The newline ends the open bar, so the message starts on a line of its own. write is used
    // because std::cerr is not async-signal-safe.
    if (g_barUnfinished)
        (void)!write(STDERR_FILENO, "\n", 1);
    (void)!write(STDERR_FILENO, kInterruptedLine, sizeof kInterruptedLine - 1);
    EndBySignal(signal);
}

// The reset to the default action is per signal: after one SIGINT a second SIGINT kills the
// process, while a first SIGTERM still enters the handler and replaces g_stopSignal. SA_RESTART is
// not set, so a blocking call interrupted by a handler that returns may fail with EINTR.
void HandleStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND; // a second stop while the file is written ends the program at once
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaddset(&action.sa_mask, signal); // one handler at a time
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &action, nullptr);
}

// The command line as CLI11 reads it, before it is checked.
struct Words {
    // Kept in the order typed, which is their order of precedence: CheckWords makes the first
    // options.input and the rest options.moreInputs.
    std::vector<std::string> inputs;
    // Band and scale stay text so that an error can quote what was typed; the default \"1\" goes
    // through the same conversion as a typed value.
    std::string band { "1" };
    std::string scale { "1" };
    // Being optional, these tell an absent option from an empty value: an empty --width is still
    // present, and ReadRegion refuses it.
    std::optional<std::string> region, cellSize, width;
    // The name in options.output cannot show whether the user chose it, and ReadRegion must
    // replace only a default.
    bool outputGiven { false };
    bool quiet { false };
};

// Reads the command line into `options`; the request, or a UsageError.
CommandLineRequest ParseOptions(std::span<const std::string_view> args, makedata::Options& options, Words& words)
{
    CLI::App app { "", kName };
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", std::string(kName) + " " ORVANE_VERSION);
    app.add_option("-o,--output", options.output);
    // With overriding disabled, CLI11 rejects --force=false.
    app.add_flag("--force", options.force)->disable_flag_override();
    app.add_option("--band", words.band);
    app.add_option("--scale", words.scale);
    app.add_option("--subdataset", options.subdataset);
    app.add_option("--region", words.region);
    app.add_option("--cell-size", words.cellSize);
    app.add_option("--width", words.width);
    app.add_option("--resampling", options.resampling);
    app.add_flag("-q,--quiet", words.quiet)->disable_flag_override();
    app.add_option("INPUT", words.inputs);
    // CLI11 then keeps words it does not recognise in `app` instead of throwing on them.
    app.allow_extras();
    const CommandLineRequest request = ParseCommandLine(app, args);
    if (request != CommandLineRequest::kRun)
        return request;
    // An empty value would silently mean the default, or no file at all.
    RequireNonEmpty(options.output, "--output needs a file name");
    // An empty subdataset or resampling method means that none was chosen, so emptiness is an
    // error only when the option was actually typed.
    if (app.count("--subdataset") > 0)
        RequireNonEmpty(options.subdataset, "--subdataset needs a name");
    if (app.count("--resampling") > 0)
        RequireNonEmpty(options.resampling, "--resampling needs a method");
    words.outputGiven = app.count("--output") > 0;
    return request;
}

// --region and the size of its cells, --cell-size METRES or --width CELLS.
void ReadRegion(const Words& words, makedata::Options& options)
{
    // Both sizes are converted before the return for a missing --region, so a malformed number is
    // refused even without a region.
    if (words.cellSize) {
        const std::string& text = *words.cellSize;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.cellSize);
        // from_chars stops at the first character it cannot use, so \"30m\" gives 30 with `end` at
        // the \"m\" and is refused. The range test is written as a negation because from_chars
        // accepts \"nan\", which fails both comparisons and so is refused too.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()
            || !(options.cellSize >= kMinCellSize && options.cellSize <= kMaxCellSize))
            throw UsageError("--cell-size needs metres from 1 to 100000, not " + makedata::Quoted(text));
    }
    if (words.width) {
        const std::string& text = *words.width;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), options.width);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || options.width < 2
            || options.width > 100000)
            throw UsageError("--width needs a number of cells from 2 to 100000, not " + makedata::Quoted(text));
    }
    if (!words.region)
        return;
    try {
        options.region = ParseRegion(*words.region);
    } catch (const RegionError& error) {
        // Run gives the usage status only to a UsageError, so a bad region is rethrown as one.
        throw UsageError(error.what());
    }
    // Reached only with --region, so a whole map keeps its own default name, and a name given with
    // -o is left alone.
    if (!words.outputGiven)
        options.output = kDefaultRegionOutput;
}

// CheckOptions comes after all the conversions because it judges the finished options. Its errors,
// like those of the region, become UsageErrors.
void CheckWords(const Words& words, makedata::Options& options)
{
    // Only the form of the number is tested here: \"2x\" stops before its end and is refused,
    // while \"0\" converts and is left to CheckOptions, which refuses a band below 1.
    const auto [end, ec] = std::from_chars(words.band.data(), words.band.data() + words.band.size(), options.band);
    if (ec != std::errc() || end != words.band.data() + words.band.size())
        throw UsageError(makedata::BandNumberFault(words.band));
    const auto [scaleEnd, scaleEc] =
        std::from_chars(words.scale.data(), words.scale.data() + words.scale.size(), options.scale);
    if (scaleEc != std::errc() || scaleEnd != words.scale.data() + words.scale.size())
        throw UsageError(makedata::ScaleNumberFault(words.scale));
    ReadRegion(words, options);
    try {
        makedata::CheckOptions(options);
    } catch (const makedata::OptionError& error) {
        throw UsageError(error.what());
    }
    if (words.inputs.empty())
        throw UsageError("no INPUT given");
    options.input = words.inputs.front();
    // The check for an empty list above keeps begin() + 1 within the vector; a single INPUT leaves
    // moreInputs empty.
    options.moreInputs.assign(words.inputs.begin() + 1, words.inputs.end());
}

// GDAL's progress bar, "0...10...20 ... 100 - done.", on standard error: GDAL's own writes to
// standard output, where "-o -" sends the grid.
void DrawBar(double fraction)
{
    static int drawn = -1; // the last of the 40 steps drawn
    // One step is 2.5% of the run. The small addend keeps rounding from losing a step: a product
    // of 22.9999999999 counts as 23.
    const int step = std::clamp(static_cast<int>(fraction * 40.0 + 1e-9), 0, 40);
    // The fraction has fallen back, so the loop below starts again from step 0.
    if (step < drawn)
        drawn = -1; // a new bar
    // Draws only the steps passed since the last call, with a number at each fourth: going from
    // step 3 to step 9 prints \"10...20.\", and a repeated step prints nothing.
    for (int i = drawn + 1; i <= step; ++i) {
        if (i % 4 == 0)
            std::cerr << i / 4 * 10;
        else
            std::cerr << '.';
    }
    // Testing `drawn` keeps a second report of 1.0 from printing the ending twice.
    if (step == 40 && drawn < 40)
        std::cerr << " - done.\n";
    drawn = step;
    std::cerr.flush();
}

int Run(int argc, char** argv)
{
    // The views point into argv, which lasts as long as the program, so nothing is copied.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    makedata::Options options;
    Words words;
    try {
        switch (ParseOptions(args, options, words)) {
        case CommandLineRequest::kHelp: std::cout << kHelp; return 0;
        case CommandLineRequest::kVersion: std::cout << kName << " " ORVANE_VERSION "\n"; return 0;
        case CommandLineRequest::kRun: break;
        }
        CheckWords(words, options);
    } catch (const UsageError& error) {
        const std::string text = error.what();
        // The hint is added only when the message does not already end with it.
        return Fail(kUsageStatus,
                    WithLongWordsShortened(text.ends_with("(see --help)") ? text : text + " (see --help)"));
    }

    const bool bar = !words.quiet && isatty(STDERR_FILENO);
    // Returning false asks the build to stop. The stop is tested before drawing, so the bar does
    // not move once a signal has been recorded. The lambda refers to `bar`, a local that outlives
    // the build.
    options.progress = [&](double fraction) {
        if (g_stopSignal)
            return false;
        if (bar) {
            DrawBar(fraction);
            // Set after DrawBar, which ends the line itself at 1.0; until then, a message has to
            // end that line first.
            g_barUnfinished = fraction < 1.0;
        }
        return true;
    };
    options.creatingOutput = [] { g_writingFile = 1; };
    if (!words.quiet)
        options.message = [&](const std::string& text) { std::cerr << kName << ": " << text << '\n'; };

    // Installed after the options are checked, so a signal during parsing, or while the help is
    // printed, has its usual effect.
    HandleStopSignals();
    try {
        (void)makedata::BuildJapanMap(options);
    } catch (const Error& error) {
        if (g_barUnfinished)
            std::cerr << '\n'; // end a bar cut short
        Fail(1, error.what());
        // The message is printed first because EndBySignal does not return. Ending by the signal
        // lets a calling shell see an interrupted program rather than status 1.
        if (g_stopSignal)
            EndBySignal(g_stopSignal);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Run handles usage errors and the build's own Error; anything else, such as std::bad_alloc,
    // ends here with a message and status 1 instead of std::terminate.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    } catch (...) {
        return Fail(1, "unexpected error");
    }
}
