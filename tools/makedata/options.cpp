/*
 * Turns the settings of a run into what the warp needs: a GDAL algorithm for a method name, and
 * the size of the grid to write. CheckOptions raises OptionError at the first setting that can
 * make no map, and for a region ends by running TargetOf, so that its limits on cells count as bad
 * usage too. TargetOf doesn't check the scale, nor that just one of width and cell size is given,
 * so CheckOptions belongs before it.
 */
#include "options.h"

#include "makedata.h"
#include "wording.h"

#include <algorithm>
#include <cmath>

namespace orvane::makedata {
namespace {

struct Method {
    const char* name;
    GDALResampleAlg alg;
};

// FindMethod and ResamplingMethods both read this table, so a method added here is accepted and
// listed at once, in this order.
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

} // namespace

// The match is exact, case included; an empty name finds nothing, which is why CheckOptions tests
// for it first.
std::optional<GDALResampleAlg> FindMethod(const std::string& name)
{
    for (const Method& m : kMethods)
        if (name == m.name)
            return m.alg;
    return std::nullopt;
}

const std::vector<std::string>& ResamplingMethods()
{
    // Built on the first call and kept for the rest of the run, so the reference returned stays
    // valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Method& m : kMethods)
            v.emplace_back(m.name);
        return v;
    }();
    return names;
}

std::string BandNumberFault(std::string_view given)
{
    return "--band needs a number from 1 up, not " + Quoted(std::string(given));
}

std::string ScaleNumberFault(std::string_view given)
{
    return "--scale needs a number from 1 to " + std::to_string(kMaxGridScale) + ", not " + Quoted(std::string(given));
}

// For the whole frame the lattice keeps its default size and only the cells grow: scale 2 gives
// 1920 x 1940 cells, two to a lattice cell each way.
TargetGrid TargetOf(const Options& options)
{
    TargetGrid target;
    if (!options.region) {
        target.columns = kGridWidth * options.scale;
        target.rows = kGridHeight * options.scale;
        return target;
    }
    target.region = true;
    target.area = options.region->area;
    target.name = options.region->named ? options.region->name : std::string();
    const double across =
        options.width > 0 ? options.width : GroundSpanOf(target.area).acrossKm * 1000 / options.cellSize;
    // Taken from the unrounded width, so rounding the columns doesn't skew the rows: 1000.4 across
    // an area half as high as wide gives 1000 x 500.
    const double down = std::round(across * target.area.Height() / target.area.Width());
    const double cells = std::round(across) * down;
    // Compared as doubles before any cast to int, and negated so that a NaN is refused as well as
    // an infinite or too large count.
    if (!(cells <= static_cast<double>(kMaxRegionGridCells)))
        throw OptionError(
            Format("a grid of %s at %s would be %.0f x %.0f cells, %.0f million: a region grid is at most "
                   "%lld million cells (%lld MB); ask for larger cells",
                   options.region->name.c_str(),
                   options.width > 0 ? Format("%d cells across", options.width).c_str()
                                     : Format("%g m cells", options.cellSize).c_str(),
                   std::round(across), down, cells / 1e6, static_cast<long long>(kMaxRegionGridCells / 1'000'000),
                   static_cast<long long>(2 * kMaxRegionGridCells / 1'000'000)));
    if (!(std::round(across) >= 2 && down >= 2))
        throw OptionError(Format("a grid of %s at %g m cells would be less than 2 x 2 cells; ask for smaller cells",
                                 options.region->name.c_str(), options.cellSize));
    target.columns = static_cast<int>(std::round(across));
    target.rows = static_cast<int>(down);
    // Checks look at no more than the map grid's cells: a finer grid's lattice is coarser by a
    // whole factor.
    const int factor = std::max(
        1,
        static_cast<int>(std::ceil(std::max(double(target.columns) / kGridWidth, double(target.rows) / kGridHeight))));
    // 2000 x 1000 cells give factor 3 and a lattice of 666 x 333; the division drops the
    // remainder, so CellsPerLatticeX() is 3.003, not 3. A long thin region could come to 0 on its
    // short side, hence the floor of 1.
    target.latticeColumns = std::max(1, target.columns / factor);
    target.latticeRows = std::max(1, target.rows / factor);
    return target;
}

void CheckOptions(const Options& options)
{
    if (options.band < 1)
        throw OptionError(BandNumberFault(std::to_string(options.band)));
    if (options.scale < 1 || options.scale > kMaxGridScale)
        throw OptionError(ScaleNumberFault(std::to_string(options.scale)));
    if (!options.resampling.empty() && !FindMethod(options.resampling))
        throw OptionError("unknown resampling method " + Quoted(options.resampling));
    if (options.region) {
        // TargetOf ignores the scale for a region, so another value would be dropped silently.
        if (options.scale != 1)
            throw OptionError("--scale is the whole map's; a region grid takes --cell-size or --width");
        // The two tests are equal when both sizes are given or neither is.
        if ((options.cellSize > 0) == (options.width > 0))
            throw OptionError("--region needs the size of its cells: --cell-size METRES or --width CELLS, one of them");
        (void)TargetOf(options);
    } else if (options.cellSize > 0 || options.width > 0) {
        throw OptionError("--cell-size and --width size a region grid: give --region too");
    }
}

} // namespace orvane::makedata
