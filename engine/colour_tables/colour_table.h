// Palettes from colour tables users already have: GMT colour palette tables (.cpt) and the colour
// files of `gdaldem color-relief`.
#pragma once

#include "colour_tables/palette_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Longer tables are refused unread.
inline constexpr std::size_t kColourTableMaxBytes = 1024 * 1024;

// A palette read from a colour table: 256 colours, each 0xRRGGBB (red in bits 16-23), and what
// the user should be told of the table, each a message of its own.
struct ColourTablePalette {
    std::array<std::uint32_t, 256> entries {};
    std::vector<std::string> warnings;
};

// The palette of the text of a GMT .cpt or a gdaldem colour file. Land entry i is the table's
// colour at 16 i + 8 m and sea entry t its colour at -(32 t + 16) m, the middles of the heights
// they colour. gdaldem percentages refer to the palette's own heights, 0..4095 m for land and
// -8191..0 m for sea. Which of the two formats the text is is told from its content, and where the
// content reads both ways from the file's `name` (see colour_table_format.h). A master table
// without the RANGE that gives it heights is read, with a warning. Raises orvane::Error with the
// text the user reads; its messages and warnings begin with "カラーテーブル" and do not name the
// file (InTableFile in colour_table_errors.h does).
[[nodiscard]] ColourTablePalette ReadColourTable(std::string_view text, PaletteKind kind, std::string_view name = {});

// The entries of ReadColourTable, for callers that have no use for its warnings.
[[nodiscard]] std::array<std::uint32_t, 256> ColourTableEntries(std::string_view text, PaletteKind kind,
                                                                std::string_view name = {});

// Whether a file of this name is read as a colour table whatever it holds, so that one that is
// damaged gets the table's messages: a name ending in ".cpt", ".txt" or ".clr".
[[nodiscard]] bool HasColourTableName(std::string_view name);

// Whether bytes look like a colour table rather than a PNG (cheap check): no PNG signature, and
// after any blank space or byte order mark, text without NUL or other control bytes in the next
// 4 KiB and a first line that can start a table.
[[nodiscard]] bool LooksLikeColourTable(std::span<const std::uint8_t> bytes);

} // namespace orvane
