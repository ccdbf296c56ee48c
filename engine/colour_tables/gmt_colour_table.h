// GMT colour palette tables (.cpt) read as GMT 6 reads them, and their colours at given heights.
#pragma once

#include "colour_tables/colour_table_text.h"
#include "colour_tables/gmt_colour.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane {

// "z0 colour z1 colour": the colour runs from `low` at zLow to `high` at zHigh.
struct GmtSlice {
    double zLow { 0.0 };
    double zHigh { 0.0 };
    GmtColour low;
    GmtColour high;
};

struct GmtTable {
    std::vector<GmtSlice> slices;        // rising and contiguous
    std::optional<GmtColour> background; // the B line: below the slices
    std::optional<GmtColour> foreground; // the F line: above them
    bool interpolateHsv { false };
    bool cyclic { false }; // heights wrap round the slices' span
};

// Reads a table and, when it is a master table with a RANGE, places it on that range as
// `gmt makecpt -C<table>` does without -T. Raises the colour table errors.
[[nodiscard]] GmtTable ReadGmtTable(std::span<const TableLine> lines);

// The colour at z as 0xRRGGBB. Below the slices it is the background, or without one the first
// slice's colour; above them the foreground or the last slice's colour.
[[nodiscard]] std::uint32_t GmtColourAt(const GmtTable& table, double z);

} // namespace orvane
