#include "makedata.h"

#include "atomic_file.h"
#include "error.h"
#include "projection.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>

namespace orvane::makedata {
namespace {

namespace fs = std::filesystem;
using namespace projection;

// EPSG:3857 is Mercator on a sphere of radius 6378137 m with lon_0 = 0, taking WGS 84
// longitude/latitude as spherical coordinates: x = R*lon, y = R*M(lat). That is the map's own
// projection up to the scales and offsets, which the geotransform carries. The map multiplies
// latitudes by 0.0174532925 where the projection uses pi/180; they differ by 1.1e-9 relative,
// which moves a row boundary by less than 3e-6 of a cell.
constexpr double kSphereRadius = 6378137.0;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

constexpr double kNoData = -3.0e38; // marks cells the warp left without a value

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

// GDAL's last error message on one line, or the fallback when it has none.
std::string GdalMessage(const std::string& fallback)
{
    std::string text = CPLGetLastErrorMsg();
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text.empty() ? fallback : text;
}

// Keeps GDAL from printing on its own while a run is under way; its messages are picked up with
// CPLGetLastErrorMsg and reported as our own.
struct QuietGdal {
    QuietGdal()
    {
        GDALAllRegister();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        CPLErrorReset();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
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

// Opens the input, or the one grid of it that options.subdataset names.
Dataset OpenInput(const Options& options)
{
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

    const auto gt = MapGeoTransform();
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

bool IsMetres(std::string unit)
{
    std::transform(unit.begin(), unit.end(), unit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return unit.empty() || unit == "m" || unit.starts_with("meter") || unit.starts_with("metre");
}

// The map grid as an in-memory raster of doubles: pixel (x, y) of it is cell (x, y).
Dataset MakeTargetGrid()
{
    Dataset dst(GDALCreate(GDALGetDriverByName("MEM"), "", kGridWidth, kGridHeight, 1, GDT_Float64, nullptr));
    if (!dst)
        throw Error("cannot allocate the map grid: " + GdalMessage("out of memory"));
    auto gt = MapGeoTransform();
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

// GDAL's warp options for band `options.band` of `src` onto band 1 of `dst`; the options own
// the arrays they point to.
WarpOptions MakeWarpOptions(GDALDatasetH src, GDALDatasetH dst, void* transformer, GDALResampleAlg method,
                            const Options& options)
{
    WarpOptions wo(GDALCreateWarpOptions());
    wo->hSrcDS = src;
    wo->hDstDS = dst;
    wo->nBandCount = 1;
    wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panSrcBands[0] = options.band;
    wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panDstBands[0] = 1;
    wo->eResampleAlg = method;
    wo->eWorkingDataType = GDT_Float64;
    int hasNoData = FALSE;
    const double srcNoData = GDALGetRasterNoDataValue(GDALGetRasterBand(src, options.band), &hasNoData);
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
std::vector<double> Warp(GDALWarpOptions& wo, GDALDatasetH dst, const Options& options)
{
    CPLErr warped = CE_Failure;
    if (GDALWarpOperationH op = GDALCreateWarpOperation(&wo)) {
        warped = GDALChunkAndWarpImage(op, 0, 0, kGridWidth, kGridHeight);
        GDALDestroyWarpOperation(op);
    }
    if (warped != CE_None) {
        if (CPLGetLastErrorNo() == CPLE_UserInterrupt)
            throw Error("interrupted");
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
        if (values[i] == kNoData || std::isnan(values[i])) {
            grid.heights[i] = 0;
            ++grid.noDataCells;
            continue;
        }
        const double metres = std::round(values[i] * scale + offset);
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
std::string WriteFailure(const FileCreateError& error)
{
    return error.SystemError() == EEXIST ? std::string("it appeared while running; use --force to replace it")
                                         : std::string(std::strerror(error.SystemError()));
}

} // namespace

std::array<double, 6> MapGeoTransform()
{
    const double perDegree = kSphereRadius * kRadiansPerDegree;
    return { perDegree * LonLatAt(0, 0).lon,
             perDegree / kCellsPerDegree,
             0.0,
             kSphereRadius * (MercatorOrdinate(kCentrePhi) + kCentreY / kCellsPerMercatorUnit),
             0.0,
             -kSphereRadius / kCellsPerMercatorUnit };
}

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
    if (options.band < 1)
        throw Error("--band must be 1 or more");
    if (!options.resampling.empty() && !FindMethod(options.resampling))
        throw Error("unknown resampling method " + Quoted(options.resampling) + " (choose from "
                    + Joined(ResamplingMethods()) + ")");

    QuietGdal quiet;
    const Dataset src = OpenInput(options);
    GDALRasterBandH band = BandOf(src.get(), options);
    WarnIfNotMetres(band, options);
    const Georeference geo = GeoreferenceOf(src.get(), options);

    const Dataset dst = MakeTargetGrid();
    const Transformer transformer = MakeTransformer(src.get(), dst.get(), geo, options);
    CheckCoverage(src.get(), transformer.get(), geo, options);
    const std::string method = options.resampling.empty() ? AutomaticMethod(transformer.get()) : options.resampling;

    const WarpOptions wo = MakeWarpOptions(src.get(), dst.get(), transformer.get(), *FindMethod(method), options);
    const std::vector<double> values = Warp(*wo, dst.get(), options);
    CheckCellMapping();

    HeightGrid grid = HeightsOf(values, band, method);
    ReportGaps(grid, options);
    return grid;
}

HeightGrid BuildJapanMap(const Options& options)
{
    const fs::path output(options.output);
    std::error_code ec;
    if (output.empty())
        throw Error("the output file name is empty");
    if (fs::is_directory(output, ec))
        throw Error(Quoted(options.output) + " is a folder");
    if (!options.force && fs::exists(fs::symlink_status(output, ec)))
        throw Error(Quoted(options.output) + " already exists; use --force to replace it");

    // The warp takes most of the time; 1.0 is reported once the file is written.
    Options warpOptions = options;
    if (options.progress)
        warpOptions.progress = [&options](double fraction) { return options.progress(0.95 * fraction); };

    // The temporary file is made before the warp, so an unwritable output fails at once.
    HeightGrid grid;
    try {
        WriteFileAtomically(
            options.output,
            [&](const ByteSink& sink) {
                grid = WarpToJapanGrid(warpOptions);
                sink(EncodeMap(grid.heights));
                if (options.progress && !options.progress(1.0))
                    throw Error("interrupted");
            },
            options.force ? ExistingFile::kReplace : ExistingFile::kKeep);
    } catch (const FileCreateError& error) {
        throw Error("cannot write " + Quoted(options.output) + ": " + WriteFailure(error));
    }
    return grid;
}

} // namespace orvane::makedata
