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
#include "source_credit.h"
#include "text/ascii.h"
#include "wording.h"

#include <algorithm>
#include <array>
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

// The geotransform of rows `firstRow` on of the grid of `scale` cells a map cell each way: the
// map's own at scale 1 from row 0.
std::array<double, 6> GridGeoTransform(int scale, int firstRow)
{
    auto gt = MercatorGeoTransform();
    gt[1] /= scale;
    gt[5] /= scale;
    gt[3] += firstRow * gt[5];
    return gt;
}

// Rows `firstRow`..`firstRow + rows` of the grid of `scale` cells a map cell each way, as an
// in-memory raster of doubles: pixel (x, y) of it is cell (x, firstRow + y). By default the map
// grid, pixel (x, y) being cell (x, y).
Dataset MakeTargetGrid(int scale = 1, int firstRow = 0, int rows = kGridHeight)
{
    Dataset dst(GDALCreate(GDALGetDriverByName("MEM"), "", kGridWidth * scale, rows, 1, GDT_Float64, nullptr));
    if (!dst)
        throw Error("cannot allocate the map grid: " + GdalMessage("out of memory"));
    auto gt = GridGeoTransform(scale, firstRow);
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

// Input pixels across and down a map cell, at the map's centre.
struct PixelsPerCell {
    double across { 0.0 };
    double down { 0.0 };
};

PixelsPerCell PixelsPerMapCell(void* transformer)
{
    double xs[] = { kCentreX + 0.5, kCentreX + 1.5, kCentreX + 0.5 };
    double ys[] = { kCentreY + 0.5, kCentreY + 0.5, kCentreY + 1.5 };
    double zs[3] = {};
    int ok[3] = {};
    GDALGenImgProjTransform(transformer, TRUE, 3, xs, ys, zs, ok);
    return { std::hypot(xs[1] - xs[0], ys[1] - ys[0]), std::hypot(xs[2] - xs[0], ys[2] - ys[0]) };
}

// Averaging when a cell of the grid written (1/scale of a map cell each way) spans more than one
// input pixel each way, bilinear otherwise.
const char* AutomaticMethod(const PixelsPerCell& pixels, int scale)
{
    return pixels.across > scale && pixels.down > scale ? "average" : "bilinear";
}

// A grid finer than the input's pixels is only the input interpolated: worth a note, not a stop.
void NoteCoarseInput(const PixelsPerCell& pixels, const Options& options)
{
    const double least = std::min(pixels.across, pixels.down);
    if (options.scale == 1 || least >= options.scale || !options.message)
        return;
    const int finest = std::max(1, static_cast<int>(least));
    options.message(Format("note: %s has about %.2f x %.2f pixels to a map cell, fewer than the %d x %d cells "
                           "of --scale %d: the grid adds no detail to it beyond --scale %d",
                           Quoted(options.input).c_str(), pixels.across, pixels.down, options.scale, options.scale,
                           options.scale, finest));
}

// The progress of one strip of the grid as a share of the whole run.
struct StripProgress {
    const Options* options { nullptr };
    double done { 0.0 };
    double share { 1.0 };
};

int CPL_STDCALL ReportProgress(double fraction, const char*, void* arg)
{
    const auto* strip = static_cast<const StripProgress*>(arg);
    const Options* options = strip->options;
    return !options->progress || options->progress(strip->done + strip->share * fraction) ? TRUE : FALSE;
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
                            const ReadSize& read)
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
    wo->pfnProgress = ReportProgress; // its argument is set strip by strip (WarpByStrips)
    return wo;
}

