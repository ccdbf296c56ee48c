#include "map/scaled_map.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "grid/scaled_heights.h"
#include "map/orvane_map.h"
#include "map/palette.h"
#include "map/passes/border_overlay.h"
#include "map/passes/relief_shading.h"
#include "map/resources.h"
#include "text/number_text.h"
#include "text/text_lines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace orvane {
namespace {

using projection::CellPoint;

// The colours a pixel's land and sea take from the settings and, by height, the palettes.
class PixelColours {
public:
    PixelColours(const ScaledMapSources& sources, const MapSettings& settings)
        : m_landByHeight(!settings.landSingleColour)
        , m_seaByDepth(!settings.seaSingleColour)
        , m_japan(PixelFromRgb(ColorToRGB(settings.japanColour)))
        , m_foreign(PixelFromRgb(ColorToRGB(settings.foreignColour)))
        , m_sea(PixelFromRgb(ColorToRGB(settings.seaColour)))
    {
        if (m_landByHeight)
            m_land = EntriesOf(*sources.landPalette);
        if (m_seaByDepth)
            std::ranges::copy(EntriesOf(*sources.seaPalette), m_byDepth.begin());
    }
    [[nodiscard]] bool NeedHeight() const { return m_landByHeight || m_seaByDepth; }
    [[nodiscard]] std::uint32_t Japan(double h) const { return m_landByHeight ? Land(h) : m_japan; }
    [[nodiscard]] std::uint32_t Foreign(double h) const { return m_landByHeight ? Land(h) : m_foreign; }
    [[nodiscard]] std::uint32_t Sea(double h) const
    {
        if (!m_seaByDepth)
            return m_sea;
        // Past 32768 m the table's last entry, black, as for every depth from 8192 m.
        return m_byDepth[h >= 0 ? 0 : static_cast<std::size_t>(std::min(-h / 32, 32768.0 / 32))];
    }

private:
    [[nodiscard]] std::uint32_t Land(double h) const
    {
        return m_land[h < 0 ? 0 : static_cast<std::size_t>(std::min(h / 16, kPaletteWidth - 1.0))];
    }

    bool m_landByHeight;
    bool m_seaByDepth;
    std::uint32_t m_japan, m_foreign, m_sea;
    PaletteEntries m_land {};
    std::array<std::uint32_t, 32768 / 32 + 1> m_byDepth {};
};

// The three colours mixed by their shares of the pixel, channel by channel; fourth byte 0.
std::uint32_t Mix(std::uint32_t a, int wa, std::uint32_t b, int wb, std::uint32_t c, int wc)
{
    const int total = wa + wb + wc;
    std::uint32_t pixel = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int sum = static_cast<int>(a >> shift & 0xFF) * wa + static_cast<int>(b >> shift & 0xFF) * wb
            + static_cast<int>(c >> shift & 0xFF) * wc;
        pixel |= static_cast<std::uint32_t>((sum + total / 2) / total) << shift;
    }
    return pixel;
}

// The heights the map is drawn from: the finer grid when there is one.
GridCells HeightCells(const ScaledMapSources& sources)
{
    return sources.fineHeights ? sources.fineHeights->Cells() : CellsOf(*sources.heights);
}

// Rows drawn between two calls of the progress callback: a few hundredths of a second at most.
constexpr int kProgressRows = 64;

// False when `progress` stopped the drawing.
bool DrawLandAndSea(Bitmap& image, const ScaledMapSources& sources, const MapSettings& settings, int scale,
                    const std::function<bool(double)>& progress)
{
    const PixelColours colours(sources, settings);
    LandCoverage coverage(sources.land, scale);
    const auto width = static_cast<std::size_t>(image.Width());
    std::vector<std::uint8_t> japan(width), foreign(width), sea(width);
    std::optional<ScaledHeights> heights;
    if (colours.NeedHeight())
        heights.emplace(HeightCells(sources), scale);
    std::vector<double> rowHeights(width, 0.0);
    for (int y = 0; y < image.Height(); ++y) {
        if (progress && y % kProgressRows == 0 && !progress(static_cast<double>(y) / image.Height()))
            return false;
        coverage.NextRow(japan, foreign, sea);
        if (heights)
            heights->Row(y, rowHeights);
        const auto pixels = image.Row32(y);
        for (std::size_t x = 0; x < width; ++x) {
            const double h = rowHeights[x];
            // Shares of a pixel that two classes split may round to one more than the whole.
            const int j = japan[x];
            const int f = std::min<int>(foreign[x], 255 - j);
            if (sea[x] == 255)
                pixels[x] = colours.Sea(h);
            else if (j == 255 || f == 255)
                pixels[x] = j == 255 ? colours.Japan(h) : colours.Foreign(h);
            else
                pixels[x] = Mix(colours.Japan(h), j, colours.Foreign(h), f, colours.Sea(h), 255 - j - f);
        }
    }
    return true;
}

// The relief shaded over land and sea alike, as the full-size map shades it. False when
// `progress` stopped the drawing.
bool ShadeMap(Bitmap& image, const ScaledMapSources& sources, const ReliefShading& shading, int scale,
              const std::function<bool(double)>& progress)
{
    const ScaledHeights heights(HeightCells(sources), scale);
    ScaledShading shade(heights, shading);
    for (int y = 0; y < image.Height(); ++y) {
        if (progress && y % kProgressRows == 0 && !progress(static_cast<double>(y) / image.Height()))
            return false;
        shade.ShadeRow(y, image.Row32(y));
    }
    return true;
}

