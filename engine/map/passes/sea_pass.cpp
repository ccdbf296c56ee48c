#include "map/passes/sea_pass.h"

#include "map/palette.h"

#include <algorithm>
#include <array>

namespace orvane {

void FillSea(Bitmap& work, TColor colour) { work.FillRect(0, 0, work.Width(), work.Height(), ColorToRGB(colour)); }

void DrawSeaByDepth(Bitmap& work, const ElevationGrid& heights, const Bitmap& palette)
{
    // Every 32 m of depth is one entry, and from 8192 m down the pixel is four zero bytes: a
    // table over depth / 32 (up to 32768 / 32) makes the loop a plain lookup.
    std::array<std::uint32_t, 32768 / 32 + 1> byDepth {};
    std::ranges::copy(EntriesOf(palette), byDepth.begin());
    for (int y = 0; y < kWorkHeight; ++y) {
        const auto row = heights.Row(y);
        const auto pixels = work.Row32(y);
        for (int x = 0; x < kWorkWidth; ++x) {
            const int h = row[static_cast<std::size_t>(x)];
            // At or above sea level: entry 1, not entry 0 (the 1 to 31 m shallows), as the map has
            // always been drawn; every saved map of a gradient sea depends on it.
            pixels[static_cast<std::size_t>(x)] = byDepth[h >= 0 ? 1u : static_cast<unsigned>(-h) / 32];
        }
    }
}

} // namespace orvane
