// The warp of the input onto the map grid, and the heights it gives.
#include "core/error.h"
#include "gdal_handle.h"
#include "gdal_session.h"
#include "grid/frame_view.h"
#include "grid/projection.h"
#include "gsi/gsi_dem_source.h"
#include "gsi/gsi_tiles.h"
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
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

// The geotransform of rows `firstRow` on of `target`: at --scale 1 from row 0 the map's own.
std::array<double, 6> TargetGeoTransform(const TargetGrid& target, int firstRow)
{
    auto gt = MercatorGeoTransformOf(FrameView::Of(target.area, target.columns, target.rows));
    gt[3] += firstRow * gt[5];
    return gt;
}

// An in-memory raster of doubles of `columns` x `rows` pixels placed by `gt`, in the map's
// projection, without data.
Dataset MakeGrid(int columns, int rows, const std::array<double, 6>& gt)
{
    Dataset dst(GDALCreate(GDALGetDriverByName("MEM"), "", columns, rows, 1, GDT_Float64, nullptr));
    if (!dst)
        throw Error("cannot allocate the map grid: " + GdalMessage("out of memory"));
    GDALSetGeoTransform(dst.get(), const_cast<double*>(gt.data()));
    GDALSetSpatialRef(dst.get(), MapSrs().get());
    GDALSetRasterNoDataValue(GDALGetRasterBand(dst.get(), 1), kNoData);
    return dst;
}

// Rows `firstRow`..`firstRow + rows` of the target: pixel (x, y) of it is cell (x, firstRow + y).
Dataset MakeTargetStrip(const TargetGrid& target, int firstRow, int rows)
{
    return MakeGrid(target.columns, rows, TargetGeoTransform(target, firstRow));
}

