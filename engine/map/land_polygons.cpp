#include "map/land_polygons.h"

#include "core/error.h"
#include "core/varint_reader.h"
#include "grid/map_geometry.h"
#include "map/resources.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace orvane {
namespace {

// Twice the area of the unit-wide strip of pixel i that lies right of x, integrated from the left:
// the derivative in x is 1 left of the pixel, 1 - f across it and 0 right of it.
double CoverageIntegral(double x, int i)
{
    const double f = x - i;
    if (f <= 0)
        return f;
    if (f >= 1)
        return 0.5;
    return f - f * f / 2;
}

} // namespace

std::vector<LandRing> ReadLandPolygons(std::span<const std::uint8_t> bytes, std::string_view name)
{
    // The layout is described in tools/make_land_polygons.mjs, which writes it.
    VarintReader file(bytes, std::string(name) + " の陸地データが壊れています。");
    const std::uint8_t magic[] = { 'O', 'L', 'P', '1' };
    for (const std::uint8_t expected : magic)
        if (file.Byte() != expected)
            file.Fail();
    const std::uint32_t count = file.U32();
    const std::uint32_t units = file.U32();
    // Every ring takes at least one byte, every point two.
    if (units == 0 || count > file.Left())
        file.Fail();
    std::vector<LandRing> rings(count);
    for (LandRing& ring : rings) {
        const std::uint8_t landClass = file.Byte();
        if (landClass < static_cast<std::uint8_t>(LandClass::kJapan)
            || landClass > static_cast<std::uint8_t>(LandClass::kLake))
            file.Fail();
        ring.landClass = static_cast<LandClass>(landClass);
        const std::uint64_t points = file.Varint();
        if (points > file.Left() / 2)
            file.Fail();
        ring.points.reserve(points);
        std::int64_t x = 0;
        std::int64_t y = 0;
        for (std::uint64_t i = 0; i < points; ++i) {
            x += file.Signed();
            y += file.Signed();
            ring.points.push_back({ static_cast<double>(x) / units, static_cast<double>(y) / units });
        }
    }
    if (file.Left() != 0)
        file.Fail();
    return rings;
}

const std::vector<LandRing>& BuiltInLandPolygons()
{
    static const std::vector<LandRing> rings = ReadLandPolygons(FindResource("LandPolygons"));
    return rings;
}

CoverageScanner::CoverageScanner(std::span<const LandRing> rings, LandClass landClass, int scale)
    : CoverageScanner(rings, landClass, FrameView::AtScale(scale))
{
}

CoverageScanner::CoverageScanner(std::span<const LandRing> rings, LandClass landClass, const FrameView& view)
    : m_width(view.width)
    , m_height(view.height)
    , m_accumulator(static_cast<std::size_t>(m_width) + 2)
{
    AddRings(rings, landClass, view);
    std::ranges::sort(m_edges, {}, &Edge::y0);
}

// The rings' edges in the view's pixels; rings wholly above or below it need none. (Those beside
// it are kept: pressed onto its side they change no pixel's share, but the order of the sums.)
void CoverageScanner::AddRings(std::span<const LandRing> rings, LandClass landClass, const FrameView& view)
{
    for (const LandRing& ring : rings) {
        if (ring.landClass != landClass || ring.points.size() < 3)
            continue;
        const auto [top, bottom] = std::ranges::minmax(ring.points, {}, &projection::CellPoint::y);
        if (bottom.y <= view.top || top.y >= view.bottom)
            continue;
        for (std::size_t i = 0; i < ring.points.size(); ++i)
            AddEdge(view.PixelOf(ring.points[i]), view.PixelOf(ring.points[(i + 1) % ring.points.size()]));
    }
}

// Keeps the edge, cut where it leaves the map's columns and pressed onto the side it lies beyond:
// a pixel's coverage depends only on how far its row's edges pass left of it, which pressing keeps.
void CoverageScanner::AddEdge(projection::CellPoint a, projection::CellPoint b)
{
    if (a.y == b.y || std::max(a.y, b.y) <= 0 || std::min(a.y, b.y) >= m_height)
        return;
    double cuts[4] = { 0.0, 0.0, 0.0, 1.0 };
    int count = 1;
    // A vertical edge crosses no side of the map.
    for (const double side : { 0.0, static_cast<double>(m_width) }) {
        if (a.x == b.x)
            break;
        const double t = (side - a.x) / (b.x - a.x);
        if (t > 0 && t < 1)
            cuts[count++] = t;
    }
    cuts[count++] = 1.0;
    if (count == 4 && cuts[1] > cuts[2])
        std::swap(cuts[1], cuts[2]);
    const double width = m_width;
    for (int i = 0; i + 1 < count; ++i) {
        const auto at = [&](double t) -> projection::CellPoint {
            const double x = t == 0 ? a.x : t == 1 ? b.x : a.x + (b.x - a.x) * t;
            const double y = t == 0 ? a.y : t == 1 ? b.y : a.y + (b.y - a.y) * t;
            return { std::clamp(x, 0.0, width), y };
        };
        const projection::CellPoint p = at(cuts[i]);
        const projection::CellPoint q = at(cuts[i + 1]);
        if (p.y < q.y)
            m_edges.push_back({ p.x, p.y, q.x, q.y, 1.0 });
        else if (p.y > q.y)
            m_edges.push_back({ q.x, q.y, p.x, p.y, -1.0 });
    }
}

