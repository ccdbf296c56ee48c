// The sea pass, the first of the map: it gives every pixel of the work image a sea colour.
#pragma once

#include "grid/elevation_grid.h"
#include "image/bitmap.h"
#include "image/colour.h"

namespace orvane {

// Fills the whole image with one colour, fourth byte 0; the heights are not read.
void FillSea(Bitmap& work, TColor colour);

// Colours each pixel by the depth of its cell: depth 32t to 32t + 31 m takes entry t of the
// palette; land and sea level take entry 1, and from 8192 m down the pixel is four zero bytes.
void DrawSeaByDepth(Bitmap& work, const ElevationGrid& heights, const Bitmap& palette);

} // namespace orvane
