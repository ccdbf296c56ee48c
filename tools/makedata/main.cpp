// orvane-makedata: command line front end of BuildJapanMap.
#include <cpl_progress.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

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
Cells where INPUT has no data (its nodata value) are set to 0 m and their
number is reported as a warning; if no cell has data, nothing is written.
A grid without a coordinate system whose x and y fit longitude (-180..360)
and latitude is taken as WGS 84 longitude/latitude, with a note saying so.
FILE is written to a temporary file in its folder and renamed when complete,
so a failed or interrupted run leaves no partial file. A progress bar is
shown when stderr is a terminal.

Exit status: 0 on success, 1 if the map cannot be made, 2 for bad options.
)";

volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

int Fail(int status, const std::string& message)
{
    std::cerr << kName << ": " << message << '\n';
    return status;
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
        default:
            return Fail(kUsage,
                        std::string("unknown option '") + (optopt ? std::string("-") + char(optopt) : argv[optind - 1])
                            + "' (see --help)");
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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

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
