#include "render_options.h"

#include "core/atomic_file.h"
#include "image/colour.h"
#include "map/print_palettes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace orvane {
namespace {

// The words as given, turned into settings once CLI11 has read them.
struct Words {
    std::optional<std::string> land, sea;
    std::optional<std::string> japanColour, foreignColour, seaColour, borderColour, coastlineColour;
    std::optional<std::string> countryBorderColour, pdfImage;
    bool countryBorders { false }, noCountryBorders { false };
    // The layers a page draws unless told not to.
    bool noHillshade { false }, noBorders { false }, noCoastline { false };
    std::optional<std::string> landPalette, seaPalette;
    std::optional<std::string> scale, borderWidth;
    // The shading's numbers as given: CLI11 would read "" as 0 and "0x1p-1" as 0.5.
    std::optional<std::string> strength, sunAzimuth, sunAltitude, exaggeration;
    std::optional<std::string> method;
    // The page's, likewise.
    std::optional<std::string> paper, dpi, title, graticuleInterval, scaleBarLatitude, credit;
    std::optional<std::string> query;
    std::optional<std::string> region, width;
    std::optional<std::string> labelRank;
    bool noLabels { false };
    bool landscape { false };
    bool noLegend { false }, noScaleBar { false }, noGraticule { false }, noCredits { false };
};

// The options that mean nothing without --paper.
constexpr const char* kPageOptions[] = {
    "--landscape",          "--dpi",          "--title",        "--no-legend",
    "--no-scale-bar",       "--no-graticule", "--no-credits",   "--graticule-interval",
    "--scale-bar-latitude", "--pdf-image",    "--no-hillshade", "--no-borders",
    "--no-coastline",       "--credit"
};

// The prefecture borders on a page in the print palettes unless --border-colour says otherwise.
constexpr TColor kPageBorderColour = 0x606060;

// The options that colour the land and the sea: with none of them a page is drawn in the print
// palettes, with any of them as the window draws its map.
constexpr const char* kColourOptions[] = { "--land",       "--sea",          "--japan-colour", "--foreign-colour",
                                           "--sea-colour", "--land-palette", "--sea-palette" };

// The option names the shading's numbers go by, which mean nothing without --hillshade.
constexpr const char* kShadingOptions[] = { "--hillshade-strength", "--sun-azimuth", "--sun-altitude",
                                            "--relief-exaggeration", "--hillshade-method" };

PaletteChoice ParsePalette(const std::string& value)
{
    if (value == "0" || value == "1")
        return { value[0] - '0', {} };
    if (value == kAtlasPaletteName)
        return { PaletteChoice::kPrint, {} };
    if (value.empty())
        throw UsageError("a palette is 0, 1, atlas, a PNG file or a colour table");
    return { PaletteChoice::kFile, value };
}

bool SingleColour(const char* option, const std::string& mode)
{
    if (mode != "single" && mode != "gradient")
        throw UsageError(std::string(option) + " is single or gradient, not '" + Shortened(mode) + "'");
    return mode == "single";
}

// A decimal number as written everywhere else in the program: an optional sign, digits with an
// optional point and exponent; no hexadecimal, no blanks.
void ReadNumber(const std::optional<std::string>& text, const char* option, double& value)
{
    if (!text)
        return;
    if (text->empty())
        throw UsageError(std::string(option) + " needs a number, not an empty value");
    const char* first = text->data() + (text->front() == '+' && text->size() > 1 && text->at(1) != '-' ? 1 : 0);
    const char* last = text->data() + text->size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc::invalid_argument || end != last)
        throw UsageError("Could not convert: " + std::string(option) + " = " + Shortened(*text) + " (see --help)");
    if (error == std::errc::result_out_of_range) {
        // Too small is zero; too large is refused by the ranges below.
        const bool tiny = text->find("e-") != std::string::npos || text->find("E-") != std::string::npos;
        value = std::copysign(tiny ? 0.0 : std::numeric_limits<double>::infinity(), *first == '-' ? -1.0 : 1.0);
    }
}

void ReadColour(const std::optional<std::string>& text, TColor& colour)
{
    if (!text)
        return;
    const auto parsed = ParseColour(*text);
    if (!parsed)
        throw UsageError("unknown colour '" + Shortened(*text) + "' (use #RRGGBB or a colour name)");
    colour = *parsed;
}

