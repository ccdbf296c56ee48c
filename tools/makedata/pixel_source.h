// The raster the warp reads pixels from: the input itself, or an overview of it, read as signed
// where its bytes are.
#pragma once

#include "gdal_handle.h"
#include "input.h"

#include <optional>

namespace orvane::makedata {

struct PixelSource {
    Dataset overview;          // null when the input is read at full resolution
    Transformer transformer;   // the overview's
    Dataset signedView;        // over the band read, when its bytes are signed
    GDALDatasetH ds = nullptr; // the raster read: the input, its overview or the signed view
    int band = 0;              // and its band
    void* transformerArg = nullptr;
};

// Band `band` of the input (`src`), or of its coarsest overview that still has
// kOverviewPixelsPerCell pixels across and down every cell of `target`; `transformer` takes
// pixels of the target's lattice to input pixels, `dst` is the lattice.
[[nodiscard]] PixelSource ChoosePixelSource(GDALDatasetH src, GDALRasterBandH band, GDALDatasetH dst, void* transformer,
                                            const Georeference& geo, const TargetGrid& target, const Options& options);

// The band's nodata value as the warp sees its pixels (signed, for signed bytes).
[[nodiscard]] std::optional<double> SourceNoData(GDALRasterBandH band);

} // namespace orvane::makedata