// The border list's polylines in cell coordinates; flag 0 starts a line. Lines the projection
// cannot use (a zero coordinate) are skipped, as the dotted borders skip them.
std::vector<std::vector<CellPoint>> ReadBorderLines(std::span<const std::uint8_t> listBytes)
{
    std::vector<std::vector<CellPoint>> lines;
    ReadBorderList(listBytes, [&](std::string_view flagText, std::string_view latitudeText,
                                  std::string_view longitudeText) {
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

// How much of a pixel a line `width` wide covers when its centre lies `distance` from the line's
// middle: the overlap of the pixel's unit span across the line with the line's own.
double LineCoverage(double distance, double width)
{
    return std::max(0.0, std::min(distance + 0.5, width / 2) - std::max(distance - 0.5, -width / 2));
}

double DistanceToSegment(CellPoint p, CellPoint a, CellPoint b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The outlines as lines, each ring closed, less the stretches that lie on or beyond an edge of the
// map: the rings of land cut by the map's frame are closed outside it, and those are no coast.
std::vector<std::vector<CellPoint>> ReadCoastLines(std::span<const LandRing> rings)
{
    const auto beyondEdge = [](CellPoint a, CellPoint b) {
        return (a.x <= 0 && b.x <= 0) || (a.y <= 0 && b.y <= 0) || (a.x >= kWorkWidth && b.x >= kWorkWidth)
            || (a.y >= kWorkHeight && b.y >= kWorkHeight);
    };
    std::vector<std::vector<CellPoint>> lines;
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

// Each pixel takes the most any segment covers of it, so joins and crossings do not darken.
void DrawLines(Bitmap& image, const std::vector<std::vector<CellPoint>>& lines, int scale, double width,
               TColor colour)
{
    const auto imageWidth = static_cast<std::size_t>(image.Width());
    std::vector<std::uint8_t> covered(imageWidth * static_cast<std::size_t>(image.Height()));
    const double reach = width / 2 + 0.5;
    for (const auto& line : lines)
        for (std::size_t i = 0; i < line.size(); ++i) {
            const CellPoint a { line[i].x * scale, line[i].y * scale };
            const CellPoint b = i + 1 < line.size() ? CellPoint { line[i + 1].x * scale, line[i + 1].y * scale } : a;
            const int x0 = std::max(0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
            const int x1 = std::min(image.Width() - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
            const int y0 = std::max(0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
            const int y1 = std::min(image.Height() - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double share = LineCoverage(DistanceToSegment({ x + 0.5, y + 0.5 }, a, b), width);
                    std::uint8_t& cell = covered[static_cast<std::size_t>(y) * imageWidth + static_cast<std::size_t>(x)];
                    cell = std::max(cell, static_cast<std::uint8_t>(std::lround(std::min(share, 1.0) * 255)));
                }
        }
    const std::uint32_t border = PixelFromRgb(ColorToRGB(colour));
    for (int y = 0; y < image.Height(); ++y) {
        const auto pixels = image.Row32(y);
        const std::uint8_t* shares = covered.data() + static_cast<std::size_t>(y) * imageWidth;
        for (std::size_t x = 0; x < imageWidth; ++x)
            if (shares[x] != 0)
                pixels[x] = Mix(border, shares[x], pixels[x], 255 - shares[x], 0, 0);
    }
}

} // namespace

Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                     const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    Bitmap image(kWorkWidth * scale, kWorkHeight * scale, PixelFormat::k32Bit);
    const bool shaded = options.hillshade && settings.shading.enabled;
    // Shaded, the two passes take half the progress each.
    const auto halfFrom = [&](double from) -> std::function<bool(double)> {
        if (!progress || !shaded)
            return progress;
        return [&progress, from](double done) { return progress(from + done / 2); };
    };
    if (!DrawLandAndSea(image, sources, settings, scale, halfFrom(0.0)))
        return {};
    if (shaded && !ShadeMap(image, sources, settings.shading, scale, halfFrom(0.5)))
        return {};
    if (options.coastline)
        DrawLines(image, ReadCoastLines(sources.land), scale, options.lineWidth, options.coastlineColour);
    if (settings.borders)
        DrawLines(image, ReadBorderLines(sources.borderList), scale, options.lineWidth, settings.borderColour);
    if (progress && !progress(1.0))
        return {};
    return image;
}

Bitmap DrawScaledMap(const ScaledMapSources& sources, const MapSettings& settings, int scale, double borderWidth,
                     const std::function<bool(double)>& progress)
{
    return DrawScaledMap(sources, settings, scale, ScaledMapOptions { .lineWidth = borderWidth }, progress);
}

Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, double borderWidth,
                     const std::function<bool(double)>& progress)
{
    return DrawScaledMap(map, settings, scale, ScaledMapOptions { .lineWidth = borderWidth }, progress);
}

Bitmap DrawScaledMap(const OrvaneMap& map, const MapSettings& settings, int scale, const ScaledMapOptions& options,
                     const std::function<bool(double)>& progress)
{
    const ScaledMapSources sources {
        &map.MapData,
        settings.landSingleColour ? nullptr : &map.LandPalettes.SelectedImage(),
        settings.seaSingleColour ? nullptr : &map.SeaPalettes.SelectedImage(),
        BuiltInLandPolygons(),
        settings.borders ? FindResource("Kenkyo") : std::span<const std::uint8_t> {},
        map.FineData.IsEmpty() ? nullptr : &map.FineData,
    };
    return DrawScaledMap(sources, settings, scale, options, progress);
}

} // namespace orvane
