#include "makedata.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "grid/projection.h"
#include "text/ascii.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <regex>

namespace orvane::makedata {
namespace {

namespace fs = std::filesystem;
using namespace projection;

constexpr double kNoData = -3.0e38; // marks cells the warp left without a value

// Memory for GDAL's block cache and for the warp's buffers. GDAL's own default cache is 5% of the
// machine's memory, which a large input fills up; these two and the map's own grids keep a run
// near 200 MB whatever the input.
constexpr GIntBig kBlockCacheBytes = GIntBig { 64 } << 20;
constexpr double kWarpMemoryBytes = 64.0 * (1 << 20);

// Averaging 4 x 4 pixels or more gives a cell's mean about as well as averaging hundreds, so an
// overview that still has that many is read instead of the full resolution.
constexpr double kOverviewPixelsPerCell = 4.0;

struct LonLatBox {
    double west, south, east, north;
};

// Outer edges of the map's cells.
LonLatBox MapArea()
{
    return { LonLatAt(0, 0).lon, LonLatAt(0, kGridHeight).lat, LonLatAt(kGridWidth, 0).lon, LonLatAt(0, 0).lat };
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    std::string text(static_cast<std::size_t>(std::max(0, length)), '\0');
    va_end(args);
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// GDAL's last error message on one line, without the source file and line GDAL puts in front of
// a failed allocation ("./alg/gdalwarpoperation.cpp, 1847: cannot allocate ..."), at the start
// or after the "...: " of a message that wraps it; or the fallback when it has none.
std::string GdalMessage(const std::string& fallback)
{
    static const std::regex kSourceLocation(R"((^|: )(\S+\.(c|cc|cpp|cxx|h|hpp)|\(unknown file\)), \d+: )");
    std::string text = std::regex_replace(CPLGetLastErrorMsg(), kSourceLocation, "$1");
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? fallback : text;
}

// Whether GDAL's last failure was a failed allocation, which other failures may wrap ("GetBlockRef
// failed at ...: ... cannot allocate 131072 bytes").
bool GdalRanOutOfMemory()
{
    return CPLGetLastErrorNo() == CPLE_OutOfMemory
        || std::string_view(CPLGetLastErrorMsg()).find("cannot allocate") != std::string_view::npos;
}

// GDAL for the length of a run: quiet, its messages being picked up with CPLGetLastErrorMsg and
// reported as our own, and with a block cache of kBlockCacheBytes, restored afterwards.
class GdalSession {
public:
    GdalSession()
    {
        GDALAllRegister();
        m_cacheBefore = GDALGetCacheMax64();
        GDALSetCacheMax64(kBlockCacheBytes);
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~GdalSession()
    {
        CPLPopErrorHandler();
        GDALSetCacheMax64(m_cacheBefore);
    }
    GdalSession(const GdalSession&) = delete;
    GdalSession& operator=(const GdalSession&) = delete;

private:
    GIntBig m_cacheBefore = 0;
};

struct DatasetCloser {
    void operator()(void* ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct TransformerDestroyer {
    void operator()(void* t) const { GDALDestroyGenImgProjTransformer(t); }
};
using Transformer = std::unique_ptr<void, TransformerDestroyer>;

struct SrsReleaser {
    void operator()(OGRSpatialReferenceH srs) const { OSRRelease(srs); }
};
using Srs = std::unique_ptr<std::remove_pointer_t<OGRSpatialReferenceH>, SrsReleaser>;

struct XmlDestroyer {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using Xml = std::unique_ptr<CPLXMLNode, XmlDestroyer>;

struct WarpOptionsDestroyer {
    void operator()(GDALWarpOptions* options) const { GDALDestroyWarpOptions(options); }
};
using WarpOptions = std::unique_ptr<GDALWarpOptions, WarpOptionsDestroyer>;

Srs LonLatSrs()
{
    Srs srs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(srs.get(), "EPSG:4326");
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

Srs MapSrs()
{
    Srs srs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(srs.get(), kMapCrs);
    return srs;
}

struct Method {
    const char* name;
    GDALResampleAlg alg;
};
constexpr Method kMethods[] = {
    { "near", GRA_NearestNeighbour },
    { "bilinear", GRA_Bilinear },
    { "cubic", GRA_Cubic },
    { "cubicspline", GRA_CubicSpline },
    { "lanczos", GRA_Lanczos },
    { "average", GRA_Average },
    { "mode", GRA_Mode },
    { "min", GRA_Min },
    { "max", GRA_Max },
    { "med", GRA_Med },
    { "q1", GRA_Q1 },
    { "q3", GRA_Q3 },
};

std::optional<GDALResampleAlg> FindMethod(const std::string& name)
{
    for (const Method& m : kMethods)
        if (name == m.name)
            return m.alg;
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

// The full GDAL names of the grids a dataset holds (e.g. NETCDF:"file.nc":elevation), and the
// short names users give (elevation).
struct Subdatasets {
    std::vector<std::string> names;
    std::vector<std::string> shortNames;
};

Subdatasets SubdatasetsOf(GDALDatasetH ds)
{
    Subdatasets found;
    char** metadata = GDALGetMetadata(ds, "SUBDATASETS");
    for (int i = 1;; ++i) {
        const char* name = CSLFetchNameValue(metadata, Format("SUBDATASET_%d_NAME", i).c_str());
        if (!name)
            break;
        const std::string full(name);
        found.names.push_back(full);
        found.shortNames.push_back(full.substr(full.find_last_of(':') + 1));
    }
    return found;
}

// The subdataset to open instead of the input itself, or an empty string for the input.
std::string ChosenSubdataset(GDALDatasetH ds, const Options& options)
{
    const Subdatasets found = SubdatasetsOf(ds);
    if (!options.subdataset.empty()) {
        std::string chosen;
        for (std::size_t i = 0; i < found.names.size(); ++i)
            if (options.subdataset == found.names[i] || options.subdataset == found.shortNames[i])
                chosen = found.names[i];
        if (chosen.empty())
            throw Error(
                Quoted(options.input) + " has no subdataset " + Quoted(options.subdataset)
                + (found.names.empty() ? " (it holds a single grid)" : " (it has: " + Joined(found.shortNames) + ")"));
        return chosen;
    }
    if (GDALGetRasterCount(ds) > 0)
        return {};
    if (found.names.empty())
        throw Error(Quoted(options.input) + " holds no raster band");
    if (found.names.size() > 1)
        throw Error(Quoted(options.input) + " holds several grids; choose one with --subdataset ("
                    + Joined(found.shortNames) + ")");
    return found.names.front();
}

// GDAL would open a pipe or a device like a file and wait on it for ever, or read it to no end.
// Folders stay allowed, as some formats are folders; names that are no path on disk (GDAL's
// /vsi... paths, NETCDF:file:variable) go to GDAL as they are.
void CheckInputFile(const Options& options)
{
    struct stat info {};
    if (::stat(options.input.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        throw Error(Quoted(options.input) + " is not a regular file");
}

// Opens the input, or the one grid of it that options.subdataset names.
Dataset OpenInput(const Options& options)
{
    CheckInputFile(options);
    Dataset ds(GDALOpenEx(options.input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds)
        throw Error("cannot open " + Quoted(options.input) + ": " + GdalMessage("not a raster GDAL can read"));
    const std::string chosen = ChosenSubdataset(ds.get(), options);
    if (chosen.empty())
        return ds;
    ds.reset(GDALOpenEx(chosen.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds)
        throw Error("cannot open " + Quoted(chosen) + ": " + GdalMessage("unreadable"));
    return ds;
}

GDALRasterBandH BandOf(GDALDatasetH src, const Options& options)
{
    const int bands = GDALGetRasterCount(src);
    if (options.band > bands)
        throw Error(Format("%s has %d band%s; there is no band %d", Quoted(options.input).c_str(), bands,
                           bands == 1 ? "" : "s", options.band));
    return GDALGetRasterBand(src, options.band);
}

struct Extent {
    double xmin, xmax, ymin, ymax;
};

// Extent of the input grid in its own coordinates.
Extent ExtentOf(GDALDatasetH ds, const std::array<double, 6>& g)
{
    const double w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    const double xs[] = { g[0], g[0] + w * g[1], g[0] + h * g[2], g[0] + w * g[1] + h * g[2] };
    const double ys[] = { g[3], g[3] + w * g[4], g[3] + h * g[5], g[3] + w * g[4] + h * g[5] };
    const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
    return { *x0, *x1, *y0, *y1 };
}

struct Georeference {
    std::array<double, 6> gt {};
    Srs srs;            // the input's own coordinate system, null when it has none
    bool assumedLonLat; // no coordinate system: taken as WGS 84 longitude/latitude
};

Georeference GeoreferenceOf(GDALDatasetH ds, const Options& options)
{
    Georeference geo { {}, nullptr, false };
    if (GDALGetGeoTransform(ds, geo.gt.data()) != CE_None)
        throw Error(Quoted(options.input) + " has no georeferencing (no geotransform"
                    + (GDALGetGCPCount(ds) > 0 ? ", only ground control points)" : ")"));
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
        geo.srs.reset(OSRClone(srs));
        return geo;
    }

    // No coordinate system: accept x and y as longitude and latitude when they fall in -180..360
    // and -90..90, allowing half a pixel or so over.
    const Extent e = ExtentOf(ds, geo.gt);
    const auto& g = geo.gt;
    const double slack = std::max(std::hypot(g[1], g[4]), std::hypot(g[2], g[5]));
    if (e.xmin < -180 - slack || e.xmax > 360 + slack || e.ymin < -90 - slack || e.ymax > 90 + slack)
        throw Error(Format("%s has no coordinate system and its grid (x %g to %g, y %g to %g) is not in degrees",
                           Quoted(options.input).c_str(), e.xmin, e.xmax, e.ymin, e.ymax));
    geo.assumedLonLat = true;
    if (options.message)
        options.message(Format("%s has no coordinate system; taking it as WGS 84 longitude/latitude "
                               "(%.2f to %.2f E, %.2f to %.2f N)",
                               Quoted(options.input).c_str(), e.xmin, e.xmax, e.ymin, e.ymax));
    return geo;
}

// Longitude/latitude box of the input, for telling the user what it covers.
LonLatBox InputArea(GDALDatasetH ds, const Georeference& geo)
{
    const Extent e = ExtentOf(ds, geo.gt);
    if (geo.assumedLonLat || OSRIsGeographic(geo.srs.get()))
        return { e.xmin, e.ymin, e.xmax, e.ymax };

    LonLatBox box { NAN, NAN, NAN, NAN };
    Srs lonLat = LonLatSrs();
    if (OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(geo.srs.get(), lonLat.get())) {
        if (!OCTTransformBounds(ct, e.xmin, e.ymin, e.xmax, e.ymax, &box.west, &box.south, &box.east, &box.north, 21))
            box = { NAN, NAN, NAN, NAN };
        OCTDestroyCoordinateTransformation(ct);
    }
    return box;
}

// How much of the map a partial input leaves uncovered, side by side ("" when nothing is).
std::string Shortfall(const LonLatBox& map, const LonLatBox& in)
{
    std::string shortfall;
    const auto side = [&](const char* name, double missing, double size) {
        missing = std::clamp(missing, 0.0, size);
        if (missing > 0)
            shortfall += Format("%s%.2f deg in the %s", shortfall.empty() ? "" : ", ", missing, name);
    };
    const double width = map.east - map.west, height = map.north - map.south;
    side("west", in.west - map.west, width);
    side("east", map.east - in.east, width);
    side("south", in.south - map.south, height);
    side("north", map.north - in.north, height);
    return shortfall;
}

// Counts the cells whose centre falls outside the input grid; any such cell fails the run, with
// a message saying how much of the map is missing.
void CheckCoverage(GDALDatasetH src, void* transformer, const Georeference& geo, const Options& options)
{
    const double w = GDALGetRasterXSize(src), h = GDALGetRasterYSize(src);
    std::size_t outside = 0;
    std::vector<double> xs(kGridWidth), ys(kGridWidth), zs(kGridWidth);
    std::vector<int> ok(kGridWidth);
    for (int y = 0; y < kGridHeight; ++y) {
        for (int x = 0; x < kGridWidth; ++x)
            xs[x] = x + 0.5, ys[x] = y + 0.5, zs[x] = 0;
        GDALGenImgProjTransform(transformer, TRUE, kGridWidth, xs.data(), ys.data(), zs.data(), ok.data());
        for (int x = 0; x < kGridWidth; ++x)
            if (!ok[x] || !(xs[x] >= 0 && xs[x] <= w && ys[x] >= 0 && ys[x] <= h))
                ++outside;
    }
    if (outside == 0)
        return;

    const LonLatBox map = MapArea(), in = InputArea(src, geo);
    const std::string shortfall = Shortfall(map, in);
    const std::string extent = std::isnan(in.west)
        ? std::string()
        : Format("; it spans %.2f to %.2f E, %.2f to %.2f N", in.west, in.east, in.south, in.north);
    throw Error(Format("%s does not cover the map: %zu of %zu cells (%.1f%%) fall outside it%s; "
                       "the map needs %.2f to %.2f E, %.2f to %.2f N%s",
                       Quoted(options.input).c_str(), outside, kGridCells, 100.0 * outside / kGridCells, extent.c_str(),
                       map.west, map.east, map.south, map.north,
                       shortfall.empty() ? "" : (" (missing " + shortfall + ")").c_str()));
}

// Averaging when a map cell spans more than one input pixel each way (at the map's centre),
// bilinear otherwise.
const char* AutomaticMethod(void* transformer)
{
    double xs[] = { kCentreX + 0.5, kCentreX + 1.5, kCentreX + 0.5 };
    double ys[] = { kCentreY + 0.5, kCentreY + 0.5, kCentreY + 1.5 };
    double zs[3] = {};
    int ok[3] = {};
    GDALGenImgProjTransform(transformer, TRUE, 3, xs, ys, zs, ok);
    const double across = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
    const double down = std::hypot(xs[2] - xs[0], ys[2] - ys[0]);
    return across > 1.0 && down > 1.0 ? "average" : "bilinear";
}

// Input pixels across and down a map cell, the least of a few cells spread over the map.
struct CellSpan {
    double columns, rows;
};

CellSpan PixelsPerCell(void* transformer)
{
    constexpr Cell kSamples[] = { { 0, 0 },
                                  { kGridWidth - 1, 0 },
                                  { 0, kGridHeight - 1 },
                                  { kGridWidth - 1, kGridHeight - 1 },
                                  { kGridWidth / 2, kGridHeight / 2 } };
    CellSpan least { std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity() };
    for (const Cell& c : kSamples) {
        double xs[] = { c.x + 0.0, c.x + 1.0, c.x + 0.0, c.x + 1.0 };
        double ys[] = { c.y + 0.0, c.y + 0.0, c.y + 1.0, c.y + 1.0 };
        double zs[4] = {};
        int ok[4] = {};
        GDALGenImgProjTransform(transformer, TRUE, 4, xs, ys, zs, ok);
        if (!std::all_of(std::begin(ok), std::end(ok), [](int v) { return v; }))
            continue;
        const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
        const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
        least = { std::min(least.columns, *x1 - *x0), std::min(least.rows, *y1 - *y0) };
    }
    return least;
}

// The coarsest overview of the band that still has kOverviewPixelsPerCell pixels across and down
// every cell, or -1 to read the full resolution.
int ChooseOverview(GDALDatasetH src, GDALRasterBandH band, void* transformer)
{
    const CellSpan span = PixelsPerCell(transformer);
    const double width = GDALGetRasterXSize(src), height = GDALGetRasterYSize(src);
    int chosen = -1;
    double chosenPixels = width * height;
    for (int i = 0; i < GDALGetOverviewCount(band); ++i) {
        GDALRasterBandH overview = GDALGetOverview(band, i);
        if (!overview)
            continue;
        const double w = GDALGetRasterBandXSize(overview), h = GDALGetRasterBandYSize(overview);
        if (span.columns * w / width >= kOverviewPixelsPerCell && span.rows * h / height >= kOverviewPixelsPerCell
            && w * h < chosenPixels)
            chosen = i, chosenPixels = w * h;
    }
    return chosen;
}

// Overview `level` of the input as a dataset of its own, georeferenced at its resolution.
Dataset OpenOverview(GDALDatasetH src, int level, const Options& options)
{
    const std::string option = Format("OVERVIEW_LEVEL=%d", level);
    const char* const openOptions[] = { option.c_str(), nullptr };
    Dataset ds(GDALOpenEx(GDALGetDescription(src), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, openOptions, nullptr));
    if (!ds)
        throw Error(Format("cannot open overview %d of %s: %s", level + 1, Quoted(options.input).c_str(),
                           GdalMessage("unreadable").c_str()));
    return ds;
}

// How many sources band `band` of a VRT combines for each of its pixels: all of them for a
// derived band (a pixel function), which reads every source over the whole window it is asked
// for; one for any other band, whose sources lie side by side.
int SourcesPerPixel(GDALDatasetH src, int band)
{
    GDALDriverH driver = GDALGetDatasetDriver(src);
    if (!driver || std::strcmp(GDALGetDriverShortName(driver), "VRT") != 0)
        return 1;
    char** xmlText = GDALGetMetadata(src, "xml:VRT");
    const Xml xml(xmlText && xmlText[0] ? CPLParseXMLString(xmlText[0]) : nullptr);
    const CPLXMLNode* root = xml ? CPLGetXMLNode(xml.get(), "=VRTDataset") : nullptr;
    int bandsSeen = 0;
    for (const CPLXMLNode* node = root ? root->psChild : nullptr; node; node = node->psNext) {
        if (node->eType != CXT_Element || std::strcmp(node->pszValue, "VRTRasterBand") != 0)
            continue;
        ++bandsSeen;
        const int number = std::atoi(CPLGetXMLValue(node, "band", std::to_string(bandsSeen).c_str()));
        if (number != band)
            continue;
        if (std::strcmp(CPLGetXMLValue(node, "subClass", ""), "VRTDerivedRasterBand") != 0)
            return 1;
        int sources = 0;
        for (const CPLXMLNode* child = node->psChild; child; child = child->psNext)
            sources += child->eType == CXT_Element && std::string_view(child->pszValue).ends_with("Source");
        return std::max(1, sources);
    }
    return 1;
}

// What the warp will read: the window of the input under the map, from each of the sources
// combined for a pixel.
struct ReadSize {
    double columns = 0, rows = 0;
    int sources = 1;
    [[nodiscard]] double Window() const { return columns * rows; }
    [[nodiscard]] double Total() const { return Window() * sources; }
};

// 0, step, 2 step, ..., size: the cell edges sampled along one side of the map.
std::vector<double> Lattice(int size, int step)
{
    std::vector<double> edges;
    for (int i = 0; i < size; i += step)
        edges.push_back(i);
    edges.push_back(size);
    return edges;
}

// The window is found from cell corners on a lattice over the map, its edges included.
ReadSize EstimateRead(GDALDatasetH pixels, void* transformer, int sources)
{
    constexpr int kStep = 10;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double x0 = kInfinity, y0 = kInfinity, x1 = -kInfinity, y1 = -kInfinity;
    const std::vector<double> columns = Lattice(kGridWidth, kStep);
    for (const double row : Lattice(kGridHeight, kStep)) {
        std::vector<double> xs = columns, ys(columns.size(), row), zs(columns.size(), 0.0);
        std::vector<int> ok(columns.size(), 0);
        GDALGenImgProjTransform(transformer, TRUE, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(),
                                ok.data());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!ok[i])
                continue;
            x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]);
            y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
        }
    }
    const auto span = [](double from, double to, double size) {
        return from < to ? std::clamp(to, 0.0, size) - std::clamp(from, 0.0, size) : 0.0;
    };
    return { span(x0, x1, GDALGetRasterXSize(pixels)), span(y0, y1, GDALGetRasterYSize(pixels)), sources };
}

std::string Millions(double pixels)
{
    const double millions = pixels / 1e6;
    return Format(millions < 10 ? "%.1f" : "%.0f", millions);
}

// What the warp reads, for messages: "about 2119 million of its pixels lie under the map
// (47145 x 44942)", with the sources when a VRT combines several.
std::string Describe(const ReadSize& read)
{
    std::string text = Format("about %s million of its pixels lie under the map (%.0f x %.0f)",
                              Millions(read.Window()).c_str(), read.columns, read.rows);
    if (read.sources > 1)
        text += Format(", in each of the %d sources its band combines, %s million in all", read.sources,
                       Millions(read.Total()).c_str());
    return text;
}

std::string ShrinkAdvice(const ReadSize& read)
{
    return read.sources > 1 ? "write it out once with gdal_translate, or make a coarser copy with gdalwarp -tr"
                            : "make overviews with gdaladdo, or a coarser copy with gdalwarp -tr";
}

// Refuses, before any reading, what would take minutes or gigabytes. "mode" counts the values of
// each cell and takes several times as long a pixel as the other methods, so it gets half as many.
void CheckReadSize(const ReadSize& read, const std::string& method, const Options& options)
{
    const bool mode = method == "mode";
    const double limit = static_cast<double>(kMaxSourcePixels) / (mode ? 2 : 1);
    if (read.Total() <= limit)
        return;
    throw Error(Quoted(options.input) + " is too large: " + Describe(read) + "; this tool reads at most "
                + Millions(limit) + " million" + (mode ? " with --resampling mode" : "") + "; " + ShrinkAdvice(read));
}

// Checks, for a few cells, that the centre of pixel (x, y) of the warped grid lies in cell
// (x, y) by the map's own formulas, and at its centre.
void CheckCellMapping()
{
    Srs mapSrs = MapSrs();
    OSRSetAxisMappingStrategy(mapSrs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    Srs lonLat = LonLatSrs();
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(mapSrs.get(), lonLat.get());
    if (!ct)
        throw Error("cannot set up the map projection: " + GdalMessage("PROJ failed"));

    const auto gt = MercatorGeoTransform();
    constexpr Cell kCells[] = {
        { 0, 0 },     { kGridWidth - 1, 0 }, { 0, kGridHeight - 1 }, { kGridWidth - 1, kGridHeight - 1 }, { 480, 485 },
        { 589, 495 }, { 773, 380 }
    };
    std::optional<Error> error;
    for (const Cell& c : kCells) {
        double x = gt[0] + (c.x + 0.5) * gt[1], y = gt[3] + (c.y + 0.5) * gt[5];
        const bool ok = OCTTransform(ct, 1, &x, &y, nullptr);
        const CellPoint p = CellPointOf(x, y);
        if (!ok || !(CellOf(x, y) == c) || std::abs(p.x - (c.x + 0.5)) > 1e-4 || std::abs(p.y - (c.y + 0.5)) > 1e-4) {
            error = Error(Format("internal error: cell (%d, %d) of the warped grid lands at %.6f E %.6f N, "
                                 "not in its own cell",
                                 c.x, c.y, x, y));
            break;
        }
    }
    OCTDestroyCoordinateTransformation(ct);
    if (error)
        throw *error;
}

int CPL_STDCALL ReportProgress(double fraction, const char*, void* arg)
{
    const auto* options = static_cast<const Options*>(arg);
    return !options->progress || options->progress(fraction) ? TRUE : FALSE;
}

bool IsMetres(std::string_view text)
{
    const std::string unit = LowerAscii(text);
    return unit.empty() || unit == "m" || unit.starts_with("meter") || unit.starts_with("metre");
}

// The map grid as an in-memory raster of doubles: pixel (x, y) of it is cell (x, y).
Dataset MakeTargetGrid()
{
    Dataset dst(GDALCreate(GDALGetDriverByName("MEM"), "", kGridWidth, kGridHeight, 1, GDT_Float64, nullptr));
    if (!dst)
        throw Error("cannot allocate the map grid: " + GdalMessage("out of memory"));
    auto gt = MercatorGeoTransform();
    GDALSetGeoTransform(dst.get(), gt.data());
    GDALSetSpatialRef(dst.get(), MapSrs().get());
    GDALSetRasterNoDataValue(GDALGetRasterBand(dst.get(), 1), kNoData);
    return dst;
}

// Map pixel <-> input pixel. The input's geotransform handles any orientation of its rows
// (north-up, south-up) and columns.
Transformer MakeTransformer(GDALDatasetH src, GDALDatasetH dst, const Georeference& geo, const Options& options)
{
    char** transformOptions = CSLSetNameValue(nullptr, "SRC_METHOD", "GEOTRANSFORM");
    if (geo.assumedLonLat)
        transformOptions = CSLSetNameValue(transformOptions, "SRC_SRS", "EPSG:4326");
    Transformer transformer(GDALCreateGenImgProjTransformer2(src, dst, transformOptions));
    CSLDestroy(transformOptions);
    if (!transformer)
        throw Error("cannot relate " + Quoted(options.input)
                    + " to the map: " + GdalMessage("unsupported coordinate system"));
    return transformer;
}

// The raster the warp reads pixels from: the input itself, or the overview ChooseOverview picks,
// with a transformer of its own.
struct PixelSource {
    Dataset overview;        // null when the input is read at full resolution
    Transformer transformer; // the overview's
    GDALDatasetH ds = nullptr;
    void* transformerArg = nullptr;
};

PixelSource ChoosePixelSource(GDALDatasetH src, GDALRasterBandH band, GDALDatasetH dst, void* transformer,
                              const Georeference& geo, const Options& options)
{
    const int level = ChooseOverview(src, band, transformer);
    if (level < 0)
        return { nullptr, nullptr, src, transformer };
    PixelSource pixels;
    pixels.overview = OpenOverview(src, level, options);
    pixels.transformer = MakeTransformer(pixels.overview.get(), dst, geo, options);
    pixels.ds = pixels.overview.get();
    pixels.transformerArg = pixels.transformer.get();
    return pixels;
}

// GDAL's warp options for band `options.band` of `pixels` (the input or its overview) onto band 1
// of `dst`; the options own the arrays they point to. The nodata value is the input's own band's.
WarpOptions MakeWarpOptions(GDALDatasetH pixels, GDALDatasetH dst, void* transformer, GDALResampleAlg method,
                            GDALRasterBandH band, const ReadSize& read, const Options& options)
{
    WarpOptions wo(GDALCreateWarpOptions());
    wo->hSrcDS = pixels;
    wo->hDstDS = dst;
    wo->nBandCount = 1;
    wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panSrcBands[0] = options.band;
    wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panDstBands[0] = 1;
    wo->eResampleAlg = method;
    wo->eWorkingDataType = GDT_Float64;
    // A VRT derived band holds a buffer of the whole window for each of its sources.
    wo->dfWarpMemoryLimit = kWarpMemoryBytes / read.sources;
    int hasNoData = FALSE;
    const double srcNoData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (hasNoData) {
        wo->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
        wo->padfSrcNoDataReal[0] = srcNoData;
    }
    wo->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
    wo->padfDstNoDataReal[0] = kNoData;
    wo->papszWarpOptions = CSLSetNameValue(nullptr, "INIT_DEST", "NO_DATA");
    wo->pfnTransformer = GDALGenImgProjTransform;
    wo->pTransformerArg = transformer;
    wo->pfnProgress = ReportProgress;
    wo->pProgressArg = const_cast<Options*>(&options);
    return wo;
}

// Runs the warp and reads back the values of every cell (kNoData where there was none).
std::vector<double> Warp(GDALWarpOptions& wo, GDALDatasetH dst, const ReadSize& read, const Options& options)
{
    CPLErr warped = CE_Failure;
    if (GDALWarpOperationH op = GDALCreateWarpOperation(&wo)) {
        warped = GDALChunkAndWarpImage(op, 0, 0, kGridWidth, kGridHeight);
        GDALDestroyWarpOperation(op);
    }
    if (warped != CE_None) {
        if (CPLGetLastErrorNo() == CPLE_UserInterrupt)
            throw Error("interrupted");
        if (GdalRanOutOfMemory())
            throw Error("ran out of memory reading " + Quoted(options.input) + ": " + Describe(read) + "; "
                        + ShrinkAdvice(read));
        throw Error("cannot read " + Quoted(options.input) + ": " + GdalMessage("warp failed"));
    }
    std::vector<double> values(kGridCells);
    if (GDALRasterIO(GDALGetRasterBand(dst, 1), GF_Read, 0, 0, kGridWidth, kGridHeight, values.data(), kGridWidth,
                     kGridHeight, GDT_Float64, 0, 0)
        != CE_None)
        throw Error("cannot read the warped grid: " + GdalMessage("read failed"));
    return values;
}

// Whole metres from the warped values. Linear interpolation commutes with the band's scale and
// offset, so they are applied here, after the warp.
HeightGrid HeightsOf(const std::vector<double>& values, GDALRasterBandH band, const std::string& method)
{
    const double scale = GDALGetRasterScale(band, nullptr);
    const double offset = GDALGetRasterOffset(band, nullptr);
    HeightGrid grid;
    grid.resampling = method;
    grid.heights.resize(kGridCells);
    for (std::size_t i = 0; i < kGridCells; ++i) {
        // A NaN or infinite scale or offset, or a value beyond a double once scaled, is no height.
        const double unrounded = values[i] * scale + offset;
        if (values[i] == kNoData || !std::isfinite(unrounded)) {
            grid.heights[i] = 0;
            ++grid.noDataCells;
            continue;
        }
        const double metres = std::round(unrounded);
        const double clamped = std::clamp(metres, -32768.0, 32767.0);
        if (clamped != metres)
            ++grid.clampedCells;
        grid.heights[i] = static_cast<std::int16_t>(clamped);
    }
    return grid;
}

void ReportGaps(const HeightGrid& grid, const Options& options)
{
    if (grid.noDataCells == kGridCells)
        throw Error(Quoted(options.input) + " holds no data over the map's area");
    if (!options.message)
        return;
    if (grid.noDataCells > 0)
        options.message(Format("warning: %zu of %zu cells (%.2f%%) have no data in %s and are set to 0 m",
                               grid.noDataCells, kGridCells, 100.0 * grid.noDataCells / kGridCells,
                               Quoted(options.input).c_str()));
    if (grid.clampedCells > 0)
        options.message(Format("warning: %zu cells lie beyond -32768..32767 m and are clamped", grid.clampedCells));
}

void WarnIfNotMetres(GDALRasterBandH band, const Options& options)
{
    if (IsMetres(GDALGetRasterUnitType(band)) || !options.message)
        return;
    options.message(Format("warning: band %d of %s is in '%s', not metres; its values are used as metres", options.band,
                           Quoted(options.input).c_str(), GDALGetRasterUnitType(band)));
}

// The reason for a failed write of the output, in the words of the C library.
std::string WriteFailure(int errnum)
{
    return errnum == EEXIST ? std::string("it appeared while running; use --force to replace it")
                            : std::string(std::strerror(errnum));
}

void CheckOptions(const Options& options)
{
    if (options.band < 1)
        throw Error("--band must be 1 or more");
    if (!options.resampling.empty() && !FindMethod(options.resampling))
        throw Error("unknown resampling method " + Quoted(options.resampling) + " (choose from "
                    + Joined(ResamplingMethods()) + ")");
}

// Why the output's folder cannot take it, as an errno value, or 0. Where a file is there already,
// an unwritable folder is left to the writer, which may still write into the file.
int FolderFailure(const fs::path& output)
{
    const std::string folder = FolderOf(output.string());
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    std::error_code ec;
    if (!fs::exists(output, ec) && ::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

// What can be known about the output before the warp, which may take a while: it is a file name,
// it is new (or may be replaced), and its folder is there to take it. The write itself checks
// again.
void CheckOutput(const Options& options)
{
    const fs::path output(options.output);
    std::error_code ec;
    if (output.empty())
        throw Error("the output file name is empty");
    if (fs::is_directory(output, ec))
        throw Error(Quoted(options.output) + " is a folder");
    if (!options.force && fs::exists(fs::symlink_status(output, ec)))
        throw Error(Quoted(options.output) + " already exists; use --force to replace it");
    if (const int failure = FolderFailure(output))
        throw Error("cannot write " + Quoted(options.output) + ": " + WriteFailure(failure));
}

} // namespace

const std::vector<std::string>& ResamplingMethods()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Method& m : kMethods)
            v.emplace_back(m.name);
        return v;
    }();
    return names;
}

std::vector<std::uint8_t> EncodeMap(const std::vector<std::int16_t>& heights)
{
    std::vector<std::uint8_t> bytes(heights.size() * 2);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(heights[i]);
        bytes[2 * i] = static_cast<std::uint8_t>(v & 0xff);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return bytes;
}

HeightGrid WarpToJapanGrid(const Options& options)
{
    CheckOptions(options);
    GdalSession session;
    const Dataset src = OpenInput(options);
    GDALRasterBandH band = BandOf(src.get(), options);
    WarnIfNotMetres(band, options);
    const Georeference geo = GeoreferenceOf(src.get(), options);

    const Dataset dst = MakeTargetGrid();
    CheckCellMapping();
    const Transformer transformer = MakeTransformer(src.get(), dst.get(), geo, options);
    CheckCoverage(src.get(), transformer.get(), geo, options);
    const std::string method = options.resampling.empty() ? AutomaticMethod(transformer.get()) : options.resampling;

    const PixelSource pixels = ChoosePixelSource(src.get(), band, dst.get(), transformer.get(), geo, options);
    const ReadSize read = EstimateRead(pixels.ds, pixels.transformerArg, SourcesPerPixel(src.get(), options.band));
    CheckReadSize(read, method, options);

    const WarpOptions wo =
        MakeWarpOptions(pixels.ds, dst.get(), pixels.transformerArg, *FindMethod(method), band, read, options);
    const std::vector<double> values = Warp(*wo, dst.get(), read, options);

    HeightGrid grid = HeightsOf(values, band, method);
    ReportGaps(grid, options);
    return grid;
}

HeightGrid BuildJapanMap(const Options& options)
{
    const bool toStandardOutput = options.output == kStandardOutput;
    if (!toStandardOutput)
        CheckOutput(options);

    // The warp takes most of the time; 1.0 is reported once the file is written.
    constexpr double kWarpShare = 0.95;
    Options warpOptions = options;
    if (options.progress)
        warpOptions.progress = [&options](double fraction) { return options.progress(kWarpShare * fraction); };
    HeightGrid grid = WarpToJapanGrid(warpOptions);

    // The output is created only now, so that a run stopped before this point, even by SIGKILL,
    // leaves its folder untouched; a stop asked for since the warp's last report ends the run here.
    if (options.progress && !options.progress(kWarpShare))
        throw Error("interrupted");
    const auto produce = [&](const ByteSink& sink) {
        sink(EncodeMap(grid.heights));
        if (options.progress && !options.progress(1.0))
            throw Error("interrupted");
    };
    try {
        if (toStandardOutput)
            WriteToDescriptor(STDOUT_FILENO, options.output, produce);
        else
            WriteFileAtomically(options.output, produce, options.force ? ExistingFile::kReplace : ExistingFile::kKeep);
    } catch (const FileCreateError& error) {
        throw Error("cannot write " + Quoted(options.output) + ": " + WriteFailure(error.SystemError()));
    }
    return grid;
}

} // namespace orvane::makedata
