#include "map/passes/land_pass.h"

#include "map/palette.h"

#include <algorithm>

namespace orvane {

void DrawLandByMask(Bitmap& work, const Bitmap& mask, TColor japan, TColor foreign)
{
    const std::uint32_t japanPixel = PixelFromRgb(ColorToRGB(japan), 255);
    const std::uint32_t foreignPixel = PixelFromRgb(ColorToRGB(foreign), 255);
    for (int y = 0; y < kWorkHeight; ++y) {
        const auto values = mask.Row8(y);
        const auto pixels = work.Row32(y);
        const std::size_t width = std::min(values.size(), pixels.size());
        for (std::size_t x = 0; x < width; ++x) {
            if (values[x] == kMaskForeign)
                pixels[x] = foreignPixel;
            else if (values[x] == kMaskJapan)
                pixels[x] = japanPixel;
        }
    }
}

void DrawLandByHeight(Bitmap& work, const ElevationGrid& heights, const Bitmap& palette)
{
    const PaletteEntries land = EntriesOf(palette);
    constexpr int kLastEntry = kPaletteWidth - 1;
    for (int y = 0; y < kWorkHeight; ++y) {
        const auto row = heights.Row(y);
        const auto pixels = work.Row32(y);
        for (int x = 0; x < kWorkWidth; ++x) {
            const int h = row[static_cast<std::size_t>(x)];
            if (h >= 0)
                pixels[static_cast<std::size_t>(x)] = land[static_cast<std::size_t>(std::min(h / 16, kLastEntry))];
        }
    }
}

} // namespace orvane
