// Which list a palette belongs to: land palettes colour heights, sea palettes depths.
#pragma once

#include <cstdint>

namespace orvane {

enum class PaletteKind : std::uint8_t { kLand, kSea };

} // namespace orvane
