// The two passes that colour the work image: sea first, then land over it.
#include "orvane_map.h"

#include "error.h"

#include <algorithm>
#include <array>

namespace orvane {
namespace {

constexpr int kEntries = 256;
using PaletteEntries = std::array<std::uint32_t, kEntries>;

// The top row of a palette image: entry i is the word at column i.
PaletteEntries EntriesOf(const Bitmap& palette)
{
    PaletteEntries entries {};
    const auto row = palette.Row32(0);
    std::copy_n(row.begin(), std::min<std::size_t>(row.size(), kEntries), entries.begin());
    return entries;
}

// The usual colours of the classic system colour indices (COLOR_SCROLLBAR = 0 ... 30), red low.
constexpr std::array<std::uint32_t, 31> kSystemColours = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0xE1FFFF,
    0x000000, 0xE1FFFF, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

} // namespace

std::uint32_t ColorToRGB(TColor colour)
{
    if (colour >= 0)
        return static_cast<std::uint32_t>(colour);
    const std::size_t index = static_cast<std::uint32_t>(colour) & 0xFF;
    return index < kSystemColours.size() ? kSystemColours[index] : 0;
}

void OrvaneMap::DrawSea(const MapSettings& settings)
{
    if (settings.seaSingleColour) {
        WorkBitmap.FillRect(0, 0, WorkBitmap.Width(), WorkBitmap.Height(), ColorToRGB(settings.seaColour));
        return;
    }
    // Every 32 m of depth is one entry, and from 8192 m down the pixel is four zero bytes: a
    // table over depth / 32 (up to 32768 / 32) makes the loop a plain lookup.
    std::array<std::uint32_t, 32768 / 32 + 1> byDepth {};
    std::ranges::copy(EntriesOf(SeaPalettes.SelectedImage()), byDepth.begin());
    for (int y = 0; y < kWorkHeight; ++y) {
        const auto heights = MapData.Row(y);
        const auto pixels = WorkBitmap.Row32(y);
        for (int x = 0; x < kWorkWidth; ++x) {
            const int h = heights[static_cast<std::size_t>(x)];
            // Land and sea level take entry 1.
            pixels[static_cast<std::size_t>(x)] = byDepth[h >= 0 ? 1u : static_cast<unsigned>(-h) / 32];
        }
    }
}

void OrvaneMap::DrawLand(const MapSettings& settings)
{
    // Errors end the pass here and are shown; the map is made all the same.
    try {
        if (settings.landSingleColour) {
            const std::uint32_t japan = PixelFromRgb(ColorToRGB(settings.japanColour), 255);
            const std::uint32_t foreign = PixelFromRgb(ColorToRGB(settings.foreignColour), 255);
            for (int y = 0; y < kWorkHeight; ++y) {
                const auto mask = JapanBitmap.Row8(y);
                const auto pixels = WorkBitmap.Row32(y);
                const std::size_t width = std::min(mask.size(), pixels.size());
                for (std::size_t x = 0; x < width; ++x) {
                    if (mask[x] == kMaskForeign)
                        pixels[x] = foreign;
                    else if (mask[x] == kMaskJapan)
                        pixels[x] = japan;
                }
            }
            return;
        }
        const PaletteEntries land = EntriesOf(LandPalettes.SelectedImage());
        for (int y = 0; y < kWorkHeight; ++y) {
            const auto heights = MapData.Row(y);
            const auto pixels = WorkBitmap.Row32(y);
            for (int x = 0; x < kWorkWidth; ++x) {
                const int h = heights[static_cast<std::size_t>(x)];
                // Every 16 m of height is one entry; 4080 m and above share the last one.
                if (h >= 0)
                    pixels[static_cast<std::size_t>(x)] = land[std::min(h / 16, kEntries - 1)];
            }
        }
    } catch (const std::exception& error) {
        m_reporter.ShowMessage(error.what());
    }
}

} // namespace orvane
