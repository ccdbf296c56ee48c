#include "labels/label_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

struct Axis {
    double x, y;
};

// The box's width and height directions on the page, y pointing south.
std::array<Axis, 2> AxesOf(const LabelBox& box)
{
    const double radians = box.angle * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    return { { { c, -s }, { s, c } } };
}

// The box's extent along `axis`, as a centre and a half length.
std::pair<double, double> Projection(const LabelBox& box, Axis axis)
{
    const auto [u, v] = AxesOf(box);
    const double centre = box.centre.x * axis.x + box.centre.y * axis.y;
    const double half =
        box.halfWidth * std::abs(u.x * axis.x + u.y * axis.y) + box.halfHeight * std::abs(v.x * axis.x + v.y * axis.y);
    return { centre, half };
}

} // namespace

LabelBox LabelBox::Around(const LabelRect& rect)
{
    return { { rect.x + rect.width / 2, rect.y + rect.height / 2 }, rect.width / 2, rect.height / 2, 0 };
}

std::array<LabelPoint, 4> LabelBox::Corners() const
{
    const auto [u, v] = AxesOf(*this);
    std::array<LabelPoint, 4> corners;
    constexpr std::array<std::pair<int, int>, 4> kSigns { { { -1, -1 }, { 1, -1 }, { 1, 1 }, { -1, 1 } } };
    for (std::size_t i = 0; i < 4; ++i) {
        const double a = kSigns[i].first * halfWidth, b = kSigns[i].second * halfHeight;
        corners[i] = { centre.x + a * u.x + b * v.x, centre.y + a * u.y + b * v.y };
    }
    return corners;
}

LabelRect LabelBox::Bounds() const
{
    const auto [u, v] = AxesOf(*this);
    const double halfX = halfWidth * std::abs(u.x) + halfHeight * std::abs(v.x);
    const double halfY = halfWidth * std::abs(u.y) + halfHeight * std::abs(v.y);
    return { centre.x - halfX, centre.y - halfY, 2 * halfX, 2 * halfY };
}

LabelBox LabelBox::Grown(double margin) const { return { centre, halfWidth + margin, halfHeight + margin, angle }; }

bool LabelBox::Contains(LabelPoint p) const
{
    const auto [u, v] = AxesOf(*this);
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return std::abs(dx * u.x + dy * u.y) <= halfWidth && std::abs(dx * v.x + dy * v.y) <= halfHeight;
}

bool Overlap(const LabelBox& a, const LabelBox& b)
{
    const auto [au, av] = AxesOf(a);
    const auto [bu, bv] = AxesOf(b);
    for (const Axis axis : { au, av, bu, bv }) {
        const auto [ca, ha] = Projection(a, axis);
        const auto [cb, hb] = Projection(b, axis);
        if (std::abs(ca - cb) >= ha + hb)
            return false;
    }
    return true;
}

CollisionIndex::CollisionIndex(const LabelRect& area, double cellSize)
    : m_area(area)
    , m_cellSize(std::max(cellSize, 1.0))
    , m_columns(std::max(1, static_cast<int>(std::ceil(area.width / m_cellSize))))
    , m_rows(std::max(1, static_cast<int>(std::ceil(area.height / m_cellSize))))
    , m_cells(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows))
{
}

CollisionIndex::CellRange CollisionIndex::CellsOf(const LabelRect& bounds) const
{
    // Boxes past the area's edges are filed in its edge cells.
    const auto cell = [this](double at, double origin, int count) {
        return std::clamp(static_cast<int>(std::floor((at - origin) / m_cellSize)), 0, count - 1);
    };
    return { cell(bounds.x, m_area.x, m_columns), cell(bounds.y, m_area.y, m_rows),
             cell(bounds.Right(), m_area.x, m_columns), cell(bounds.Bottom(), m_area.y, m_rows) };
}

bool CollisionIndex::Collides(const LabelBox& box) const
{
    const LabelRect bounds = box.Bounds();
    const CellRange range = CellsOf(bounds);
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            for (const std::uint32_t i : m_cells[static_cast<std::size_t>(y) * m_columns + x]) {
                if (m_removed[i])
                    continue;
                const LabelRect other = m_boxes[i].Bounds();
                if (other.x < bounds.Right() && bounds.x < other.Right() && other.y < bounds.Bottom()
                    && bounds.y < other.Bottom() && Overlap(box, m_boxes[i]))
                    return true;
            }
    return false;
}

std::vector<std::size_t> CollisionIndex::Colliding(const LabelBox& box) const
{
    std::vector<std::size_t> found;
    const LabelRect bounds = box.Bounds();
    const CellRange range = CellsOf(bounds);
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            for (const std::uint32_t i : m_cells[static_cast<std::size_t>(y) * m_columns + x])
                if (!m_removed[i] && Overlap(box, m_boxes[i]))
                    found.push_back(i);
    std::ranges::sort(found);
    // std::unique rather than std::ranges::unique, which clang 14 cannot compile against
    // libstdc++ 12 (the fuzz build's).
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void CollisionIndex::Remove(std::size_t box) { m_removed.at(box) = true; }

std::size_t CollisionIndex::Add(const LabelBox& box)
{
    const auto index = static_cast<std::uint32_t>(m_boxes.size());
    m_boxes.push_back(box);
    m_removed.push_back(false);
    const CellRange range = CellsOf(box.Bounds());
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            m_cells[static_cast<std::size_t>(y) * m_columns + x].push_back(index);
    return index;
}

} // namespace orvane
