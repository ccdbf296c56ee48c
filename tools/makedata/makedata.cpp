#include "makedata.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <fcntl.h>
#include <gdal.h>
#include <gdalwarper.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

// EPSG:3857 is Mercator on a sphere of radius 6378137 m with lon_0 = 0, taking
// WGS 84 longitude/latitude as spherical coordinates: x = R*lon, y = R*M(lat).
// That is the map's own projection up to the scales and offsets, which the
// geotransform carries. The map multiplies latitudes by 0.0174532925 where
// the projection uses pi/180; they differ by 1.1e-9 relative, which moves a
// row boundary by less than 3e-6 of a cell.
constexpr double kSphereRadius = 6378137.0;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

constexpr double kNoData = -3.0e38;  // marks cells the warp left without a value

struct LonLatBox {
    double west, south, east, north;
};

// Outer edges of the map's cells.
LonLatBox MapArea() {
    return {LonLatAt(0, 0).lon, LonLatAt(0, kMapHeight).lat, LonLatAt(kMapWidth, 0).lon,
            LonLatAt(0, 0).lat};
}

std::string Format(const char* format, ...) {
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
std::string GdalMessage(const std::string& fallback) {
    std::string text = CPLGetLastErrorMsg();
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? fallback : text;
}

// Keeps GDAL from printing on its own while a run is under way; its messages
// are picked up with CPLGetLastErrorMsg and reported as our own.
struct QuietGdal {
    QuietGdal() {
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

Srs LonLatSrs() {
    Srs srs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(srs.get(), "EPSG:4326");
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

struct Method {
    const char* name;
    GDALResampleAlg alg;
};
constexpr Method kMethods[] = {
    {"near", GRA_NearestNeighbour},
    {"bilinear", GRA_Bilinear},
    {"cubic", GRA_Cubic},
    {"cubicspline", GRA_CubicSpline},
    {"lanczos", GRA_Lanczos},
    {"average", GRA_Average},
    {"mode", GRA_Mode},
    {"min", GRA_Min},
    {"max", GRA_Max},
    {"med", GRA_Med},
    {"q1", GRA_Q1},
    {"q3", GRA_Q3},
};

std::optional<GDALResampleAlg> FindMethod(const std::string& name) {
    for (const Method& m : kMethods)
        if (name == m.name) return m.alg;
    return std::nullopt;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Opens the input, or the one grid of it that options.subdataset names.
Expected<Dataset> OpenInput(const Options& options) {
    Dataset ds(GDALOpenEx(options.input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                          nullptr, nullptr));
    if (!ds)
        return Error{"cannot open " + Quoted(options.input) + ": " +
                     GdalMessage("not a raster GDAL can read")};

    std::vector<std::string> names;  // full GDAL names, e.g. NETCDF:"file.nc":elevation
    std::vector<std::string> shortNames;
    char** subdatasets = GDALGetMetadata(ds.get(), "SUBDATASETS");
    for (int i = 1;; ++i) {
        const char* name = CSLFetchNameValue(subdatasets, Format("SUBDATASET_%d_NAME", i).c_str());
        if (!name) break;
        names.emplace_back(name);
        const std::string full(name);
        shortNames.push_back(full.substr(full.find_last_of(':') + 1));
    }

    std::string chosen;
    if (!options.subdataset.empty()) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (options.subdataset == names[i] || options.subdataset == shortNames[i])
                chosen = names[i];
        if (chosen.empty())
            return Error{Quoted(options.input) + " has no subdataset " +
                         Quoted(options.subdataset) +
                         (names.empty() ? " (it holds a single grid)"
                                        : " (it has: " + Joined(shortNames) + ")")};
    } else if (GDALGetRasterCount(ds.get()) == 0) {
        if (names.size() != 1)
            return Error{names.empty()
                             ? Quoted(options.input) + " holds no raster band"
                             : Quoted(options.input) +
                                   " holds several grids; choose one with --subdataset (" +
                                   Joined(shortNames) + ")"};
        chosen = names.front();
    }
    if (chosen.empty()) return ds;

    ds.reset(
        GDALOpenEx(chosen.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds) return Error{"cannot open " + Quoted(chosen) + ": " + GdalMessage("unreadable")};
    return ds;
}

struct Extent {
    double xmin, xmax, ymin, ymax;
};

// Extent of the input grid in its own coordinates.
Extent ExtentOf(GDALDatasetH ds, const std::array<double, 6>& g) {
    const double w = GDALGetRasterXSize(ds), h = GDALGetRasterYSize(ds);
    const double xs[] = {g[0], g[0] + w * g[1], g[0] + h * g[2], g[0] + w * g[1] + h * g[2]};
    const double ys[] = {g[3], g[3] + w * g[4], g[3] + h * g[5], g[3] + w * g[4] + h * g[5]};
    const auto [x0, x1] = std::minmax_element(std::begin(xs), std::end(xs));
    const auto [y0, y1] = std::minmax_element(std::begin(ys), std::end(ys));
    return {*x0, *x1, *y0, *y1};
}

struct Georeference {
    std::array<double, 6> gt{};
    Srs srs;             // the input's own coordinate system, null when it has none
    bool assumedLonLat;  // no coordinate system: taken as WGS 84 longitude/latitude
};

Expected<Georeference> GeoreferenceOf(GDALDatasetH ds, const Options& options) {
    Georeference geo{{}, nullptr, false};
    if (GDALGetGeoTransform(ds, geo.gt.data()) != CE_None)
        return Error{Quoted(options.input) + " has no georeferencing (no geotransform" +
                     (GDALGetGCPCount(ds) > 0 ? ", only ground control points)" : ")")};
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(ds)) {
        geo.srs.reset(OSRClone(srs));
        return geo;
    }

    // No coordinate system: accept x and y as longitude and latitude when
    // they fall in -180..360 and -90..90, allowing half a pixel or so over.
    const Extent e = ExtentOf(ds, geo.gt);
    const auto& g = geo.gt;
    const double slack = std::max(std::hypot(g[1], g[4]), std::hypot(g[2], g[5]));
    if (e.xmin < -180 - slack || e.xmax > 360 + slack || e.ymin < -90 - slack ||
        e.ymax > 90 + slack)
        return Error{
            Format("%s has no coordinate system and its grid (x %g to %g, y %g to %g) "
                   "is not in degrees",
                   Quoted(options.input).c_str(), e.xmin, e.xmax, e.ymin, e.ymax)};
    geo.assumedLonLat = true;
    if (options.message)
        options.message(
            Format("%s has no coordinate system; taking it as WGS 84 longitude/latitude "
                   "(%.2f to %.2f E, %.2f to %.2f N)",
                   Quoted(options.input).c_str(), e.xmin, e.xmax, e.ymin, e.ymax));
    return geo;
}

// Longitude/latitude box of the input, for telling the user what it covers.
LonLatBox InputArea(GDALDatasetH ds, const Georeference& geo) {
    const Extent e = ExtentOf(ds, geo.gt);
    if (geo.assumedLonLat || OSRIsGeographic(geo.srs.get()))
        return {e.xmin, e.ymin, e.xmax, e.ymax};

    LonLatBox box{NAN, NAN, NAN, NAN};
    Srs lonLat = LonLatSrs();
    if (OGRCoordinateTransformationH ct =
            OCTNewCoordinateTransformation(geo.srs.get(), lonLat.get())) {
        if (!OCTTransformBounds(ct, e.xmin, e.ymin, e.xmax, e.ymax, &box.west, &box.south,
                                &box.east, &box.north, 21))
            box = {NAN, NAN, NAN, NAN};
        OCTDestroyCoordinateTransformation(ct);
    }
    return box;
}

// Counts the cells whose centre falls outside the input grid; any such cell
// fails the run, with a message saying how much of the map is missing.
std::optional<Error> CheckCoverage(GDALDatasetH src, void* transformer, const Georeference& geo,
                                   const Options& options) {
    const double w = GDALGetRasterXSize(src), h = GDALGetRasterYSize(src);
    std::size_t outside = 0;
    std::vector<double> xs(kMapWidth), ys(kMapWidth), zs(kMapWidth);
    std::vector<int> ok(kMapWidth);
    for (int y = 0; y < kMapHeight; ++y) {
        for (int x = 0; x < kMapWidth; ++x) xs[x] = x + 0.5, ys[x] = y + 0.5, zs[x] = 0;
        GDALGenImgProjTransform(transformer, TRUE, kMapWidth, xs.data(), ys.data(), zs.data(),
                                ok.data());
        for (int x = 0; x < kMapWidth; ++x)
            if (!ok[x] || !(xs[x] >= 0 && xs[x] <= w && ys[x] >= 0 && ys[x] <= h)) ++outside;
    }
    if (outside == 0) return std::nullopt;

    const LonLatBox map = MapArea(), in = InputArea(src, geo);
    std::string shortfall;
    const auto side = [&](const char* name, double missing, double size) {
        missing = std::clamp(missing, 0.0, size);
        if (missing > 0)
            shortfall +=
                Format("%s%.2f deg in the %s", shortfall.empty() ? "" : ", ", missing, name);
    };
    const double width = map.east - map.west, height = map.north - map.south;
    side("west", in.west - map.west, width);
    side("east", map.east - in.east, width);
    side("south", in.south - map.south, height);
    side("north", map.north - in.north, height);
    std::string extent = std::isnan(in.west) ? std::string()
                                             : Format("; it spans %.2f to %.2f E, %.2f to %.2f N",
                                                      in.west, in.east, in.south, in.north);
    return Error{
        Format("%s does not cover the map: %zu of %zu cells (%.1f%%) fall outside it%s; "
               "the map needs %.2f to %.2f E, %.2f to %.2f N%s",
               Quoted(options.input).c_str(), outside, kMapCells, 100.0 * outside / kMapCells,
               extent.c_str(), map.west, map.east, map.south, map.north,
               shortfall.empty() ? "" : (" (missing " + shortfall + ")").c_str())};
}

// Averaging when a map cell spans more than one input pixel each way (at the
// map's centre), bilinear otherwise.
const char* AutomaticMethod(void* transformer) {
    double xs[] = {kCentreX + 0.5, kCentreX + 1.5, kCentreX + 0.5};
    double ys[] = {kCentreY + 0.5, kCentreY + 0.5, kCentreY + 1.5};
    double zs[3] = {};
    int ok[3] = {};
    GDALGenImgProjTransform(transformer, TRUE, 3, xs, ys, zs, ok);
    const double across = std::hypot(xs[1] - xs[0], ys[1] - ys[0]);
    const double down = std::hypot(xs[2] - xs[0], ys[2] - ys[0]);
    return across > 1.0 && down > 1.0 ? "average" : "bilinear";
}

// Checks, for a few cells, that the centre of pixel (x, y) of the warped grid
// lies in cell (x, y) by the map's own formulas, and at its centre.
std::optional<Error> CheckCellMapping() {
    Srs mapSrs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(mapSrs.get(), kMapCrs);
    OSRSetAxisMappingStrategy(mapSrs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    Srs lonLat = LonLatSrs();
    OGRCoordinateTransformationH ct = OCTNewCoordinateTransformation(mapSrs.get(), lonLat.get());
    if (!ct) return Error{"cannot set up the map projection: " + GdalMessage("PROJ failed")};

    const auto gt = MapGeoTransform();
    const Cell cells[] = {
        {0, 0},     {kMapWidth - 1, 0}, {0, kMapHeight - 1}, {kMapWidth - 1, kMapHeight - 1},
        {480, 485}, {589, 495},         {773, 380}};
    std::optional<Error> error;
    for (const Cell& c : cells) {
        double x = gt[0] + (c.x + 0.5) * gt[1], y = gt[3] + (c.y + 0.5) * gt[5];
        const bool ok = OCTTransform(ct, 1, &x, &y, nullptr);
        const CellPoint p = CellPointOf(x, y);
        if (!ok || !(CellOf(x, y) == c) || std::abs(p.x - (c.x + 0.5)) > 1e-4 ||
            std::abs(p.y - (c.y + 0.5)) > 1e-4) {
            error =
                Error{Format("internal error: cell (%d, %d) of the warped grid lands at "
                             "%.6f E %.6f N, not in its own cell",
                             c.x, c.y, x, y)};
            break;
        }
    }
    OCTDestroyCoordinateTransformation(ct);
    return error;
}

int CPL_STDCALL ReportProgress(double fraction, const char*, void* arg) {
    const auto* options = static_cast<const Options*>(arg);
    return !options->progress || options->progress(fraction) ? TRUE : FALSE;
}

bool IsMetres(std::string unit) {
    std::transform(unit.begin(), unit.end(), unit.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return unit.empty() || unit == "m" || unit.starts_with("meter") || unit.starts_with("metre");
}

// A temporary file beside the output, removed unless renamed into place.
class TempFile {
   public:
    static Expected<std::unique_ptr<TempFile>> Create(const fs::path& output) {
        const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
        std::string name(1, '.');  // hidden, e.g. .JapanMap.dat.Ab12Cd
        name += output.filename().string();
        name += ".XXXXXX";
        std::string pattern = (folder / name).string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            return Error{"cannot write " + Quoted(output.string()) + ": " + std::strerror(errno)};
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        return std::unique_ptr<TempFile>(new TempFile(fd, pattern));
    }
    ~TempFile() {
        if (fd_ >= 0) close(fd_);
        if (!path_.empty()) unlink(path_.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::optional<std::string> Write(const std::vector<unsigned char>& bytes) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::strerror(errno);
            done += static_cast<std::size_t>(n);
        }
        if (fsync(fd_) != 0 && errno != EINVAL) return std::strerror(errno);
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0) return std::strerror(errno);
        return std::nullopt;
    }

    // Renames the file to `target`; without `replace`, fails if target exists.
    std::optional<std::string> Commit(const fs::path& target, bool replace) {
        int rc = replace ? std::rename(path_.c_str(), target.c_str())
                         : renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(),
                                     RENAME_NOREPLACE);
        if (rc != 0 && !replace && (errno == EINVAL || errno == ENOSYS)) {
            // The file system cannot rename without replacing: check, then rename.
            struct stat st;
            if (lstat(target.c_str(), &st) == 0) {
                errno = EEXIST;
            } else {
                rc = std::rename(path_.c_str(), target.c_str());
            }
        }
        if (rc != 0)
            return errno == EEXIST
                       ? std::string("it appeared while running; use --force to replace it")
                       : std::string(std::strerror(errno));
        path_.clear();
        return std::nullopt;
    }

   private:
    TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    std::string path_;
};

}  // namespace

std::array<double, 6> MapGeoTransform() {
    const double perDegree = kSphereRadius * kRadiansPerDegree;
    return {perDegree * LonLatAt(0, 0).lon,
            perDegree / kCellsPerDegreeLon,
            0.0,
            kSphereRadius * (MercatorOrdinate(kCentrePhi) + kCentreY / kCellsPerUnitM),
            0.0,
            -kSphereRadius / kCellsPerUnitM};
}

const std::vector<std::string>& ResamplingMethods() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Method& m : kMethods) v.emplace_back(m.name);
        return v;
    }();
    return names;
}