// Every option, with the British and the American spelling of "colour".
void AddOptions(CLI::App& app, RenderOptions& options, Words& words)
{
    app.set_help_flag("-h,--help");
    app.set_version_flag("--version", RenderVersion());
    app.add_option("-o,--output", options.output);
    app.add_option("--grid", options.grid);
    app.add_option("--land", words.land);
    app.add_option("--sea", words.sea);
    app.add_flag("--borders", options.settings.borders);
    app.add_flag(kPageOptions[11], words.noBorders);
    app.add_option("--japan-colour,--japan-color", words.japanColour);
    app.add_option("--foreign-colour,--foreign-color", words.foreignColour);
    app.add_option("--sea-colour,--sea-color", words.seaColour);
    app.add_option("--border-colour,--border-color", words.borderColour);
    app.add_option("--land-palette", words.landPalette);
    app.add_option("--sea-palette", words.seaPalette);
    app.add_flag("--full-size", options.fullSize);
    app.add_flag("--world-file", options.worldFile);
    app.add_option("--scale", words.scale);
    app.add_option("--border-width", words.borderWidth);
    app.add_flag("--coastline", options.coastline);
    app.add_flag(kPageOptions[12], words.noCoastline);
    app.add_option("--coastline-colour,--coastline-color", words.coastlineColour);
    app.add_flag("--country-borders", words.countryBorders);
    app.add_flag("--no-country-borders", words.noCountryBorders);
    app.add_option("--country-border-colour,--country-border-color", words.countryBorderColour);
    app.add_flag("--hillshade", options.settings.shading.enabled);
    app.add_flag(kPageOptions[10], words.noHillshade);
    app.add_option(kShadingOptions[0], words.strength);
    app.add_option(kShadingOptions[1], words.sunAzimuth);
    app.add_option(kShadingOptions[2], words.sunAltitude);
    app.add_option(kShadingOptions[3], words.exaggeration);
    app.add_option(kShadingOptions[4], words.method);
    app.add_option("--hillshade-layer", options.shadeLayer);
    app.add_option("--query", words.query);
    app.add_option("--region", words.region);
    app.add_option("--width", words.width);
    app.add_option("--paper", words.paper);
    app.add_flag(kPageOptions[0], words.landscape);
    app.add_option(kPageOptions[1], words.dpi);
    app.add_option(kPageOptions[2], words.title);
    app.add_flag(kPageOptions[3], words.noLegend);
    app.add_flag(kPageOptions[4], words.noScaleBar);
    app.add_flag(kPageOptions[5], words.noGraticule);
    app.add_flag(kPageOptions[6], words.noCredits);
    app.add_option(kPageOptions[7], words.graticuleInterval);
    app.add_option(kPageOptions[8], words.scaleBarLatitude);
    app.add_option(kPageOptions[9], words.pdfImage);
    app.add_option(kPageOptions[13], words.credit);
    app.add_flag("--labels", options.labels);
    app.add_flag("--no-labels", words.noLabels);
    app.add_option("--label-rank", words.labelRank);
    app.add_flag("-q,--quiet", options.quiet);
    app.add_flag("-v,--verbose", options.verbose);
    app.allow_extras();
}

// The shading's numbers, each within what makes sense of it.
void CheckShading(const ReliefShading& shading)
{
    const auto within = [](double value, double low, double high, const char* option, const char* range) {
        if (!(value >= low && value <= high))
            throw UsageError(std::string(option) + " is " + range);
    };
    within(shading.strength, 0, 1, "--hillshade-strength", "from 0 to 1");
    within(shading.sunAzimuth, -360, 360, "--sun-azimuth", "in degrees from -360 to 360");
    within(shading.sunAltitude, 1, 90, "--sun-altitude", "in degrees from 1 to 90");
    within(shading.exaggeration, 0, 1000, "--relief-exaggeration", "from 0 to 1000");
}

