// Making a map from the settings, the reduction that gives the shown map, and saving it.
#include "orvane_map.h"

#include "atomic_file.h"
#include "png_writer.h"

#include <algorithm>

namespace orvane {
namespace {

// The rounded average of four pixels, channel by channel: two channels at a time in the
// 16-bit lanes of a word, which cannot overflow (4 x 255 + 2 < 65536).
constexpr std::uint32_t Average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    constexpr std::uint32_t kLanes = 0x00FF00FF;
    const std::uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002;
    const std::uint32_t odd = (a >> 8 & kLanes) + (b >> 8 & kLanes) + (c >> 8 & kLanes) + (d >> 8 & kLanes) + 0x00020002;
    return (even >> 2 & kLanes) | (odd >> 2 & kLanes) << 8;
}

} // namespace

void OrvaneMap::ReduceWorkImage()
{
    const int width = std::min(BaseBitmap.Width(), WorkBitmap.Width() / 2);
    const int height = std::min(BaseBitmap.Height(), WorkBitmap.Height() / 2);
    for (int y = 0; y < height; ++y) {
        const auto upper = WorkBitmap.Row32(2 * y);
        const auto lower = WorkBitmap.Row32(2 * y + 1);
        const auto out = BaseBitmap.Row32(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            out[x] = Average4(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
}

void OrvaneMap::CreateMap(const MapSettings& settings)
{
    DrawSea(settings);
    DrawLand(settings);
    if (settings.borders)
        DrawBorders(settings.borderColour);
    Repaint_OK = false;
    ReduceWorkImage();
    Repaint_OK = true;
}

void OrvaneMap::SaveUserMap() const
{
    WriteFileAtomically(UserMapPath(), [this](const ByteSink& sink) { EncodePng(BaseBitmap, sink); });
}

} // namespace orvane
