// The warp of the input onto the map grid, and the heights it gives.
#include "core/error.h"
#include "gdal_handle.h"
#include "gdal_session.h"
#include "grid/projection.h"
#include "input.h"
#include "makedata.h"
#include "options.h"
#include "pixel_source.h"
#include "read_size.h"
#include "text/ascii.h"
#include "wording.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvane::makedata {
namespace {

using namespace projection;

constexpr double kNoData = -3.0e38; // marks cells the warp left without a value

// Memory for the warp's buffers; with GDAL's block cache (gdal_session.cpp) and the map's own
// grids, a run stays near 200 MB whatever the input.
constexpr double kWarpMemoryBytes = 64.0 * (1 << 20);

SpatialRef MapSrs()
{
    SpatialRef srs(OSRNewSpatialReference(nullptr));
    OSRSetFromUserInput(srs.get(), kMapCrs);
    return srs;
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

// Checks, for a few cells, that the centre of pixel (x, y) of the warped grid lies in cell
// (x, y) by the map's own formulas, and at its centre.
void CheckCellMapping()
{
    const SpatialRef mapSrs = MapSrs();
    OSRSetAxisMappingStrategy(mapSrs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    const SpatialRef lonLat = LonLatSrs();
    const CoordinateTransform ct(OCTNewCoordinateTransformation(mapSrs.get(), lonLat.get()));
    if (!ct)
        throw Error("cannot set up the map projection: " + GdalMessage("PROJ failed"));

    const auto gt = MercatorGeoTransform();
    constexpr Cell kCells[] = {
        { 0, 0 },     { kGridWidth - 1, 0 }, { 0, kGridHeight - 1 }, { kGridWidth - 1, kGridHeight - 1 }, { 480, 485 },
        { 589, 495 }, { 773, 380 }
    };
    for (const Cell& c : kCells) {
        double x = gt[0] + (c.x + 0.5) * gt[1], y = gt[3] + (c.y + 0.5) * gt[5];
        const bool ok = OCTTransform(ct.get(), 1, &x, &y, nullptr);
        const CellPoint p = CellPointOf(x, y);
        if (!ok || !(CellOf(x, y) == c) || std::abs(p.x - (c.x + 0.5)) > 1e-4 || std::abs(p.y - (c.y + 0.5)) > 1e-4)
            throw Error(Format("internal error: cell (%d, %d) of the warped grid lands at %.6f E %.6f N, "
                               "not in its own cell",
                               c.x, c.y, x, y));
    }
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

void WarnIfNotMetres(GDALRasterBandH band, const Options& options)
{
    if (IsMetres(GDALGetRasterUnitType(band)) || !options.message)
        return;
    options.message(Format("warning: band %d of %s is in '%s', not metres; its values are used as metres", options.band,
                           Quoted(options.input).c_str(), GDALGetRasterUnitType(band)));
}

// GDAL's warp options for `pixels` onto band 1 of `dst`; the options own the arrays they point
// to. The nodata value is that of the input's own band.
WarpOptions MakeWarpOptions(const PixelSource& pixels, GDALDatasetH dst, GDALResampleAlg method, GDALRasterBandH band,
                            const ReadSize& read, const Options& options)
{
    WarpOptions wo(GDALCreateWarpOptions());
    wo->hSrcDS = pixels.ds;
    wo->hDstDS = dst;
    wo->nBandCount = 1;
    wo->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panSrcBands[0] = pixels.band;
    wo->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int)));
    wo->panDstBands[0] = 1;
    wo->eResampleAlg = method;
    wo->eWorkingDataType = GDT_Float64;
    // A VRT derived band holds a buffer of the whole window for each of its sources.
    wo->dfWarpMemoryLimit = kWarpMemoryBytes / read.sources;
    if (const std::optional<double> srcNoData = SourceNoData(band)) {
        wo->padfSrcNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
        wo->padfSrcNoDataReal[0] = *srcNoData;
    }
    wo->padfDstNoDataReal = static_cast<double*>(CPLMalloc(sizeof(double)));
    wo->padfDstNoDataReal[0] = kNoData;
    wo->papszWarpOptions = CSLSetNameValue(nullptr, "INIT_DEST", "NO_DATA");
    wo->pfnTransformer = GDALGenImgProjTransform;
    wo->pTransformerArg = pixels.transformerArg;
    wo->pfnProgress = ReportProgress;
    wo->pProgressArg = const_cast<Options*>(&options);
    return wo;
}

// Runs the warp and reads back the values of every cell (kNoData where there was none).
std::vector<double> Warp(GDALWarpOptions& wo, GDALDatasetH dst, const ReadSize& read, const Options& options)
{
    CPLErr warped = CE_Failure;
    if (const WarpOperation op { GDALCreateWarpOperation(&wo) })
        warped = GDALChunkAndWarpImage(op.get(), 0, 0, kGridWidth, kGridHeight);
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

HeightGrid WarpInSession(const Options& options)
{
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

    const WarpOptions wo = MakeWarpOptions(pixels, dst.get(), *FindMethod(method), band, read, options);
    return HeightsOf(Warp(*wo, dst.get(), read, options), band, method);
}

} // namespace

// A file GDAL was refused is what went wrong: GDAL either failed for want of it, or went on
// without it (a side file holding the band's nodata value or scale, say), which would give a
// wrong map.
HeightGrid WarpToJapanGrid(const Options& options)
{
    CheckOptions(options);
    const GdalSession session;
    const auto throwRefusal = [&] {
        if (const std::string refusal = session.Refusal(); !refusal.empty())
            throw Error("cannot read " + Quoted(options.input) + ": " + refusal);
    };
    HeightGrid grid;
    try {
        grid = WarpInSession(options);
    } catch (const Error&) {
        throwRefusal();
        throw;
    }
    throwRefusal();
    ReportGaps(grid, options);
    return grid;
}

} // namespace orvane::makedata