// --scale K: 1 is --full-size by another name; 2 to 8 draw the map K times larger, from the land
// outlines, shaded on the heights at that scale; the shade layer is drawn at the full size only.
void ApplyScale(const Words& words, RenderOptions& options)
{
    if (words.scale) {
        const std::string& text = *words.scale;
        if (text.size() != 1 || text[0] < '1' || text[0] > '8')
            throw UsageError("--scale is a whole number from 1 to 8, not '" + Shortened(text) + "'");
        options.scale = text[0] - '0';
        if (options.fullSize && options.scale != 1)
            throw UsageError("--full-size is --scale 1: give one or the other");
        options.fullSize = options.fullSize || options.scale == 1;
    }
    if (words.borderWidth) {
        double width = 0;
        ReadNumber(words.borderWidth, "--border-width", width);
        if (!(width > 0 && width <= 64))
            throw UsageError("--border-width is in pixels, more than 0 and at most 64");
        options.borderWidth = width;
        if ((options.scale < 2 && !words.paper && !words.width) || !(options.settings.borders || options.coastline))
            options.warnings.push_back(
                "--border-width has no effect without --borders or --coastline and --scale 2 to 8 or --paper");
    }
    if (options.coastline && options.scale < 2 && !words.paper && !words.width)
        options.warnings.push_back("--coastline has no effect without --scale 2 to 8");
    if (words.countryBorders && words.noCountryBorders)
        throw UsageError("--country-borders and --no-country-borders: give one or the other");
    if (words.countryBorders || words.noCountryBorders)
        options.countryBorders = words.countryBorders;
    if (words.countryBorders && options.scale < 2 && !words.paper && !words.width)
        options.warnings.push_back("--country-borders has no effect without --scale 2 to 8 or --paper");
    if (words.countryBorderColour && !options.countryBorders.value_or(words.paper.has_value()))
        options.warnings.push_back("--country-border-colour has no effect without the borders between countries");
    if (words.coastlineColour && !options.coastline)
        options.warnings.push_back("--coastline-colour has no effect without --coastline");
}

