// Palettes from colour tables users already have: GMT colour palette tables (.cpt) and the colour
// files of `gdaldem color-relief`.
#pragma once

#include "colour_tables/palette_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

// Longer tables are refused unread.
inline constexpr std::size_t kColourTableMaxBytes = 1024 * 1024;

// 256 colours, each 0xRRGGBB (red in bits 16-23), from the text of a GMT .cpt or a gdaldem colour
// file. Land entry i is the table's colour at 16 i + 8 m and sea entry t its colour at -(32 t + 16) m,
// the middles of the heights they colour. gdaldem percentages refer to the palette's own heights,
// 0..4095 m for land and -8191..0 m for sea. Which of the two formats the text is is told from its
// content, and where the content reads both ways from the file's `name` (see colour_table_format.h).
// Raises orvane::Error with the text the user reads.
[[nodiscard]] std::array<std::uint32_t, 256> ColourTableEntries(std::string_view text, PaletteKind kind,
                                                                std::string_view name = {});

// Whether bytes look like a colour table rather than a PNG (cheap check): no PNG signature, text
// without NUL or other control bytes in the first 4 KiB, and a first line that can start a table.
[[nodiscard]] bool LooksLikeColourTable(std::span<const std::uint8_t> bytes);

} // namespace orvane