// Adds the stretch of `edge` between heights `top` and `bottom` (one row) to the accumulator: pixel i
// of the row gains the edge's height there times the share of the pixel right of the edge, stored
// as differences so that a running sum along the row gives each pixel its coverage.
void CoverageScanner::AddSpan(const Edge& edge, double top, double bottom)
{
    const double y0 = std::max(edge.y0, top);
    const double y1 = std::min(edge.y1, bottom);
    if (y1 <= y0)
        return;
    const double slope = (edge.x1 - edge.x0) / (edge.y1 - edge.y0);
    const double width = m_width;
    const double xa = std::clamp(edge.x0 + (y0 - edge.y0) * slope, 0.0, width);
    const double xb = std::clamp(edge.x0 + (y1 - edge.y0) * slope, 0.0, width);
    const double low = std::min(xa, xb);
    const double high = std::max(xa, xb);
    const double height = (y1 - y0) * edge.direction;
    const int first = static_cast<int>(std::floor(low));
    const int last = std::max(first + 1, static_cast<int>(std::ceil(high))); // one past the last pixel
    float* const cells = m_accumulator.data();
    if (last == first + 1 || high - low < 1e-9) {
        const double covered = height * (1.0 - ((low + high) / 2 - first));
        cells[first] += static_cast<float>(covered);
        cells[first + 1] += static_cast<float>(height - covered);
        return;
    }
    double before = 0.0;
    const double perWidth = height / (high - low);
    for (int i = first; i < last; ++i) {
        const double covered = perWidth * (CoverageIntegral(high, i) - CoverageIntegral(low, i));
        cells[i] += static_cast<float>(covered - before);
        before = covered;
    }
    cells[last] += static_cast<float>(height - before);
}

void CoverageScanner::NextRow(std::span<std::uint8_t> row)
{
    std::ranges::fill(m_accumulator, 0.0f);
    const double top = m_row;
    const double bottom = top + 1;
    while (m_nextEdge < m_edges.size() && m_edges[m_nextEdge].y0 < bottom)
        m_active.push_back(m_edges[m_nextEdge++]);
    std::erase_if(m_active, [&](const Edge& edge) { return edge.y1 <= top; });
    for (const Edge& edge : m_active)
        AddSpan(edge, top, bottom);
    ++m_row;
    float sum = 0.0f;
    const std::size_t width = std::min(row.size(), static_cast<std::size_t>(m_width));
    for (std::size_t x = 0; x < width; ++x) {
        sum += m_accumulator[x];
        row[x] = static_cast<std::uint8_t>(std::min(std::fabs(sum), 1.0f) * 255.0f + 0.5f);
    }
}

// The edges that reading the rows before `row` would have made active, in the same order, so that
// the sums along the next row come out the same to the last bit.
void CoverageScanner::SkipTo(int row)
{
    if (row <= m_row)
        return;
    m_row = row;
    while (m_nextEdge < m_edges.size() && m_edges[m_nextEdge].y0 < m_row)
        m_active.push_back(m_edges[m_nextEdge++]);
    std::erase_if(m_active, [&](const Edge& edge) { return edge.y1 <= m_row - 1; });
}

LandCoverage::LandCoverage(std::span<const LandRing> rings, int scale)
    : LandCoverage(rings, FrameView::AtScale(scale))
{
}

LandCoverage::LandCoverage(std::span<const LandRing> rings, const FrameView& view, std::span<const LandRing> lakes)
    : m_japan(rings, LandClass::kJapan, view)
    , m_foreign(rings, LandClass::kForeign, view)
{
    if (!lakes.empty()) {
        m_lakes.emplace(lakes, LandClass::kLake, view);
        m_lakeRow.resize(static_cast<std::size_t>(view.width));
    }
}

void LandCoverage::NextRow(std::span<std::uint8_t> japan, std::span<std::uint8_t> foreign, std::span<std::uint8_t> sea,
                           std::span<std::uint8_t> lake)
{
    NextRow(japan, foreign, sea);
    const std::size_t width = std::min({ japan.size(), foreign.size(), sea.size(), lake.size() });
    if (!m_lakes) {
        std::fill_n(lake.begin(), width, std::uint8_t { 0 });
        return;
    }
    m_lakes->NextRow(m_lakeRow);
    for (std::size_t x = 0; x < width; ++x) {
        const int land = japan[x] + foreign[x];
        // A lake is water only where the land's outlines have it: none of it lies at sea.
        const int water = std::min<int>(m_lakeRow[x], land);
        lake[x] = static_cast<std::uint8_t>(water);
        if (water == 0)
            continue;
        const int fromJapan = (water * japan[x] + land / 2) / land;
        japan[x] = static_cast<std::uint8_t>(japan[x] - fromJapan);
        foreign[x] = static_cast<std::uint8_t>(foreign[x] - (water - fromJapan));
    }
}

void LandCoverage::NextRow(std::span<std::uint8_t> japan, std::span<std::uint8_t> foreign, std::span<std::uint8_t> sea)
{
    m_japan.NextRow(japan);
    m_foreign.NextRow(foreign);
    const std::size_t width = std::min({ japan.size(), foreign.size(), sea.size() });
    for (std::size_t x = 0; x < width; ++x)
        sea[x] = static_cast<std::uint8_t>(std::max(0, 255 - japan[x] - foreign[x]));
}

CoverageRaster RasterizeLand(std::span<const LandRing> rings, int scale)
{
    LandCoverage coverage(rings, scale);
    CoverageRaster raster { coverage.Width(), coverage.Height(), {}, {}, {} };
    const std::size_t size = static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height);
    raster.japan.resize(size);
    raster.foreign.resize(size);
    raster.sea.resize(size);
    const auto width = static_cast<std::size_t>(raster.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(raster.height); ++y)
        coverage.NextRow(std::span(raster.japan).subspan(y * width, width),
                         std::span(raster.foreign).subspan(y * width, width),
                         std::span(raster.sea).subspan(y * width, width));
    return raster;
}

} // namespace orvane