// --paper and what goes on the page. A page is a file whose extension says PDF or PNG; it has
// its own scale and no place on the Earth of its own, so the options of the map's files are
// refused beside it.
void ApplyPage(const CLI::App& app, const Words& words, RenderOptions& options)
{
    if (!words.paper) {
        for (const char* option : kPageOptions)
            if (app.count(option) > 0)
                options.warnings.push_back(std::string(option) + " has no effect without --paper");
        return;
    }
    const auto paper = PaperNamed(*words.paper);
    if (!paper)
        throw UsageError("--paper is A4, A3, A2, A1, A0, B5, B4, B3, B2 or B1, not '" + Shortened(*words.paper) + "'");
    PageOptions page;
    page.paper = *paper;
    page.landscape = words.landscape;
    if (words.dpi) {
        const std::string& text = *words.dpi;
        int dpi = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), dpi);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || dpi < kMinPageDpi
            || dpi > kMaxPageDpi)
            throw UsageError("--dpi is a whole number from 72 to 1200, not '" + Shortened(text) + "'");
        page.dpi = dpi;
        if (dpi > MaxDpiOfPaper(page.paper))
            throw UsageError(std::string("--dpi on ") + PaperName(page.paper) + " is at most "
                             + std::to_string(MaxDpiOfPaper(page.paper)) + ", not " + text);
    }
    if (words.pdfImage) {
        if (*words.pdfImage != "lossless" && *words.pdfImage != "jpeg")
            throw UsageError("--pdf-image is lossless or jpeg, not '" + Shortened(*words.pdfImage) + "'");
        page.pdfImage = *words.pdfImage == "jpeg" ? PdfImage::kJpeg : PdfImage::kLossless;
    }
    if (words.title) {
        // One line: a title's line breaks and tabs are drawn as spaces.
        page.title = *words.title;
        std::ranges::replace_if(
            page.title, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
        if (page.title != *words.title)
            options.warnings.push_back("--title is one line: its line breaks are drawn as spaces");
    }
    page.legend = !words.noLegend;
    page.scaleBar = !words.noScaleBar;
    page.graticule = !words.noGraticule;
    page.credits = !words.noCredits;
    if (words.credit) {
        // One line, as the title is.
        std::string credit = *words.credit;
        std::ranges::replace_if(
            credit, [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
        if (credit != *words.credit)
            options.warnings.push_back("--credit is one line: its line breaks are drawn as spaces");
        page.creditLine = credit;
        if (words.noCredits)
            options.warnings.push_back("--credit has no effect with --no-credits");
    }
    if (words.graticuleInterval) {
        double interval = 0;
        ReadNumber(words.graticuleInterval, kPageOptions[7], interval);
        if (words.region && !(interval >= kFinestGraticuleInterval && interval <= 30))
            throw UsageError("--graticule-interval is in degrees, from 1/3600 (one second) to 30 on a region's page");
        if (!words.region && !(interval >= 0.1 && interval <= 30))
            throw UsageError("--graticule-interval is in degrees, from 0.1 to 30");
        page.graticuleInterval = interval;
        if (words.noGraticule)
            options.warnings.push_back("--graticule-interval has no effect with --no-graticule");
    }
    if (words.scaleBarLatitude) {
        double latitude = 0;
        ReadNumber(words.scaleBarLatitude, kPageOptions[8], latitude);
        if (!(latitude >= -80 && latitude <= 80))
            throw UsageError("--scale-bar-latitude is in degrees north, from -80 to 80");
        page.scaleBarLatitude = latitude;
        if (words.noScaleBar)
            options.warnings.push_back("--scale-bar-latitude has no effect with --no-scale-bar");
    }
    page.labels = !words.noLabels;
    page.labelRank = options.labelRank;
    if (words.scale || options.fullSize)
        throw UsageError("--paper draws the map at the scale the page's dpi needs: leave out --scale and --full-size");
    if (words.width)
        throw UsageError("--paper fits the map to the page: leave out --width");
    if (options.worldFile)
        throw UsageError("--world-file places a map, not a page: leave it out with --paper");
    if (!options.shadeLayer.empty())
        throw UsageError("--hillshade-layer writes a map's layer, not a page's: leave it out with --paper");
    if (app.count("--output") == 0)
        options.output = "UserMap.pdf";
    if (options.output == kStandardOutput)
        throw UsageError("--paper needs a file named .pdf or .png, not standard output");
    if (!PageFormatOfPath(options.output))
        throw UsageError("a page is written as PDF or PNG: name the file .pdf or .png, not '"
                         + Shortened(options.output) + "'");
    options.page = page;
}

// Names: on pages unless --no-labels, on a map at print size with --labels; --label-rank cuts both.
void ApplyLabels(const Words& words, RenderOptions& options)
{
    if (words.labelRank) {
        const std::string& text = *words.labelRank;
        if (text.size() != 1 || text[0] < '1' || text[0] > '5')
            throw UsageError("--label-rank is a whole number from 1 to 5, not '" + Shortened(text) + "'");
        options.labelRank = text[0] - '0';
    }
    if (options.labels && words.noLabels)
        throw UsageError("--labels and --no-labels ask for opposite things: give one of them");
    const bool labelledMap = options.labels && (options.scale >= kMinPrintScale || words.width) && !words.paper;
    if (words.noLabels && !words.paper)
        options.warnings.push_back("--no-labels has no effect without --paper");
    if (options.labels && !labelledMap && !words.paper)
        options.warnings.push_back(
            "--labels has no effect without --scale 2 to 8 or --width (pages have names unless --no-labels)");
    if (words.labelRank && !labelledMap && !(words.paper && !words.noLabels))
        options.warnings.push_back(
            "--label-rank has no effect without names: --paper, or --scale 2 to 8 with --labels");
}

// --query LON,LAT: two decimal numbers, east longitude and north latitude in degrees.
void ApplyQuery(const Words& words, RenderOptions& options)
{
    if (!words.query)
        return;
    const std::string& text = *words.query;
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError("--query is LON,LAT in degrees, such as 138.73,35.36, not '" + Shortened(text) + "'");
    projection::LonLat place;
    ReadNumber(text.substr(0, comma), "--query", place.lon);
    ReadNumber(text.substr(comma + 1), "--query", place.lat);
    if (!(std::abs(place.lon) <= 180 && std::abs(place.lat) <= 90))
        throw UsageError("--query is LON,LAT in degrees: longitude from -180 to 180, latitude from -90 to 90");
    if (words.paper)
        throw UsageError("--query prints what the map holds at a point and writes nothing: leave out --paper");
    options.query = place;
}

// --region W/E/S/N or NAME, and --width PX: a part of the frame alone. A region is drawn on a
// page or as a map of a width, never at the designed sizes or at --scale K, which are the whole
// frame's.
void ApplyRegion(const Words& words, RenderOptions& options)
{
    if (words.width) {
        int width = 0;
        const std::string& text = *words.width;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || width < kMinMapWidth
            || width > kMaxMapWidth)
            throw UsageError("--width is a whole number of pixels from " + std::to_string(kMinMapWidth) + " to "
                             + std::to_string(kMaxMapWidth) + ", not '" + Shortened(text) + "'");
        if (words.scale || options.fullSize)
            throw UsageError("--width sets the map's size: leave out --scale and --full-size");
        options.width = width;
    }
    if (!words.region)
        return;
    try {
        options.region = ParseRegion(*words.region);
    } catch (const RegionError& error) {
        throw UsageError(error.what());
    }
    if (words.scale || options.fullSize)
        throw UsageError("--region draws a part of the map at the size a page or --width asks: leave out --scale and "
                         "--full-size");
    if (words.query)
        throw UsageError("--query tells what the whole map holds at a point: leave out --region");
    if (!words.paper && !words.width)
        throw UsageError("--region draws a page (--paper) or a map --width pixels wide: give one of them");
    if (options.width)
        (void)MapHeightFor(options.region->area, *options.width);
}

// A page shows the relief unless told otherwise: the shading, the prefecture borders, the coast and
// the borders between countries are drawn unless left out (--no-hillshade, --no-borders,
// --no-coastline, --no-country-borders).
void ApplyPageLayers(const Words& words, RenderOptions& options)
{
    const auto oneOrTheOther = [](bool on, bool off, const char* option) {
        if (on && off)
            throw UsageError(std::string(option) + " and --no-" + (option + 2) + ": give one or the other");
    };
    oneOrTheOther(options.settings.shading.enabled, words.noHillshade, "--hillshade");
    oneOrTheOther(options.settings.borders, words.noBorders, "--borders");
    oneOrTheOther(options.coastline, words.noCoastline, "--coastline");
    if (!words.paper)
        return;
    options.settings.shading.enabled = !words.noHillshade;
    options.settings.borders = !words.noBorders;
    options.coastline = !words.noCoastline;
}

// A page without a colour option is drawn in the print palettes, land and sea by height; any
// colour option gives the window's colours, with the options given.
void ApplyPageColours(const CLI::App& app, const Words& words, RenderOptions& options)
{
    if (!words.paper)
        return;
    const bool coloured =
        std::ranges::any_of(kColourOptions, [&app](const char* option) { return app.count(option) > 0; });
    if (!coloured) {
        options.settings.landSingleColour = false;
        options.settings.seaSingleColour = false;
        options.landPalette = { PaletteChoice::kPrint, {} };
        options.seaPalette = { PaletteChoice::kPrint, {} };
        // The window's silver is lost on the palest layers; a grey lighter than the coast's reads
        // on all of them.
        if (!words.borderColour)
            options.settings.borderColour = kPageBorderColour;
        return;
    }
    if (words.landPalette && options.settings.landSingleColour)
        options.warnings.push_back("--land-palette has no effect with single-colour land: add --land gradient");
    if (words.seaPalette && options.settings.seaSingleColour)
        options.warnings.push_back("--sea-palette has no effect with a single-colour sea");
}

void ApplyWords(const CLI::App& app, const Words& words, RenderOptions& options)
{
    ApplyPageLayers(words, options);
    ReliefShading& shading = options.settings.shading;
    ReadNumber(words.strength, kShadingOptions[0], shading.strength);
    ReadNumber(words.sunAzimuth, kShadingOptions[1], shading.sunAzimuth);
    ReadNumber(words.sunAltitude, kShadingOptions[2], shading.sunAltitude);
    ReadNumber(words.exaggeration, kShadingOptions[3], shading.exaggeration);
    if (words.method) {
        const auto method = HillshadeMethodNamed(*words.method);
        if (!method)
            throw UsageError("--hillshade-method is standard, multidirectional, combined or igor, not '"
                             + Shortened(*words.method) + "'");
        shading.method = *method;
    }
    CheckShading(shading);
    if (app.count("--hillshade-layer") > 0) {
        RequireNonEmpty(options.shadeLayer, "--hillshade-layer needs a file name");
        if (options.shadeLayer == kStandardOutput)
            throw UsageError("--hillshade-layer needs a file, not standard output");
        if (options.shadeLayer == options.output)
            throw UsageError("--hillshade-layer and --output name the same file");
    }
    // The layer takes the sun and the method, not the strength, which is the map's.
    const bool layer = !options.shadeLayer.empty();
    if (!shading.enabled)
        for (const char* option : kShadingOptions)
            if (app.count(option) > 0 && (!layer || option == kShadingOptions[0]))
                options.warnings.push_back(std::string(option) + " has no effect without --hillshade");
    RequireNonEmpty(options.output, "--output needs a file name");
    if (options.worldFile && options.output == kStandardOutput)
        throw UsageError("--world-file needs a file to go beside, not standard output");
    if (app.count("--grid") > 0)
        RequireNonEmpty(options.grid, "--grid needs a file name");
    options.settings.landSingleColour = SingleColour("--land", words.land.value_or("single"));
    options.settings.seaSingleColour = SingleColour("--sea", words.sea.value_or("gradient"));
    ReadColour(words.japanColour, options.settings.japanColour);
    ReadColour(words.foreignColour, options.settings.foreignColour);
    ReadColour(words.seaColour, options.settings.seaColour);
    ReadColour(words.borderColour, options.settings.borderColour);
    ReadColour(words.coastlineColour, options.coastlineColour);
    ReadColour(words.countryBorderColour, options.countryBorderColour);
    if (words.landPalette)
        options.landPalette = ParsePalette(*words.landPalette);
    if (words.seaPalette)
        options.seaPalette = ParsePalette(*words.seaPalette);
    ApplyPageColours(app, words, options);
    ApplyScale(words, options);
    ApplyRegion(words, options);
    ApplyLabels(words, options);
    ApplyPage(app, words, options);
    ApplyQuery(words, options);
    options.titleGiven = words.title.has_value();
    if (options.page && options.region) {
        options.page->region = options.region->area;
        if (!words.title && options.region->named)
            options.page->title = options.region->name + "の地形";
    }
}

} // namespace