std::vector<unsigned char> EncodeMap(const std::vector<std::int16_t>& heights) {
    std::vector<unsigned char> bytes(heights.size() * 2);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(heights[i]);
        bytes[2 * i] = static_cast<unsigned char>(v & 0xff);
        bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
    }
    return bytes;
}

Expected<HeightGrid> WarpToJapanGrid(const Options& options) {
    if (options.band < 1) return Error{"--band must be 1 or more"};
    if (!options.resampling.empty() && !FindMethod(options.resampling))
        return Error{"unknown resampling method " + Quoted(options.resampling) + " (choose from " +
                     Joined(ResamplingMethods()) + ")"};

    QuietGdal quiet;
    auto opened = OpenInput(options);
    if (!opened) return Error{opened.error()};
    GDALDatasetH src = opened->get();
    const int bands = GDALGetRasterCount(src);
    if (options.band > bands)
        return Error{Format("%s has %d band%s; there is no band %d", Quoted(options.input).c_str(),
                            bands, bands == 1 ? "" : "s", options.band)};
    GDALRasterBandH band = GDALGetRasterBand(src, options.band);
    if (!IsMetres(GDALGetRasterUnitType(band)) && options.message)
        options.message(
            Format("warning: band %d of %s is in '%s', not metres; its values are used "
                   "as metres",
                   options.band, Quoted(options.input).c_str(), GDALGetRasterUnitType(band)));

    auto geo = GeoreferenceOf(src, options);
    if (!geo) return Error{geo.error()};

    // The map grid: pixel (x, y) of this raster is cell (x, y).
    Dataset dst(
        GDALCreate(GDALGetDriverByName("MEM"), "", kMapWidth, kMapHeight, 1, GDT_Float64, nullptr));
    if (!dst) return Error{"cannot allocate the map grid: " + GdalMessage("out of memory")};
    auto gt = MapGeoTransform();
    GDALSetGeoTransform(dst.get(), gt.data());
    {
        Srs mapSrs(OSRNewSpatialReference(nullptr));
        OSRSetFromUserInput(mapSrs.get(), kMapCrs);
        GDALSetSpatialRef(dst.get(), mapSrs.get());
    }
    GDALSetRasterNoDataValue(GDALGetRasterBand(dst.get(), 1), kNoData);

    // Map pixel <-> input pixel. The input's geotransform handles any
    // orientation of its rows (north-up, south-up) and columns.
    char** transformOptions = CSLSetNameValue(nullptr, "SRC_METHOD", "GEOTRANSFORM");
    if (geo->assumedLonLat)
        transformOptions = CSLSetNameValue(transformOptions, "SRC_SRS", "EPSG:4326");
    Transformer transformer(GDALCreateGenImgProjTransformer2(src, dst.get(), transformOptions));
    CSLDestroy(transformOptions);
    if (!transformer)
        return Error{"cannot relate " + Quoted(options.input) +
                     " to the map: " + GdalMessage("unsupported coordinate system")};

    if (auto error = CheckCoverage(src, transformer.get(), *geo, options)) return *error;

    const std::string method =
        options.resampling.empty() ? AutomaticMethod(transformer.get()) : options.resampling;

    int hasNoData = FALSE;
    const double srcNoData = GDALGetRasterNoDataValue(band, &hasNoData);

    GDALWarpOptions* wo = GDALCreateWarpOptions();
    wo->hSrcDS = src;
    wo->hDstDS = dst.get();
    wo->nBandCount = 1;
    wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panSrcBands[0] = options.band;
    wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panDstBands[0] = 1;
    wo->eResampleAlg = *FindMethod(method);
    wo->eWorkingDataType = GDT_Float64;
    if (hasNoData) {
        wo->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
        wo->padfSrcNoDataReal[0] = srcNoData;
    }
    wo->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
    wo->padfDstNoDataReal[0] = kNoData;
    wo->papszWarpOptions = CSLSetNameValue(nullptr, "INIT_DEST", "NO_DATA");
    wo->pfnTransformer = GDALGenImgProjTransform;
    wo->pTransformerArg = transformer.get();
    wo->pfnProgress = ReportProgress;
    wo->pProgressArg = const_cast<Options*>(&options);

    CPLErr warped = CE_Failure;
    if (GDALWarpOperationH op = GDALCreateWarpOperation(wo)) {
        warped = GDALChunkAndWarpImage(op, 0, 0, kMapWidth, kMapHeight);
        GDALDestroyWarpOperation(op);
    }
    GDALDestroyWarpOptions(wo);
    if (warped != CE_None) {
        if (CPLGetLastErrorNo() == CPLE_UserInterrupt) return Error{"interrupted"};
        return Error{"cannot read " + Quoted(options.input) + ": " + GdalMessage("warp failed")};
    }
    if (auto error = CheckCellMapping()) return *error;

    std::vector<double> values(kMapCells);
    if (GDALRasterIO(GDALGetRasterBand(dst.get(), 1), GF_Read, 0, 0, kMapWidth, kMapHeight,
                     values.data(), kMapWidth, kMapHeight, GDT_Float64, 0, 0) != CE_None)
        return Error{"cannot read the warped grid: " + GdalMessage("read failed")};

    // Linear interpolation commutes with the band's scale and offset, so they
    // can be applied after the warp.
    const double scale = GDALGetRasterScale(band, nullptr);
    const double offset = GDALGetRasterOffset(band, nullptr);
    HeightGrid grid;
    grid.resampling = method;
    grid.heights.resize(kMapCells);
    for (std::size_t i = 0; i < kMapCells; ++i) {
        if (values[i] == kNoData || std::isnan(values[i])) {
            grid.heights[i] = 0;
            ++grid.noDataCells;
            continue;
        }
        const double metres = std::round(values[i] * scale + offset);
        const double clamped = std::clamp(metres, -32768.0, 32767.0);
        if (clamped != metres) ++grid.clampedCells;
        grid.heights[i] = static_cast<std::int16_t>(clamped);
    }
    if (grid.noDataCells == kMapCells)
        return Error{Quoted(options.input) + " holds no data over the map's area"};
    if (options.message && grid.noDataCells > 0)
        options.message(
            Format("warning: %zu of %zu cells (%.2f%%) have no data in %s and are set "
                   "to 0 m",
                   grid.noDataCells, kMapCells, 100.0 * grid.noDataCells / kMapCells,
                   Quoted(options.input).c_str()));
    if (options.message && grid.clampedCells > 0)
        options.message(Format("warning: %zu cells lie beyond -32768..32767 m and are clamped",
                               grid.clampedCells));
    return grid;
}

