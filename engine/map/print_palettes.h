// The palettes made for print (resources/palettes, from tools/make_print_palettes.py): layer tints
// of Japanese school atlases for heights and for depths, which pages and maps at print size are
// drawn with by default. The window's lists never hold them unless their tables are imported.
#pragma once

#include "colour_tables/palette_kind.h"
#include "map/height_palette.h"
#include "map/palette.h"

#include <string_view>

namespace orvane {

// What orvane-render calls them: --land-palette atlas, --sea-palette atlas.
inline constexpr std::string_view kAtlasPaletteName = "atlas";

// The resource (and installed file) of the print palette of `kind`: OrvaneAtlasLand.cpt or
// OrvaneAtlasSea.cpt.
[[nodiscard]] const char* PrintPaletteFile(PaletteKind kind);

// The table's text, compiled in.
[[nodiscard]] std::string_view PrintPaletteTable(PaletteKind kind);

// The print palette by its own heights.
[[nodiscard]] const HeightPalette& PrintPaletteHeights(PaletteKind kind);

// Appends the print palette of `kind` to `list`: its entries as the window imports its table (for
// the maps of the window's sizes), carrying its own heights for maps at print size and pages.
// Returns its index.
int AppendPrintPalette(PaletteList& list, PaletteKind kind);

} // namespace orvane
