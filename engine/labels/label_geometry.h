// The shapes labels take on the map: points and boxes in the map's pixels (x east, y south), a box
// turned by its label's angle, and the collision detector that keeps them apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

struct LabelPoint {
    double x { 0 };
    double y { 0 };
};

// An axis-aligned rectangle.
struct LabelRect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    [[nodiscard]] double Right() const { return x + width; }
    [[nodiscard]] double Bottom() const { return y + height; }
    [[nodiscard]] bool Contains(LabelPoint p) const
    {
        return p.x >= x && p.x <= Right() && p.y >= y && p.y <= Bottom();
    }
};

// A rectangle turned `angle` degrees counter-clockwise (as seen) about its centre: its width lies
// along (cos, -sin) of the angle.
struct LabelBox {
    LabelPoint centre;
    double halfWidth { 0 };
    double halfHeight { 0 };
    double angle { 0 };

    [[nodiscard]] static LabelBox Around(const LabelRect& rect);
    // Corners in order around the box.
    [[nodiscard]] std::array<LabelPoint, 4> Corners() const;
    [[nodiscard]] LabelRect Bounds() const;
    // The same box grown by `margin` on every side.
    [[nodiscard]] LabelBox Grown(double margin) const;
    [[nodiscard]] bool Contains(LabelPoint p) const;
};

// Whether two boxes share any point of their insides (boxes that only touch do not), by the
// separating axis theorem.
[[nodiscard]] bool Overlap(const LabelBox& a, const LabelBox& b);

// The boxes placed so far, filed by the cells of a grid over the map, asked before each placement
// (greedy, in priority order, as Mapnik's label collision detector is).
class CollisionIndex {
public:
    // A grid of `cellSize` pixels a cell over `area`; boxes outside it are still found.
    CollisionIndex(const LabelRect& area, double cellSize);

    [[nodiscard]] bool Collides(const LabelBox& box) const;
    // The numbers of the boxes `box` overlaps, in the order they were filed.
    [[nodiscard]] std::vector<std::size_t> Colliding(const LabelBox& box) const;
    // Files `box` and returns its number.
    std::size_t Add(const LabelBox& box);
    // Takes a box out: it collides with nothing from now on.
    void Remove(std::size_t box);
    [[nodiscard]] const std::vector<LabelBox>& Boxes() const { return m_boxes; }

private:
    struct CellRange {
        int x0, y0, x1, y1;
    };
    [[nodiscard]] CellRange CellsOf(const LabelRect& bounds) const;

    LabelRect m_area;
    double m_cellSize;
    int m_columns;
    int m_rows;
    std::vector<LabelBox> m_boxes;
    std::vector<bool> m_removed;
    std::vector<std::vector<std::uint32_t>> m_cells;
};

} // namespace orvane
