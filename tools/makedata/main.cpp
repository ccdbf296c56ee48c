// orvane-makedata: command line front end of BuildJapanMap.
#include <cpl_progress.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "error.h"
#include "makedata.h"

namespace {

constexpr const char* kName = "orvane-makedata";

constexpr const char* kHelp = R"(Usage: orvane-makedata [options] INPUT

Builds JapanMap.dat, the 960 x 970 grid of heights and depths of Japan that
Orvane draws, from an elevation model GDAL can read: GeoTIFF, netCDF (ETOPO,
GEBCO, ...), ESRI grids and more, with heights in metres on a geographic or
projected grid. For example:
  orvane-makedata /usr/share/ferret-vis/data/etopo5.cdf

Options:
  -o, --output FILE      file to write (default: JapanMap.dat in the current
                         folder)
      --force            replace FILE if it exists; without it an existing
                         file is never touched
      --band N           band of INPUT to read (default: 1)
      --subdataset NAME  grid to read when INPUT holds several, such as a
                         netCDF variable; GDAL's NETCDF:file.nc:NAME form is
                         accepted as INPUT too
      --resampling METHOD
                         near, bilinear, cubic, cubicspline, lanczos, average,
                         mode, min, max, med, q1 or q3 (default: average when
                         INPUT is finer than a map cell, bilinear otherwise)
  -h, --help             show this help and exit

Each cell gets INPUT's value at the cell (bilinear: at its centre; average:
over its area), rounded to the nearest metre and clamped to -32768..32767.
INPUT must cover the whole map, 121.85 to 149.35 E and 23.58 to 46.05 N;
otherwise nothing is written and the error says how much is missing.
Cells where INPUT has no data (its nodata value, or no number once the band's
scale and offset apply) are set to 0 m and their number is reported as a
warning; if no cell has data, nothing is written.
A grid without a coordinate system whose x and y fit longitude (-180..360)
and latitude is taken as WGS 84 longitude/latitude, with a note saying so.
INPUT must be a regular file, or a folder for formats that are folders:
pipes, devices and sockets are refused.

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

Exit status: 0 on success, 1 if the map cannot be made, 2 for bad options.
)";
static_assert(orvane::makedata::kMaxSourcePixels == 250'000'000, "the help quotes it");

volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

int Fail(int status, const std::string& message)
{
    std::cerr << kName << ": " << message << '\n';
    return status;
}

bool IsPrintableAscii(int c) { return c > ' ' && c < 0x7f; }

// The words for an option getopt_long refused with '?'. optopt then holds 0 for an unknown long
// option, given whole in argv[optind - 1]; the code of a long option given a value it takes none
// of; or the byte of an unknown short option, which may be one byte of a UTF-8 character.
std::string RefusedOption(int code, const option* longOptions, int argc, char** argv)
{
    const std::string last = argv[optind - 1];
    if (code == 0)
        return "unknown option '" + last.substr(0, last.find('=')) + "'";
    // Only --help among the options without a value has a letter too.
    if (code == 'h' || code > 0xff)
        for (const option* o = longOptions; o->name; ++o)
            if (o->val == code)
                return std::string("option '--") + o->name + "' takes no value";
    if (IsPrintableAscii(code))
        return std::string("unknown option '-") + static_cast<char>(code) + "'";
    // getopt has moved on to the next argument only if the byte ended its argument.
    const bool inNext = optind < argc && std::strchr(argv[optind], static_cast<char>(code));
    return "unknown option in '" + (inNext ? std::string(argv[optind]) : last) + "'";
}

int Run(int argc, char** argv)
{
    enum { kForce = 1000, kBand, kSubdataset, kResampling };
    const option longOptions[] = {
        { "output", required_argument, nullptr, 'o' },
        { "force", no_argument, nullptr, kForce },
        { "band", required_argument, nullptr, kBand },
        { "subdataset", required_argument, nullptr, kSubdataset },
        { "resampling", required_argument, nullptr, kResampling },
        { "help", no_argument, nullptr, 'h' },
        { nullptr, 0, nullptr, 0 },
    };
    constexpr int kUsage = 2;
    orvane::makedata::Options options;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":o:h", longOptions, nullptr)) != -1;) {
        switch (c) {
        case 'o': options.output = optarg; break;
        case kForce: options.force = true; break;
        case kSubdataset: options.subdataset = optarg; break;
        case kResampling: options.resampling = optarg; break;
        case kBand: {
            const std::string text = optarg;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), options.band);
            if (ec != std::errc() || end != text.data() + text.size() || options.band < 1)
                return Fail(kUsage, "--band needs a number from 1 up, not '" + text + "'");
            break;
        }
        case 'h': std::cout << kHelp; return 0;
        case ':': return Fail(kUsage, std::string("option '") + argv[optind - 1] + "' needs a value (see --help)");
        default: return Fail(kUsage, RefusedOption(optopt, longOptions, argc, argv) + " (see --help)");
        }
        // An empty value would silently mean the default, or no file at all.
        if (optarg && !*optarg) {
            constexpr std::pair<int, const char*> kNeeds[] = {
                { 'o', "--output needs a file name" },
                { kSubdataset, "--subdataset needs a name" },
                { kResampling, "--resampling needs a method" },
            };
            for (const auto& [code, text] : kNeeds)
                if (code == c)
                    return Fail(kUsage, std::string(text) + " (see --help)");
        }
    }
    if (!options.resampling.empty()
        && std::ranges::find(orvane::makedata::ResamplingMethods(), options.resampling)
            == orvane::makedata::ResamplingMethods().end())
        return Fail(kUsage, "unknown resampling method '" + options.resampling + "' (see --help)");
    if (optind == argc)
        return Fail(kUsage, "no INPUT given (see --help)");
    if (argc - optind > 1)
        return Fail(kUsage, "only one INPUT may be given (see --help)");
    options.input = argv[optind];

    const bool terminal = isatty(STDERR_FILENO);
    bool progressShown = false;
    options.progress = [&](double fraction) {
        if (g_interrupted)
            return false;
        if (terminal) {
            GDALTermProgress(fraction, nullptr, nullptr);
            progressShown = fraction < 1.0;
        }
        return true;
    };
    options.message = [&](const std::string& text) { std::cerr << kName << ": " << text << '\n'; };

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND; // a second Ctrl-C ends the program at once
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        sigaction(signal, &action, nullptr);

    try {
        (void)orvane::makedata::BuildJapanMap(options);
    } catch (const orvane::Error& error) {
        if (progressShown)
            std::cerr << '\n'; // end a bar cut short
        return Fail(1, error.what());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        return Fail(1, e.what());
    } catch (...) {
        return Fail(1, "unexpected error");
    }
}
