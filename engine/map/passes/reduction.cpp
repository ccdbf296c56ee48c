#include "map/passes/reduction.h"

#include <algorithm>

namespace orvane {
namespace {

// The rounded average of four pixels, channel by channel: two channels at a time in the
// 16-bit lanes of a word, which cannot overflow (4 x 255 + 2 < 65536).
constexpr std::uint32_t Average4(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    constexpr std::uint32_t kLanes = 0x00FF00FF;
    const std::uint32_t even = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + 0x00020002;
    const std::uint32_t odd =
        (a >> 8 & kLanes) + (b >> 8 & kLanes) + (c >> 8 & kLanes) + (d >> 8 & kLanes) + 0x00020002;
    return (even >> 2 & kLanes) | (odd >> 2 & kLanes) << 8;
}

} // namespace

void ReduceHalf(const Bitmap& work, Bitmap& base)
{
    const int width = std::min(base.Width(), work.Width() / 2);
    const int height = std::min(base.Height(), work.Height() / 2);
    for (int y = 0; y < height; ++y) {
        const auto upper = work.Row32(2 * y);
        const auto lower = work.Row32(2 * y + 1);
        const auto out = base.Row32(y);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x)
            out[x] = Average4(upper[2 * x], upper[2 * x + 1], lower[2 * x], lower[2 * x + 1]);
    }
}

} // namespace orvane
