// orvane-makedata: builds JapanMap.dat from any elevation model GDAL can read.
#pragma once

#include "core/error.h"
#include "grid/fine_grid.h"
#include "grid/grid_source.h"
#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "grid/region_grid.h"
#include "region/region.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::makedata {

struct Options {
    // Any raster GDAL opens, or "NETCDF:file:var" and the like; GSI's DEM as downloaded (a mesh's
    // XML file, a zip of them or a folder of either, gsi/gsi_dem_source.h); a folder of GSI's
    // elevation tiles z/x/y.png (gsi/gsi_tiles.h).
    std::string input;
    // Further inputs, each taken where the ones before it have no data: land from GSI, then the
    // sea from ETOPO or GEBCO.
    std::vector<std::string> moreInputs;
    // kStandardOutput ("-", core/atomic_file.h) writes the grid to standard output.
    std::string output = "JapanMap.dat";
    int band = 1;           // 1-based
    std::string subdataset; // grid to pick when the input holds several
    std::string resampling; // GDAL method name; empty chooses by resolution
    bool force = false;     // replace an existing output
    // Cells a map cell each way: the grid written is 960 scale x 970 scale cells over the map's
    // extent (grid/fine_grid.h), 1 to kMaxGridScale.
    int scale = 1;
    // A region grid (grid/region_grid.h) of a part of the frame instead of the whole, at cells of
    // `cellSize` metres on the ground at the region's centre, or `width` cells across; its rows
    // follow from its shape, its cells square in the frame's.
    std::optional<Region> region;
    double cellSize = 0;
    int width = 0;
    // Called with the fraction done (0..1); returning false stops the run, which then fails and
    // leaves no output behind.
    std::function<bool(double)> progress;
    // Called once the map is made, just before the output file is created (not for standard
    // output). From then on a stop must come through `progress`, so that the unfinished file is
    // removed.
    std::function<void()> creatingOutput;
    // Notes and warnings for the user, one line each, without a prefix.
    std::function<void(const std::string&)> message;
};

// The grid a run writes: the whole frame at `scale`, or a region.
struct TargetGrid {
    FrameRect area;
    int columns { kGridWidth };
    int rows { kGridHeight };
    bool region { false };
    std::string name; // the region's name, for its grid's header
    // The lattice the run's checks look at: the target itself, or at most 960 x 970 cells over the
    // same area, for a finer one.
    int latticeColumns { kGridWidth };
    int latticeRows { kGridHeight };

    [[nodiscard]] double CellsPerLatticeX() const { return double(columns) / latticeColumns; }
    [[nodiscard]] double CellsPerLatticeY() const { return double(rows) / latticeRows; }
    [[nodiscard]] std::uint64_t Cells() const { return std::uint64_t(columns) * std::uint64_t(rows); }
    [[nodiscard]] RegionGridShape Shape() const { return { area, columns, rows, name }; }
};

// The grid `options` ask for; raises OptionError for a region grid of more than
// kMaxRegionGridCells cells, or one of fewer than 2 x 2.
[[nodiscard]] TargetGrid TargetOf(const Options& options);

struct HeightGrid {
    std::vector<std::int16_t> heights; // the target's cells, row by row from the north-west cell
    int scale = 1;                     // cells a map cell each way
    TargetGrid target;
    std::string resampling;       // method actually used (the first input's, with several)
    std::size_t noDataCells = 0;  // cells without data in any input, set to 0 m
    std::size_t clampedCells = 0; // cells beyond the int16 range, clamped
    GridSource source;            // what the grid cites (source_credit.h): every input that gave it heights
};

// Options that can make no map, whatever the input: the command line's bad usage. What() is in
// the command line's words.
class OptionError : public Error {
public:
    using Error::Error;
};

// The map grid as a GDAL raster: a coordinate system under which pixel (x, y) of
// projection::MercatorGeoTransform() is cell (x, y).
inline constexpr const char* kMapCrs = projection::kMercatorCrs;

// The most input pixels a run reads: those of the input (or of the overview read) that lie
// under the map, times the sources a VRT derived band combines for each; half as many with
// --resampling mode, which is several times slower. The warp takes some 20-40 ns a pixel (mode
// 140), so this keeps a run under half a minute; a 7.5" grid of Japan (142 million pixels under
// the map) is well within it. A larger input is refused before any reading.
inline constexpr std::int64_t kMaxSourcePixels = 250'000'000;

// Resampling methods accepted by Options::resampling.
[[nodiscard]] const std::vector<std::string>& ResamplingMethods();

// "--band needs a number from 1 up, not '<given>'": the words for a band that can be no band.
[[nodiscard]] std::string BandNumberFault(std::string_view given);

// "--scale needs a number from 1 to 8, not '<given>'".
[[nodiscard]] std::string ScaleNumberFault(std::string_view given);

// Raises OptionError when options.band, options.scale or options.resampling can make no map.
void CheckOptions(const Options& options);

// Warps the input onto the map grid (or the region's); with more inputs, each cell takes the first
// input that has data there. Writes nothing. An input much finer than the map is read
// from its coarsest overview that still has 4 x 4 pixels a cell. Raises OptionError as
// CheckOptions does, and orvane::Error with a message for the user when the map cannot be made,
// before any reading when it would take more than kMaxSourcePixels.
[[nodiscard]] HeightGrid WarpToJapanGrid(const Options& options);

// WarpToJapanGrid, then writes options.output (GridFileSizeAtScale(options.scale) bytes, or a
// region grid with its header) through WriteFileAtomically, so the output appears only once
// complete, and nothing is created before the warp is done; then the side file that says where
// its heights come from (grid/grid_source.h) beside it. Raises orvane::Error as WarpToJapanGrid
// does, and when the output or its side file cannot be written.
HeightGrid BuildJapanMap(const Options& options);

} // namespace orvane::makedata