Expected<HeightGrid> BuildJapanMap(const Options& options) {
    const fs::path output(options.output);
    std::error_code ec;
    if (output.empty()) return Error{"the output file name is empty"};
    if (fs::is_directory(output, ec)) return Error{Quoted(options.output) + " is a folder"};
    if (!options.force && fs::exists(fs::symlink_status(output, ec)))
        return Error{Quoted(options.output) + " already exists; use --force to replace it"};

    // Create the temporary file first, so an unwritable output fails at once.
    auto temp = TempFile::Create(output);
    if (!temp) return Error{temp.error()};

    // The warp takes most of the time; 1.0 is reported once the file is written.
    Options warpOptions = options;
    if (options.progress)
        warpOptions.progress = [&options](double fraction) {
            return options.progress(0.95 * fraction);
        };
    auto grid = WarpToJapanGrid(warpOptions);
    if (!grid) return grid;

    if (auto error = (*temp)->Write(EncodeMap(grid->heights)))
        return Error{"cannot write " + Quoted(options.output) + ": " + *error};
    if (options.progress && !options.progress(1.0)) return Error{"interrupted"};
    if (auto error = (*temp)->Commit(output, options.force))
        return Error{"cannot write " + Quoted(options.output) + ": " + *error};
    return grid;
}

}  // namespace orvane::makedata
