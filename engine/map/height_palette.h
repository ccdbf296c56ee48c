// Palettes by the metres they colour. A palette of the window is 256 entries over fixed heights: land
// entry i colours 16 i to 16 i + 15 m, sea entry t the depths 32 t to 32 t + 31 m, and the sea is
// black from 8,192 m down. A palette made for print carries its own heights, as a colour table
// does: the print palettes (resources/palettes) are GMT tables of layers, read at every metre, so
// that they reach Japan's highest peak and its deepest trenches with a colour each.
#pragma once

#include "colour_tables/palette_kind.h"
#include "map/palette.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvane {

struct HeightPalette {
    // The colour of each whole metre of height (a land palette) or of depth (a sea palette) from 0
    // m, as palette entries hold colours; the last one colours every metre past the others.
    std::vector<std::uint32_t> byMetre;
    // The heights or depths at equal shares of the legend's bar, from 0 m: {0, top} for a bar
    // linear in metres; a print palette's bar gives each of its layers the same share.
    std::vector<double> barStops;
};

// A palette of the window by its heights, as the maps at print size have always read it: land
// from 4,096 m the last entry, sea from 8,192 m black.
[[nodiscard]] HeightPalette HeightPaletteOfEntries(const PaletteEntries& entries, PaletteKind kind);

// The palette selected in `list` by its heights: its own, or its entries'.
[[nodiscard]] HeightPalette SelectedHeightPalette(const PaletteList& list, PaletteKind kind);

// A GMT table of layers (or gradients) by its heights: land tables from 0 m up, sea tables as
// negative heights from 0 m down. Metre m is the table's colour at m + 0.5 m (sea: -(m + 0.5) m),
// up to the end of its slices, beyond which the colour of the F line (sea: the B line) reaches on;
// the bar's stops are the slices' bounds. For the built-in print palettes: raises the colour table
// errors, and std::invalid_argument for a table that is not of heights from 0 m.
[[nodiscard]] HeightPalette HeightPaletteOfTable(std::string_view text, PaletteKind kind);

// The colour at `metres` of height or depth: metre 0's at and below 0.
[[nodiscard]] inline std::uint32_t ColourAtMetres(const HeightPalette& palette, double metres)
{
    const std::size_t last = palette.byMetre.size() - 1;
    return palette.byMetre[metres <= 0 ? 0 : static_cast<std::size_t>(std::min(metres, double(last)))];
}

// Where `metres` lies along the legend's bar, from 0 at its start to 1 at its end (and past it).
[[nodiscard]] double BarShareAt(const HeightPalette& palette, double metres);

// The bar's colours in equal steps along it, 256 for each stretch between two stops, each the
// colour at its step's middle: a palette of the window gives its 256 entries.
[[nodiscard]] std::vector<std::uint32_t> BarSamples(const HeightPalette& palette);

} // namespace orvane
