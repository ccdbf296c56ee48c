// What bench/page/gmt_page.sh draws GMT's page from, taken from the program's own data so that
// both pages show the same heights, colours, borders and layout: the palettes as GMT colour
// tables, the prefecture borders in longitude and latitude, the graticule's labels and where
// everything lies on the page, in GMT's terms (cm from the paper's lower-left corner, type and
// pens in points).
#pragma once

#include "map/height_palette.h"
#include "page/page_layout.h"

#include <array>
#include <filesystem>

namespace orvane::bench {

// Corners of the grid in EPSG:3857 metres, as gdal_translate's -a_ullr takes them: upper-left x
// and y, lower-right x and y.
[[nodiscard]] std::array<double, 4> GridCornersInMercator();

// Writes heights.cpt, land-bar.cpt, sea-bar.cpt, borders.txt, coast.txt, countries.txt,
// longitudes.txt, latitudes.txt and page.sh into `folder` for the page `options` lays out, with
// the palettes `land` and `sea` by their heights.
void WriteGmtPageInputs(const std::filesystem::path& folder, const PageOptions& options, const HeightPalette& land,
                        const HeightPalette& sea);

} // namespace orvane::bench
