#include "map/map_lines.h"

#include "core/error.h"
#include "core/varint_reader.h"
#include "map/passes/border_overlay.h"
#include "map/resources.h"
#include "text/number_text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace orvane {
namespace {

using projection::CellPoint;

double DistanceToSegment(CellPoint p, CellPoint a, CellPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The three colours mixed by their shares of the pixel, channel by channel; fourth byte 0.
std::uint32_t MixTwo(std::uint32_t a, int wa, std::uint32_t b, int wb)
{
    const int total = wa + wb;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = static_cast<int>(a >> shift & 0xFF) * wa + static_cast<int>(b >> shift & 0xFF) * wb;
        pixel |= static_cast<std::uint32_t>((sum + total / 2) / total) << shift;
    }
    return pixel;
}

} // namespace

std::vector<Polyline> ReadBorderLines(std::span<const std::uint8_t> listBytes)
{
    std::vector<Polyline> lines;
    ReadBorderList(listBytes,
                   [&](std::string_view flagText, std::string_view latitudeText, std::string_view longitudeText) {
                       const std::int32_t flag = TextToInteger(flagText);
                       const auto latitude = static_cast<double>(TextToDecimal(latitudeText));
                       const auto longitude = static_cast<double>(TextToDecimal(longitudeText));
                       if (latitude == 0.0 || longitude == 0.0)
                           return;
                       if (flag == 0 || lines.empty())
                           lines.emplace_back();
                       lines.back().push_back(projection::CellPointOf(longitude, latitude));
                   });
    return lines;
}

std::vector<Polyline> ReadCoastLines(std::span<const LandRing> rings)
{
    const auto beyondEdge = [](CellPoint a, CellPoint b) {
        return (a.x <= 0 && b.x <= 0) || (a.y <= 0 && b.y <= 0) || (a.x >= kGridWidth && b.x >= kGridWidth)
            || (a.y >= kGridHeight && b.y >= kGridHeight);
    };
    std::vector<Polyline> lines;
    for (const LandRing& ring : rings) {
        const auto& points = ring.points;
        bool drawing = false;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const CellPoint a = points[i];
            const CellPoint b = points[(i + 1) % points.size()];
            if (beyondEdge(a, b)) {
                drawing = false;
                continue;
            }
            if (!drawing)
                lines.push_back({ a });
            drawing = true;
            lines.back().push_back(b);
        }
    }
    return lines;
}

std::vector<Polyline> ReadCountryBorders(std::span<const std::uint8_t> bytes, std::string_view name)
{
    // The layout is described in tools/make_land_polygons.mjs, which writes the file.
    VarintReader file(bytes, std::string(name) + " の国境データが壊れています。");
    for (const char expected : { 'O', 'C', 'B', '1' })
        if (file.Byte() != static_cast<std::uint8_t>(expected))
            file.Fail();
    const std::uint32_t count = file.U32();
    const std::uint32_t units = file.U32();
    if (units == 0 || count > file.Left())
        file.Fail();
    std::vector<Polyline> lines(count);
    for (Polyline& line : lines) {
        const std::uint64_t points = file.Varint();
        if (points > file.Left() / 2)
            file.Fail();
        line.reserve(points);
        std::int64_t x = 0;
        std::int64_t y = 0;
        for (std::uint64_t i = 0; i < points; ++i) {
            x += file.Signed();
            y += file.Signed();
            line.push_back({ static_cast<double>(x) / units, static_cast<double>(y) / units });
        }
    }
    if (file.Left() != 0)
        file.Fail();
    return lines;
}

const std::vector<Polyline>& BuiltInCountryBorders()
{
    static const std::vector<Polyline> lines = ReadCountryBorders(FindResource("CountryBorders"));
    return lines;
}

double LineCoverage(double distance, double width)
{
    return std::max(0.0, std::min(distance + 0.5, width / 2) - std::max(distance - 0.5, -width / 2));
}

LineRaster::LineRaster(const std::vector<Polyline>& lines, const FrameView& view, double width, TColor colour,
                       int bandRows)
    : m_viewWidth(view.width)
    , m_width(width)
    , m_colour(PixelFromRgb(ColorToRGB(colour)))
    , m_bands(static_cast<std::size_t>((view.height + bandRows - 1) / bandRows))
{
    const double reach = Reach();
    for (const auto& line : lines)
        for (std::size_t i = 0; i < line.size(); ++i) {
            const CellPoint a = view.PixelOf(line[i]);
            const CellPoint b = i + 1 < line.size() ? view.PixelOf(line[i + 1]) : a;
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
            const int y1 = std::min(view.height - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
            if (std::max(a.x, b.x) + reach < 0 || std::min(a.x, b.x) - reach > view.width)
                continue;
            for (int band = y0 / bandRows; band <= y1 / bandRows && y0 <= y1; ++band)
                m_bands[static_cast<std::size_t>(band)].push_back({ a, b });
        }
}

void LineRaster::Draw(std::span<std::uint32_t> band, int top, int index, std::vector<std::uint8_t>& covered) const
{
    const auto& segments = m_bands[static_cast<std::size_t>(index)];
    if (segments.empty())
        return;
    const int width = m_viewWidth;
    const int rows = static_cast<int>(band.size()) / width;
    covered.assign(band.size(), 0);
    const double reach = Reach();
    for (const auto& [a, b] : segments) {
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
        const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
        const int y0 = std::max(top, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
        const int y1 = std::min(top + rows - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double share = LineCoverage(DistanceToSegment({ x + 0.5, y + 0.5 }, a, b), m_width);
                std::uint8_t& cell = covered[static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width)
                                             + static_cast<std::size_t>(x)];
                cell = std::max(cell, static_cast<std::uint8_t>(std::lround(std::min(share, 1.0) * 255)));
            }
    }
    for (std::size_t i = 0; i < band.size(); ++i)
        if (covered[i] != 0)
            band[i] = MixTwo(m_colour, covered[i], band[i], 255 - covered[i]);
}

} // namespace orvane
