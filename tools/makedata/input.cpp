#include "input.h"

#include "core/error.h"
#include "file_guard.h"
#include "gdal_session.h"
#include "grid/projection.h"
#include "wording.h"

#include <cpl_minixml.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace orvane::makedata {
namespace {

using namespace projection;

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

struct LonLatBox {
    double west, south, east, north;
};

// Outer edges of the map's cells.
LonLatBox MapArea()
{
    return { LonLatAt(0, 0).lon, LonLatAt(0, kGridHeight).lat, LonLatAt(kGridWidth, 0).lon, LonLatAt(0, 0).lat };
}

// Longitude/latitude box of the input, for telling the user what it covers.
LonLatBox InputArea(GDALDatasetH ds, const Georeference& geo)
{
    const Extent e = ExtentOf(ds, geo.gt);
    if (geo.assumedLonLat || OSRIsGeographic(geo.srs.get()))
        return { e.xmin, e.ymin, e.xmax, e.ymax };

    LonLatBox box { NAN, NAN, NAN, NAN };
    const SpatialRef lonLat = LonLatSrs();
    if (const CoordinateTransform ct { OCTNewCoordinateTransformation(geo.srs.get(), lonLat.get()) }) {
        if (!OCTTransformBounds(ct.get(), e.xmin, e.ymin, e.xmax, e.ymax, &box.west, &box.south, &box.east, &box.north,
                                21))
            box = { NAN, NAN, NAN, NAN };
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

// Where a raw data file's last byte must lie for a raster of `width` x `height` pixels of `bytes`
// each, in `bands` bands, laid out by these offsets (any of them may run backwards).
GIntBig RawDataEnd(GIntBig offset, GIntBig width, GIntBig height, GIntBig bands, GIntBig pixelStep, GIntBig lineStep,
                   GIntBig bandStep, int bytes)
{
    const auto farthest = [](GIntBig count, GIntBig step) {
        return count > 1 ? std::max<GIntBig>(0, (count - 1) * step) : 0;
    };
    return offset + farthest(width, pixelStep) + farthest(height, lineStep) + farthest(bands, bandStep) + bytes;
}

// A raw data file and the bytes the raster needs of it.
struct RawData {
    std::string file;
    GIntBig needed { 0 };
};

// The raw bands of a VRT, from its own description: GDAL tells no layout for them.
std::vector<RawData> VrtRawBands(GDALDatasetH ds)
{
    std::vector<RawData> raw;
    char** xml = GDALGetMetadata(ds, "xml:VRT");
    if (!xml || !xml[0])
        return raw;
    const std::unique_ptr<CPLXMLNode, void (*)(CPLXMLNode*)> tree(CPLParseXMLString(xml[0]), CPLDestroyXMLNode);
    const CPLXMLNode* root = tree ? CPLGetXMLNode(tree.get(), "=VRTDataset") : nullptr;
    if (!root)
        return raw;
    const std::string vrtFolder = CPLGetPath(GDALGetDescription(ds));
    for (const CPLXMLNode* band = root->psChild; band; band = band->psNext) {
        if (band->eType != CXT_Element || !EQUAL(band->pszValue, "VRTRasterBand")
            || !EQUAL(CPLGetXMLValue(band, "subClass", ""), "VRTRawRasterBand"))
            continue;
        std::string file = CPLGetXMLValue(band, "SourceFilename", "");
        if (file.empty())
            continue;
        if (CPLTestBool(CPLGetXMLValue(band, "SourceFilename.relativeToVRT", "0"))
            && CPLIsFilenameRelative(file.c_str()))
            file = CPLFormFilename(vrtFolder.c_str(), file.c_str(), nullptr);
        const int bytes = GDALGetDataTypeSizeBytes(GDALGetDataTypeByName(CPLGetXMLValue(band, "dataType", "Byte")));
        const GIntBig pixel = CPLAtoGIntBig(CPLGetXMLValue(band, "PixelOffset", std::to_string(bytes).c_str()));
        const GIntBig width = GDALGetRasterXSize(ds);
        raw.push_back(
            { file,
              RawDataEnd(CPLAtoGIntBig(CPLGetXMLValue(band, "ImageOffset", "0")), width, GDALGetRasterYSize(ds), 1,
                         pixel,
                         CPLAtoGIntBig(CPLGetXMLValue(band, "LineOffset", std::to_string(pixel * width).c_str())), 0,
                         bytes) });
    }
    return raw;
}

// The raw data files of a dataset and what it needs of each: none for formats that are not raw.
std::vector<RawData> RawDataOf(GDALDatasetH ds)
{
    GDALDataset::RawBinaryLayout layout;
    if (!GDALDataset::FromHandle(ds)->GetRawBinaryLayout(layout))
        return VrtRawBands(ds);
    return { { layout.osRawFilename,
               RawDataEnd(static_cast<GIntBig>(layout.nImageOffset), GDALGetRasterXSize(ds), GDALGetRasterYSize(ds),
                          std::max(1, GDALGetRasterCount(ds)), layout.nPixelOffset, layout.nLineOffset,
                          layout.nBandOffset, GDALGetDataTypeSizeBytes(layout.eDataType)) } };
}

// Raw formats (ENVI, EHdr, a VRT's raw band...) read zeros past the end of a data file shorter
// than its header declares, so a file cut short would make a map of 0 m where its data is missing:
// such a file is refused.
void CheckRawDataComplete(GDALDatasetH ds, const Options& options)
{
    for (const RawData& raw : RawDataOf(ds)) {
        VSIStatBufL info {};
        if (VSIStatL(raw.file.c_str(), &info) != 0 || static_cast<GIntBig>(info.st_size) >= raw.needed)
            continue;
        const std::string data = raw.file == options.input ? std::string() : " of its data file " + Quoted(raw.file);
        throw Error(Format("%s is cut short: the %lld bytes%s are fewer than the %lld its header declares, and "
                           "the cells past its end would be read as 0 m",
                           Quoted(options.input).c_str(), static_cast<long long>(info.st_size), data.c_str(),
                           static_cast<long long>(raw.needed)));
    }
}

} // namespace

Dataset OpenInput(const Options& options)
{
    if (const std::string refusal = RefusalOf(options.input); !refusal.empty())
        throw Error(refusal);
    Dataset ds(GDALOpenEx(options.input.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds)
        throw Error("cannot open " + Quoted(options.input) + ": " + GdalMessage("not a raster GDAL can read"));
    const std::string chosen = ChosenSubdataset(ds.get(), options);
    if (!chosen.empty()) {
        ds.reset(GDALOpenEx(chosen.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        if (!ds)
            throw Error("cannot open " + Quoted(chosen) + ": " + GdalMessage("unreadable"));
    }
    CheckRawDataComplete(ds.get(), options);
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

Georeference GeoreferenceOf(GDALDatasetH ds, const Options& options)
{
    Georeference geo;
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

Transformer MakeTransformer(GDALDatasetH src, GDALDatasetH dst, const Georeference& geo, const Options& options)
{
    StringList transformOptions(CSLSetNameValue(nullptr, "SRC_METHOD", "GEOTRANSFORM"));
    if (geo.assumedLonLat)
        transformOptions.reset(CSLSetNameValue(transformOptions.release(), "SRC_SRS", "EPSG:4326"));
    Transformer transformer(GDALCreateGenImgProjTransformer2(src, dst, transformOptions.get()));
    if (!transformer)
        throw Error("cannot relate " + Quoted(options.input)
                    + " to the map: " + GdalMessage("unsupported coordinate system"));
    return transformer;
}

SpatialRef LonLatSrs()
{
    SpatialRef srs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(srs.get(), "EPSG:4326");
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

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

} // namespace orvane::makedata
