#include "pixel_source.h"

#include "core/error.h"
#include "gdal_session.h"
#include "grid/projection.h"
#include "gsi/gsi_tiles.h"
#include "wording.h"

#include <gdal_vrt.h>

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace orvane::makedata {
namespace {

using projection::Cell;

// Averaging 4 x 4 pixels or more gives a cell's mean about as well as averaging hundreds, so an
// overview that still has that many is read instead of the full resolution.
constexpr double kOverviewPixelsPerCell = 4.0;

constexpr const char* kSignedBytesFunction = "orvane_signed_bytes";

// Input pixels across and down a map cell, the least of a few cells spread over the map.
struct CellSpan {
    double columns, rows;
};

CellSpan PixelsPerCell(void* transformer, const TargetGrid& target)
{
    const int columns = target.latticeColumns, rows = target.latticeRows;
    const Cell kSamples[] = {
        { 0, 0 }, { columns - 1, 0 }, { 0, rows - 1 }, { columns - 1, rows - 1 }, { columns / 2, rows / 2 }
    };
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
// every cell of the grid written (a map cell at --scale 1, 1/K of one each way at K; a region
// grid's cell), or -1 to read the full resolution.
int ChooseOverview(GDALDatasetH src, GDALRasterBandH band, void* transformer, const TargetGrid& target)
{
    const CellSpan latticeCell = PixelsPerCell(transformer, target);
    const CellSpan span { latticeCell.columns / target.CellsPerLatticeX(),
                          latticeCell.rows / target.CellsPerLatticeY() };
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

// GDAL before 3.7 has no signed byte type: a band of signed bytes (netCDF's byte, a TIFF's signed
// 8-bit samples) is a Byte band marked PIXELTYPE=SIGNEDBYTE, which the warp would read as 0..255,
// -100 m as 156 m. (From 3.7 on, drivers give such a band the type Int8 instead.)
bool HasSignedBytes(GDALRasterBandH band)
{
    const char* pixelType = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
    return GDALGetRasterDataType(band) == GDT_Byte && pixelType && EQUAL(pixelType, "SIGNEDBYTE");
}

double SignedByte(double value) { return value >= 128 ? value - 256 : value; }

// A VRT pixel function: the bytes of its one source, read as two's complement.
CPLErr ReadSignedBytes(void** sources, int sourceCount, void* out, int width, int height, GDALDataType sourceType,
                       GDALDataType outType, int pixelSpace, int lineSpace)
{
    if (sourceCount != 1)
        return CE_Failure;
    try {
        const int sourceSize = GDALGetDataTypeSizeBytes(sourceType);
        std::vector<double> line(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            GDALCopyWords(static_cast<GByte*>(sources[0]) + static_cast<std::size_t>(y) * width * sourceSize,
                          sourceType, sourceSize, line.data(), GDT_Float64, sizeof(double), width);
            std::transform(line.begin(), line.end(), line.begin(), SignedByte);
            GDALCopyWords(line.data(), GDT_Float64, sizeof(double),
                          static_cast<GByte*>(out) + static_cast<std::ptrdiff_t>(y) * lineSpace, outType, pixelSpace,
                          width);
        }
    } catch (const std::bad_alloc&) {
        CPLError(CE_Failure, CPLE_OutOfMemory, "cannot allocate a line of %d pixels", width);
        return CE_Failure;
    }
    return CE_None;
}

// Band `band` of `pixels` as a VRT of the same size whose values are its bytes taken as signed.
// Its pixels are those of `pixels`, so the transformer made for `pixels` serves it.
Dataset SignedByteView(GDALDatasetH pixels, int band)
{
    static const bool kRegistered = GDALAddDerivedBandPixelFunc(kSignedBytesFunction, ReadSignedBytes) == CE_None;
    const int width = GDALGetRasterXSize(pixels), height = GDALGetRasterYSize(pixels);
    Dataset view(VRTCreate(width, height));
    const std::string function = std::string("PixelFunctionType=") + kSignedBytesFunction;
    const char* const bandOptions[] = { "subClass=VRTDerivedRasterBand", function.c_str(), nullptr };
    if (!kRegistered || !view || GDALAddBand(view.get(), GDT_Int16, const_cast<char**>(bandOptions)) != CE_None
        || VRTAddSimpleSource(GDALGetRasterBand(view.get(), 1), GDALGetRasterBand(pixels, band), 0, 0, width, height, 0,
                              0, width, height, nullptr, VRT_NODATA_UNSET)
            != CE_None)
        throw Error("cannot read signed bytes: " + GdalMessage("VRT failed"));
    return view;
}

} // namespace

PixelSource ChoosePixelSource(GDALDatasetH src, GDALRasterBandH band, GDALDatasetH dst, void* transformer,
                              const Georeference& geo, const TargetGrid& target, const Options& options)
{
    PixelSource pixels;
    pixels.ds = src;
    pixels.band = options.band;
    pixels.transformerArg = transformer;
    if (const int level = ChooseOverview(src, band, transformer, target); level >= 0) {
        // The tiles' coarser zoom levels are datasets of their own, held by the input.
        if (gsi::IsTilePyramid(src)) {
            pixels.ds = GDALGetBandDataset(GDALGetOverview(band, level));
        } else {
            pixels.overview = OpenOverview(src, level, options);
            pixels.ds = pixels.overview.get();
        }
        pixels.transformer = MakeTransformer(pixels.ds, dst, geo, options);
        pixels.transformerArg = pixels.transformer.get();
    }
    if (HasSignedBytes(band)) {
        pixels.signedView = SignedByteView(pixels.ds, pixels.band);
        pixels.ds = pixels.signedView.get();
        pixels.band = 1;
    }
    return pixels;
}

std::optional<double> SourceNoData(GDALRasterBandH band)
{
    int hasNoData = FALSE;
    const double noData = GDALGetRasterNoDataValue(band, &hasNoData);
    if (!hasNoData)
        return std::nullopt;
    // Drivers give a signed band's nodata either way: netCDF as -5, a TIFF as written (251).
    return HasSignedBytes(band) ? SignedByte(noData) : noData;
}

} // namespace orvane::makedata
