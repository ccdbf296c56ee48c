// The lines drawn over the map beyond its dots: the prefecture borders of the border list, the
// coast along the land's (and the lakes') outlines, and the borders between countries
// (resources/CountryBorders.bin), all as polylines in full-size cell coordinates; and their drawing
// into a view's pixels, a band of rows at a time, anti-aliased.
#pragma once

#include "grid/frame_view.h"
#include "grid/projection.h"
#include "image/colour.h"
#include "map/land_polygons.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {

using Polyline = std::vector<projection::CellPoint>;

// The border list's polylines; flag 0 starts a line. Lines the projection cannot use (a zero
// coordinate) are skipped, as the dotted borders skip them. Raises the list's conversion errors.
[[nodiscard]] std::vector<Polyline> ReadBorderLines(std::span<const std::uint8_t> listBytes);

// The outlines as lines, each ring closed, less the stretches that lie on or beyond an edge of the
// map: the rings of land cut by the map's frame are closed outside it, and those are no coast.
[[nodiscard]] std::vector<Polyline> ReadCoastLines(std::span<const LandRing> rings);

// The lines of a country border file (tools/make_land_polygons.mjs writes it); raises Error naming
// `name` when the file is damaged.
[[nodiscard]] std::vector<Polyline> ReadCountryBorders(std::span<const std::uint8_t> bytes,
                                                       std::string_view name = "CountryBorders");
// The built-in borders between countries, read once.
[[nodiscard]] const std::vector<Polyline>& BuiltInCountryBorders();

// How much of a pixel a line `width` wide covers when its centre lies `distance` from the line's
// middle: the overlap of the pixel's unit span across the line with the line's own.
[[nodiscard]] double LineCoverage(double distance, double width);

// Lines in a view's pixels, their segments sorted into the bands of rows their reach touches.
class LineRaster {
public:
    LineRaster(const std::vector<Polyline>& lines, const FrameView& view, double width, TColor colour, int bandRows);

    // Draws the lines over rows `top` on of `band` (rows of the view's width), band number
    // `index`. Each pixel takes the most any segment covers of it, so joins and crossings do not
    // darken.
    void Draw(std::span<std::uint32_t> band, int top, int index, std::vector<std::uint8_t>& covered) const;

private:
    [[nodiscard]] double Reach() const { return m_width / 2 + 0.5; }

    int m_viewWidth;
    double m_width;
    std::uint32_t m_colour;
    std::vector<std::vector<std::pair<projection::CellPoint, projection::CellPoint>>> m_bands;
};

} // namespace orvane