int MapHeightFor(const FrameRect& area, int width)
{
    const double height = std::round(width * area.Height() / area.Width());
    if (!(height >= 1 && height <= kMaxMapWidth))
        throw UsageError("a map " + std::to_string(width) + " pixels wide of this region would be "
                         + std::to_string(static_cast<long long>(height)) + " high: a map is at most "
                         + std::to_string(kMaxMapWidth) + " pixels each way");
    return static_cast<int>(height);
}

RenderOptions ParseRenderOptions(std::span<const std::string_view> args)
{
    RenderOptions options;
    Words words;
    CLI::App app { "", "orvane-render" };
    AddOptions(app, options, words);
    options.request = ParseCommandLine(app, args);
    if (options.request == CommandLineRequest::kRun)
        ApplyWords(app, words, options);
    return options;
}

std::vector<std::vector<std::string>> RenderOptionNames()
{
    RenderOptions options;
    Words words;
    CLI::App app { "", "orvane-render" };
    AddOptions(app, options, words);
    std::vector<std::vector<std::string>> names;
    for (const CLI::Option* option : app.get_options()) {
        std::vector<std::string> spellings;
        for (const std::string& name : option->get_lnames())
            spellings.push_back("--" + name);
        for (const std::string& name : option->get_snames())
            spellings.push_back("-" + name);
        names.push_back(std::move(spellings));
    }
    return names;
}

