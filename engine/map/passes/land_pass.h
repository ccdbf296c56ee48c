// The land pass, painted over the sea: in two single colours by the land mask, or by height.
#pragma once

#include "grid/elevation_grid.h"
#include "image/bitmap.h"
#include "image/colour.h"

#include <cstdint>

namespace orvane {

// Values of the land mask, an 8-bit image of 960 x 970.
constexpr std::uint8_t kMaskJapan = 64;
constexpr std::uint8_t kMaskForeign = 128;
constexpr std::uint8_t kMaskSea = 255;

// Paints Japan and foreign land in their colours, fourth byte 255, where the mask says so; other
// pixels keep the sea. A mask with fewer rows raises the scanline error at the first missing row,
// leaving the rows before it painted.
void DrawLandByMask(Bitmap& work, const Bitmap& mask, TColor japan, TColor foreign);

// Paints every cell at or above sea level: height 16i to 16i + 15 m takes entry i of the palette,
// and 4080 m and above the last entry. The mask is not read.
void DrawLandByHeight(Bitmap& work, const ElevationGrid& heights, const Bitmap& palette);

} // namespace orvane