// Runs the warp onto `dst` and reads back the values of every cell of it (kNoData where there was
// none).
std::vector<double> Warp(GDALWarpOptions& wo, GDALDatasetH dst, const ReadSize& read, const Options& options)
{
    const int width = GDALGetRasterXSize(dst), height = GDALGetRasterYSize(dst);
    wo.hDstDS = dst;
    CPLErr warped = CE_Failure;
    if (const WarpOperation op { GDALCreateWarpOperation(&wo) })
        warped = GDALChunkAndWarpImage(op.get(), 0, 0, width, height);
    if (warped != CE_None) {
        if (CPLGetLastErrorNo() == CPLE_UserInterrupt)
            throw Error("interrupted");
        if (GdalRanOutOfMemory())
            throw Error("ran out of memory reading " + Quoted(options.input) + ": " + Describe(read) + "; "
                        + ShrinkAdvice(read));
        throw Error("cannot read " + Quoted(options.input) + ": " + GdalMessage("warp failed"));
    }
    std::vector<double> values(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (GDALRasterIO(GDALGetRasterBand(dst, 1), GF_Read, 0, 0, width, height, values.data(), width, height, GDT_Float64,
                     0, 0)
        != CE_None)
        throw Error("cannot read the warped grid: " + GdalMessage("read failed"));
    return values;
}

// Whole metres from the warped values, appended to the grid's. Linear interpolation commutes with
// the band's scale and offset, so they are applied here, after the warp.
void AppendHeights(const std::vector<double>& values, GDALRasterBandH band, HeightGrid& grid)
{
    const double scale = GDALGetRasterScale(band, nullptr);
    const double offset = GDALGetRasterOffset(band, nullptr);
    for (const double value : values) {
        // A NaN or infinite scale or offset, or a value beyond a double once scaled, is no height.
        const double unrounded = value * scale + offset;
        if (value == kNoData || !std::isfinite(unrounded)) {
            grid.heights.push_back(0);
            ++grid.noDataCells;
            continue;
        }
        const double metres = std::round(unrounded);
        const double clamped = std::clamp(metres, -32768.0, 32767.0);
        if (clamped != metres)
            ++grid.clampedCells;
        grid.heights.push_back(static_cast<std::int16_t>(clamped));
    }
}

// The warp onto the grid of options.scale cells a map cell, a strip of rows at a time so that
// only one strip is held as doubles: at --scale 8 the whole grid would take 480 MB. A strip holds
// as many cells as the map grid, so at --scale 1 the one strip is `mapGrid` itself, which the
// transformer was made for. Finer strips move the transformer's target onto themselves.
HeightGrid WarpByStrips(GDALWarpOptions& wo, GDALDatasetH mapGrid, GDALRasterBandH band, const std::string& method,
                        const ReadSize& read, const Options& options)
{
    const int scale = options.scale;
    const int height = kGridHeight * scale;
    const int stripRows = static_cast<int>(kGridCells / static_cast<std::size_t>(kGridWidth * scale));
    HeightGrid grid;
    grid.resampling = method;
    grid.scale = scale;
    grid.heights.reserve(GridFileSizeAtScale(scale) / 2);
    StripProgress progress { &options };
    wo.pProgressArg = &progress;
    for (int firstRow = 0; firstRow < height; firstRow += stripRows) {
        const int rows = std::min(stripRows, height - firstRow);
        progress.done = static_cast<double>(firstRow) / height;
        progress.share = static_cast<double>(rows) / height;
        if (scale == 1) {
            AppendHeights(Warp(wo, mapGrid, read, options), band, grid);
            continue;
        }
        const Dataset strip = MakeTargetGrid(scale, firstRow, rows);
        const auto gt = GridGeoTransform(scale, firstRow);
        GDALSetGenImgProjTransformerDstGeoTransform(wo.pTransformerArg, gt.data());
        AppendHeights(Warp(wo, strip.get(), read, options), band, grid);
    }
    wo.pProgressArg = nullptr;
    return grid;
}

void ReportGaps(const HeightGrid& grid, const Options& options)
{
    const std::size_t cells = grid.heights.size();
    if (grid.noDataCells == cells)
        throw Error(Quoted(options.input) + " holds no data over the map's area");
    if (!options.message)
        return;
    if (grid.noDataCells > 0)
        options.message(Format("warning: %zu of %zu cells (%.2f%%) have no data in %s and are set to 0 m",
                               grid.noDataCells, cells, 100.0 * grid.noDataCells / cells,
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
    const PixelsPerCell pixelsPerCell = PixelsPerMapCell(transformer.get());
    NoteCoarseInput(pixelsPerCell, options);
    const std::string method =
        options.resampling.empty() ? AutomaticMethod(pixelsPerCell, options.scale) : options.resampling;

    const PixelSource pixels = ChoosePixelSource(src.get(), band, dst.get(), transformer.get(), geo, options);
    const ReadSize read = EstimateRead(pixels.ds, pixels.transformerArg, SourcesPerPixel(src.get(), options.band));
    CheckReadSize(read, method, options);

    const WarpOptions wo = MakeWarpOptions(pixels, dst.get(), *FindMethod(method), band, read);
    HeightGrid grid = WarpByStrips(*wo, dst.get(), band, method, read, options);
    grid.source = CreditOfSource(options.input, MetadataOf(src.get(), band));
    return grid;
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