std::string RenderVersion() { return "orvane-render " ORVANE_VERSION; }

std::string RenderUsage()
{
    return R"(Usage: orvane-render [OPTIONS]
Draws the relief map of Japan as the Orvane window does and saves it as a PNG file.
Options take their value as "--option value" or "--option=value".

  -o, --output FILE        where to write the map (default: UserMap.png in the current folder);
                           an existing file is replaced only once the new one is complete;
                           "-" writes the PNG to standard output
      --grid FILE          elevation grid, 960 x 970 little-endian int16 (default: JapanMap.dat
                           beside this program, else in ~/.local/share/orvane, else in
                           /usr/local/share/orvane or /usr/share/orvane; without one the map is flat);
                           a grid of 960K x 970K cells (orvane-makedata --scale K), or a region
                           grid (orvane-makedata --region), drawn over the JapanMap.dat found
      --land single|gradient
                           land in two single colours by the land mask, or by height from the
                           land palette (default: single; see --paper)
      --sea single|gradient
                           sea in one colour, or by depth from the sea palette (default: gradient)
      --borders            dot the prefecture borders (default: off; on for --paper)
      --no-borders         leave the prefecture borders out of a page
      --japan-colour C     colour of Japan's land (default: #606060)
      --foreign-colour C   colour of foreign land (default: silver)
      --sea-colour C       single sea colour (default: silver)
      --border-colour C    colour of the borders (default: silver; #606060 on a page in the
                           atlas palettes)
      --land-palette P     land palette: 0 or 1 for a built-in one, atlas for the print palette
                           (layer tints from 0, 200, 500, 1000, 2000 and 3000 m, drawn by their own
                           heights at --scale 2 to 8 and on pages), a 256 x 12 PNG file, or a
                           colour table: a GMT .cpt or a gdaldem color-relief file (default: 0)
      --sea-palette P      sea palette, likewise; atlas has layers from 0, 200, 1000, 2000, 4000,
                           6000 and 8000 m, the trenches deep blue (default: 0)
      --full-size          write the 960 x 970 full-size map instead of the 480 x 485 reduction
                           (default: off)
      --scale K            write the map K times the full size, 960K x 970K pixels of the same
                           area, for print: K = 1 is --full-size; from 2 to 8 land and sea follow
                           the coastlines within each pixel and the borders are smooth lines
                           (default: off)
      --border-width W     the width in pixels of the borders and the coastline at --scale 2 to 8
                           (default: K / 2)
      --coastline          at --scale 2 to 8, outline the land, under the borders (default: off;
                           on for --paper)
      --no-coastline       leave the coastline out of a page
      --coastline-colour C colour of the coastline (default: #404040)
      --country-borders    at --scale 2 to 8, draw the borders between countries, over the
                           coastline (default: on for --paper, off otherwise)
      --no-country-borders leave them out of a page
      --country-border-colour C
                           colour of the borders between countries (default: #8C2A6E)
      --world-file         also write NAME.pgw and NAME.png.aux.xml beside NAME.png, which place the
                           map in spherical Mercator (EPSG:3857) for GIS tools (default: off)
      --hillshade          shade the relief, land and sea floor, by the slope under a low sun
                           (default: off; on for --paper)
      --no-hillshade       leave a page unshaded
      --hillshade-strength S
                           how strongly, from 0 (not at all) to 1 (default: 0.6)
      --sun-azimuth A      where the light comes from, in degrees clockwise from north (default: 315)
      --sun-altitude H     how high the sun stands, in degrees from 1 to 90 (default: 45)
      --relief-exaggeration E
                           heights multiplied by E for the slopes (default: 5)
      --hillshade-method M gdaldem hillshade's formula: standard, multidirectional (four suns,
                           the azimuth unused), combined or igor (these two only darken)
                           (default: standard)
                           (these five are checked without --hillshade too, and warned of, as
                           they change nothing then, but for the sun, the exaggeration and the
                           method with --hillshade-layer)
      --hillshade-layer FILE
                           also write the shade alone as an 8-bit grey PNG file of the map's
                           size, with gdaldem hillshade's values (1 to 255; the strength does not
                           enter), and its world files with --world-file (default: none)
      --paper A4|A3|A2|A1|A0|B5|B4|B3|B2|B1
                           write a page to print instead of the map alone: the title, the
                           framed map with its graticule, a legend, a scale bar and the credits,
                           as a PDF (text as text, the map as an image at the page's dpi) or a
                           PNG file of the page's pixels, by the output's extension (default
                           output: UserMap.pdf); B sizes are JIS B. Every map option applies,
                           --border-width and --coastline too. Unless told otherwise a page
                           shows the relief: land and sea by height in the atlas palettes, shaded,
                           with the prefecture borders, the coast and the borders between
                           countries; any of --land, --sea, --land-palette, --sea-palette,
                           --japan-colour, --foreign-colour and --sea-colour gives the window's
                           colours instead, as those options change them
      --landscape          the page turned a quarter (default: portrait)
      --dpi N              the page's resolution, from 72 to 1200, up to 300 on A1, A0, B3, B2
                           and B1 (default: 300)
      --pdf-image lossless|jpeg
                           how a PDF page keeps its map: losslessly, or as a smaller JPEG
                           (default: lossless)
      --title TEXT         the page's title (default: 日本の地形); one too long for its line is
                           set smaller, then on two lines; one too long for those is refused
      --no-legend          leave the legend out of the page
      --no-scale-bar       leave the scale bar out of the page
      --no-graticule       leave the meridians, the parallels and their labels out of the page
      --no-credits         leave the credits out of the page
      --credit TEXT        the credits' line as given, in place of the sources it names (where
                           the heights come from: the source orvane-makedata recorded beside the
                           grid, else its file's name; Natural Earth; GSHHG for the lakes)
      --graticule-interval DEG
                           degrees between the meridians and between the parallels (default:
                           1, 2 or 5, as the page's size suits; on a region's page also 30, 20,
                           15, 10, 5, 2 or 1 minutes or 30 to 10 seconds, labelled in degrees
                           and minutes)
      --scale-bar-latitude DEG
                           where the scale bar's length holds, since on this map the scale
                           grows northward (default: 35.6, the map's centre, or the region's)
      --region W/E/S/N|NAME
                           draw a part of the map alone, on a page (--paper) or as a map --width
                           pixels wide: a box of degrees east and north in GMT's order, west, east,
                           south, north (138/140.5/35/36:30, minutes after a colon), or a
                           prefecture (長野県 or 長野) or one of the eight regions (北海道, 東北,
                           関東, 中部, 近畿, 中国, 四国, 九州・沖縄) by name, taken as the bounding
                           box of its land with a margin. The part is the same place as in the
                           whole map, in its projection, only larger; a page widens it to its
                           room. It must lie inside the frame, 121.85 to 149.35 E and 23.58 to
                           46.05 N, and span at least 2 km each way. A region grid (--grid) gives
                           its own region when none is asked for (default: the whole map)
      --width PX           write a map PX pixels wide (16 to 20000) of the region, or of the whole
                           frame, its height from the shape, drawn as the maps at print size are
                           (default: off)
      --no-labels          leave the names out of the page: by default it names the seas,
                           islands, prefectures, prefectural offices, cities and peaks for which
                           its size has room, without overlaps
      --labels             with --scale 2 to 8 or --width, draw the same names on the map, placed
                           for its size (default: off)
      --label-rank N       name places of rank 1 to N only, 1 the best known (seas, main islands,
                           富士山, 東京), 5 the least (default: as the map's size suits, 2 on an
                           A4 page of all Japan)
      --query LON,LAT      print what the map holds at a longitude and latitude (degrees east and
                           north, as 138.73,35.36), as the window's band shows it under the
                           pointer: the grid cell, its centre, the height and whether the land
                           mask makes it sea, Japan or foreign land, and the prefecture there
                           on Japanese land; then exit without writing
  -q, --quiet              no notes or warnings on stderr, only errors (default: off)
  -v, --verbose            notes of what was done on stderr, such as how many names found no
                           room (default: off)
  -h, --help               show this help and exit
      --version            show the version and exit

A colour C is #RRGGBB or one of the standard colours, by its English or Japanese name:
black 黒色, maroon 栗色, green 緑色, olive オリーブ, navy ネイビー, purple 紫色, teal ティール,
gray 灰色, silver 銀色, red 赤色, lime ライム, yellow 黄色, blue 青色, fuchsia 赤紫色, aqua アクア,
white 白色, moneygreen マネー グリーン, skyblue スカイ ブルー, cream クリーム, mediumgray ミディアム グレー.

Exit status: 0 when the map or the page was written, 1 when an input could not be read or the
output could not be written (nothing is left behind), 2 for a bad command line.
)";
}

} // namespace orvane
