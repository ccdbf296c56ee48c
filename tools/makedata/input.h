// The input: the one grid of it to read, its band, its georeferencing, and whether it covers the
// map.
#pragma once

#include "gdal_handle.h"
#include "makedata.h"

#include <array>

namespace orvane::makedata {

// Opens the input, or the one grid of it that options.subdataset names. The input must be a file
// RefusalOf lets through, a folder, or a name GDAL understands.
[[nodiscard]] Dataset OpenInput(const Options& options);

// Band options.band of the input.
[[nodiscard]] GDALRasterBandH BandOf(GDALDatasetH src, const Options& options);

struct Georeference {
    std::array<double, 6> gt {};
    SpatialRef srs;             // the input's own coordinate system, null when it has none
    bool assumedLonLat = false; // no coordinate system: taken as WGS 84 longitude/latitude
};

// The input's geotransform and coordinate system. A grid without a coordinate system whose x and
// y fit longitude and latitude is taken as WGS 84, with a note saying so.
[[nodiscard]] Georeference GeoreferenceOf(GDALDatasetH ds, const Options& options);

// Map pixel <-> pixel of `src` (the input or its overview), `dst` being the map grid. The input's
// geotransform handles any orientation of its rows (north-up, south-up) and columns.
[[nodiscard]] Transformer MakeTransformer(GDALDatasetH src, GDALDatasetH dst, const Georeference& geo,
                                          const Options& options);

// WGS 84 longitude/latitude, x being the longitude.
[[nodiscard]] SpatialRef LonLatSrs();

// Fails the run, saying how much of the map (or the region) is missing, when the centre of any
// cell of the target's lattice falls outside the input grid. `transformer` takes the lattice's
// pixels to input pixels.
void CheckCoverage(GDALDatasetH src, void* transformer, const Georeference& geo, const TargetGrid& target,
                   const Options& options);

// Whether the centre of any cell of the target's lattice falls inside the input grid.
[[nodiscard]] bool OverlapsTarget(GDALDatasetH src, void* transformer, const TargetGrid& target);

} // namespace orvane::makedata