// The target's lattice, which the run's checks and the transformers are made for: the map grid at
// --scale 1, pixel (x, y) being cell (x, y).
Dataset MakeLattice(const TargetGrid& target)
{
    return MakeGrid(target.latticeColumns, target.latticeRows,
                    MercatorGeoTransformOf(FrameView::Of(target.area, target.latticeColumns, target.latticeRows)));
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

// Input pixels across and down a cell of the target's lattice, at its centre.
struct PixelsPerCell {
    double across { 0.0 };
    double down { 0.0 };
};

PixelsPerCell PixelsPerLatticeCell(void* transformer, const TargetGrid& target)
{
    const double centreX = target.latticeColumns / 2, centreY = target.latticeRows / 2;
    double xs[] = { centreX + 0.5, centreX + 1.5, centreX + 0.5 };
    double ys[] = { centreY + 0.5, centreY + 0.5, centreY + 1.5 };
    double zs[3] = {};
    int ok[3] = {};
    GDALGenImgProjTransform(transformer, TRUE, 3, xs, ys, zs, ok);
    return { std::hypot(xs[1] - xs[0], ys[1] - ys[0]), std::hypot(xs[2] - xs[0], ys[2] - ys[0]) };
}

// Averaging when a cell of the grid written (1/scale of a map cell each way, or a region grid's
// cell) spans more than one input pixel each way; otherwise bilinear, or for a region grid the
// cubic B-spline the maps at print size interpolate coarser grids with, whose slopes shade
// without facets.
const char* AutomaticMethod(const PixelsPerCell& pixels, const TargetGrid& target)
{
    if (pixels.across > target.CellsPerLatticeX() && pixels.down > target.CellsPerLatticeY())
        return "average";
    return target.region ? "cubicspline" : "bilinear";
}

// A grid finer than the input's pixels is only the input interpolated: worth a note, not a stop.
void NoteCoarseInput(const PixelsPerCell& pixels, const TargetGrid& target, const Options& options)
{
    if (!options.message)
        return;
    if (target.region) {
        const double across = pixels.across / target.CellsPerLatticeX(), down = pixels.down / target.CellsPerLatticeY();
        if (std::min(across, down) < 1)
            options.message(Format("note: %s has about %.2f x %.2f pixels to a cell of the grid: the grid is finer "
                                   "than it and adds no detail to it",
                                   Quoted(options.input).c_str(), across, down));
        return;
    }
    const double least = std::min(pixels.across, pixels.down);
    if (options.scale == 1 || least >= options.scale)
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

// One input warped onto the target: the input, its band and the warp set up for it.
struct SourceRun {
    Options options;       // with `input` this one's name
    std::string inputName; // the input it comes from, as given
    Dataset src;
    GDALRasterBandH band { nullptr };
    Georeference geo;
    Transformer transformer;
    PixelSource pixels;
    ReadSize read;
    std::string method;
    WarpOptions wo;
    double scale { 1 }, offset { 0 }; // the band's, applied after the warp
    std::size_t cellsGiven { 0 };     // cells that took their height from this input
};

// The datasets an input gives, each with the name it goes by: GSI's DEM gives one for each size
// of its meshes' cells, finest first.
std::vector<std::pair<Dataset, std::string>> OpenDatasets(const Options& options)
{
    std::vector<std::pair<Dataset, std::string>> datasets;
    if (gsi::IsTileFolder(options.input)) {
        datasets.emplace_back(gsi::TilePyramid(options.input), options.input);
    } else if (gsi::IsMeshSource(options.input)) {
        for (std::vector<gsi::MeshFile>& group : gsi::GroupsByCellSize(gsi::FindMeshFiles(options.input))) {
            const std::string name = options.input + " (" + group.front().header.type + ")";
            datasets.emplace_back(gsi::MeshMosaic(std::move(group), name), name);
        }
    } else {
        datasets.emplace_back(OpenInput(options), options.input);
    }
    return datasets;
}

// Every input opened and its warp set up. One input must cover the target; of several, each
// gives what it has, and a dataset that misses the target is left out.
std::vector<std::unique_ptr<SourceRun>> PrepareSources(const Options& options, const TargetGrid& target,
                                                       GDALDatasetH lattice)
{
    std::vector<std::string> inputs { options.input };
    inputs.insert(inputs.end(), options.moreInputs.begin(), options.moreInputs.end());
    std::vector<std::unique_ptr<SourceRun>> runs;
    bool several = inputs.size() > 1;
    for (const std::string& input : inputs) {
        Options inputOptions = options;
        inputOptions.input = input;
        auto datasets = OpenDatasets(inputOptions);
        several = several || datasets.size() > 1;
        bool overlaps = false;
        for (auto& [dataset, name] : datasets) {
            auto run = std::make_unique<SourceRun>();
            run->options = inputOptions;
            run->options.input = name;
            run->inputName = input;
            run->src = std::move(dataset);
            run->band = BandOf(run->src.get(), run->options);
            WarnIfNotMetres(run->band, run->options);
            run->geo = GeoreferenceOf(run->src.get(), run->options);
            run->transformer = MakeTransformer(run->src.get(), lattice, run->geo, run->options);
            if (!several)
                CheckCoverage(run->src.get(), run->transformer.get(), run->geo, target, run->options);
            else if (!OverlapsTarget(run->src.get(), run->transformer.get(), target))
                continue;
            overlaps = true;
            const PixelsPerCell pixelsPerCell = PixelsPerLatticeCell(run->transformer.get(), target);
            NoteCoarseInput(pixelsPerCell, target, run->options);
            run->method = options.resampling.empty() ? AutomaticMethod(pixelsPerCell, target) : options.resampling;
            run->pixels = ChoosePixelSource(run->src.get(), run->band, lattice, run->transformer.get(), run->geo,
                                            target, run->options);
            run->read = EstimateRead(run->pixels.ds, run->pixels.transformerArg,
                                     SourcesPerPixel(run->src.get(), options.band), target);
            CheckReadSize(run->read, run->method, run->options);
            run->wo = MakeWarpOptions(run->pixels, lattice, *FindMethod(run->method), run->band, run->read);
            run->scale = GDALGetRasterScale(run->band, nullptr);
            run->offset = GDALGetRasterOffset(run->band, nullptr);
            runs.push_back(std::move(run));
        }
        if (!overlaps)
            throw Error(Quoted(input) + " lies wholly outside the " + (target.region ? "region" : "map"));
    }
    return runs;
}

// What a grid of several inputs cites: each of them that gave it heights, once, in the order
// they were taken.
GridSource CreditOfRuns(const std::vector<std::unique_ptr<SourceRun>>& runs)
{
    GridSource cited;
    std::vector<std::string> credits, citations, sources;
    for (const auto& run : runs) {
        if (run->cellsGiven == 0 && run != runs.front())
            continue;
        const GridSource one = CreditOfSource(run->inputName, MetadataOf(run->src.get(), run->band));
        const auto add = [](std::vector<std::string>& list, const std::string& item) {
            if (!item.empty() && std::ranges::find(list, item) == list.end())
                list.push_back(item);
        };
        add(credits, one.credit);
        add(citations, one.citation);
        add(sources, one.source);
    }
    const auto joined = [](const std::vector<std::string>& list, const char* between) {
        std::string text;
        for (const std::string& item : list)
            text += (text.empty() ? "" : between) + item;
        return text;
    };
    cited.credit = joined(credits, "、");
    cited.citation = joined(citations, " / ");
    cited.source = joined(sources, ", ");
    return cited;
}

// Whole metres from the heights of one strip, appended to the grid's; cells without one are 0 m.
void AppendMetres(const std::vector<double>& metres, HeightGrid& grid)
{
    for (const double unrounded : metres) {
        // A NaN or infinite scale or offset, or a value beyond a double once scaled, is no height.
        if (unrounded == kNoData || !std::isfinite(unrounded)) {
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

// The warp onto the target a strip of rows at a time, so that only one strip is held as doubles:
// at --scale 8 the whole grid would take 480 MB. A strip holds as many cells as the map grid. Each
// input is warped onto the strip in turn, and a cell takes the first that has a height there.
// Linear interpolation commutes with a band's scale and offset, so they are applied after the
// warp.
HeightGrid WarpByStrips(std::vector<std::unique_ptr<SourceRun>>& runs, const TargetGrid& target, const Options& options)
{
    const int height = target.rows;
    const int stripRows = std::max(1, static_cast<int>(kGridCells / static_cast<std::size_t>(target.columns)));
    HeightGrid grid;
    grid.scale = options.scale;
    grid.target = target;
    grid.resampling = runs.front()->method;
    grid.heights.reserve(target.Cells());
    StripProgress progress { &options };
    for (const auto& run : runs)
        run->wo->pProgressArg = &progress;
    const double share = 1.0 / static_cast<double>(runs.size());
    for (int firstRow = 0; firstRow < height; firstRow += stripRows) {
        const int rows = std::min(stripRows, height - firstRow);
        const Dataset strip = MakeTargetStrip(target, firstRow, rows);
        const auto gt = TargetGeoTransform(target, firstRow);
        std::vector<double> metres;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SourceRun& run = *runs[i];
            progress.done = (static_cast<double>(firstRow) + rows * share * static_cast<double>(i)) / height;
            progress.share = share * rows / height;
            GDALSetGenImgProjTransformerDstGeoTransform(run.wo->pTransformerArg, const_cast<double*>(gt.data()));
            // The warp leaves the parts of the strip it has nothing for as they were.
            if (GDALFillRaster(GDALGetRasterBand(strip.get(), 1), kNoData, 0) != CE_None)
                throw Error("cannot clear the map grid: " + GdalMessage("fill failed"));
            const std::vector<double> values = Warp(*run.wo, strip.get(), run.read, run.options);
            if (metres.empty())
                metres.assign(values.size(), kNoData);
            for (std::size_t c = 0; c < values.size(); ++c)
                if (metres[c] == kNoData && values[c] != kNoData) {
                    metres[c] = values[c] * run.scale + run.offset;
                    ++run.cellsGiven;
                }
        }
        AppendMetres(metres, grid);
    }
    for (const auto& run : runs)
        run->wo->pProgressArg = nullptr;
    return grid;
}

void ReportGaps(const HeightGrid& grid, const Options& options)
{
    const std::size_t cells = grid.heights.size();
    const std::string inputs = options.moreInputs.empty() ? Quoted(options.input) : std::string("any input");
    const std::string area = grid.target.region ? "region" : "map's area";
    if (grid.noDataCells == cells)
        throw Error(options.moreInputs.empty() ? Quoted(options.input) + " holds no data over the " + area
                                               : "no input holds data over the " + area);
    if (!options.message)
        return;
    if (grid.noDataCells > 0)
        options.message(Format("warning: %zu of %zu cells (%.2f%%) have no data in %s and are set to 0 m",
                               grid.noDataCells, cells, 100.0 * grid.noDataCells / cells, inputs.c_str()));
    if (grid.clampedCells > 0)
        options.message(Format("warning: %zu cells lie beyond -32768..32767 m and are clamped", grid.clampedCells));
}

HeightGrid WarpInSession(const Options& options)
{
    const TargetGrid target = TargetOf(options);
    const Dataset lattice = MakeLattice(target);
    CheckCellMapping();
    std::vector<std::unique_ptr<SourceRun>> runs = PrepareSources(options, target, lattice.get());
    HeightGrid grid = WarpByStrips(runs, target, options);
    grid.source = CreditOfRuns(runs);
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
