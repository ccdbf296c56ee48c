// The land as polygons (resources/LandPolygons.bin), for maps drawn at K times the grid's size:
// where the built-in mask gives one answer a cell, the outlines say how much of each of the larger
// map's pixels is Japan, foreign land or sea.
#pragma once

#include "grid/frame_view.h"
#include "grid/projection.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

// Lakes are water inside the land's outlines, which have no holes (map/lakes.h).
enum class LandClass : std::uint8_t { kJapan = 1, kForeign = 2, kLake = 3 };

// One outer outline, closed implicitly, in full-size cell coordinates (cell (x, y) spans x..x+1,
// y..y+1). The land's outlines have no holes: their lakes are land, unless the lakes' own
// outlines are given beside them.
struct LandRing {
    LandClass landClass { LandClass::kForeign };
    std::vector<projection::CellPoint> points;
};

// The rings of a land polygon file; raises Error naming `name` when the file is damaged.
[[nodiscard]] std::vector<LandRing> ReadLandPolygons(std::span<const std::uint8_t> bytes,
                                                     std::string_view name = "LandPolygons");
// The built-in rings, read once.
[[nodiscard]] const std::vector<LandRing>& BuiltInLandPolygons();

constexpr int kMaxMapScale = 8;

// Coverage of one class, a row at a time from the top, for a view of the frame: each pixel gets
// the exact share of its area inside the class's rings, 0 to 255. Rings of a class are filled with
// the non-zero rule, so overlapping rings do not cancel.
class CoverageScanner {
public:
    CoverageScanner(std::span<const LandRing> rings, LandClass landClass, const FrameView& view);
    // The whole frame at `scale` pixels a cell.
    CoverageScanner(std::span<const LandRing> rings, LandClass landClass, int scale);
    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    // The next row's coverage into `row` (Width() values); rows past the bottom are empty.
    void NextRow(std::span<std::uint8_t> row);
    // Makes `row`, at or below the next, the next row, with the same coverage as reading up to it.
    void SkipTo(int row);

private:
    struct Edge {
        double x0, y0, x1, y1; // y0 < y1
        double direction;      // +1 downward, -1 upward as drawn
    };
    void AddEdge(projection::CellPoint a, projection::CellPoint b);
    void AddRings(std::span<const LandRing> rings, LandClass landClass, const FrameView& view);
    void AddSpan(const Edge& edge, double top, double bottom);

    int m_width { 0 };
    int m_height { 0 };
    int m_row { 0 };
    std::vector<Edge> m_edges; // sorted by y0
    std::size_t m_nextEdge { 0 };
    std::vector<Edge> m_active;
    std::vector<float> m_accumulator; // coverage differences along the row, two past its end
};

// The classes together: sea is what Japan and foreign land leave of each pixel. Lakes, when
// given (rings of class kLake), are taken out of the land they lie in, shared between Japan and
// foreign land by their shares of the pixel.
class LandCoverage {
public:
    LandCoverage(std::span<const LandRing> rings, const FrameView& view, std::span<const LandRing> lakes = {});
    LandCoverage(std::span<const LandRing> rings, int scale);
    [[nodiscard]] int Width() const { return m_japan.Width(); }
    [[nodiscard]] int Height() const { return m_japan.Height(); }
    void NextRow(std::span<std::uint8_t> japan, std::span<std::uint8_t> foreign, std::span<std::uint8_t> sea);
    // The same with the lakes' share apart: sea, lake, Japan and foreign land add up to 255.
    void NextRow(std::span<std::uint8_t> japan, std::span<std::uint8_t> foreign, std::span<std::uint8_t> sea,
                 std::span<std::uint8_t> lake);
    void SkipTo(int row)
    {
        m_japan.SkipTo(row);
        m_foreign.SkipTo(row);
        if (m_lakes)
            m_lakes->SkipTo(row);
    }

private:
    CoverageScanner m_japan;
    CoverageScanner m_foreign;
    std::optional<CoverageScanner> m_lakes;
    std::vector<std::uint8_t> m_lakeRow;
};

// The whole map's coverage, Width() x Height() bytes a class, row after row.
struct CoverageRaster {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint8_t> japan, foreign, sea;
};
[[nodiscard]] CoverageRaster RasterizeLand(std::span<const LandRing> rings, int scale);

} // namespace orvane
