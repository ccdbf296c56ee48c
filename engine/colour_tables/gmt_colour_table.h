// GMT colour palette tables (.cpt) read as GMT 6 reads them, and their colours at given heights.
#pragma once

#include "colour_tables/colour_table_text.h"
#include "colour_tables/gmt_colour.h"

#include <cstdint>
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

// GMT's own COLOR_BACKGROUND and COLOR_FOREGROUND, for tables without a B or an F line.
inline constexpr GmtColour kGmtDefaultBackground { { 0.0, 0.0, 0.0 }, { 0.0, 0.0, 0.0 } }; // black
inline constexpr GmtColour kGmtDefaultForeground = kGmtPageColour;                         // white

struct GmtTable {
    std::vector<GmtSlice> slices;                   // rising and contiguous
    GmtColour background { kGmtDefaultBackground }; // the B line: below the slices
    GmtColour foreground { kGmtDefaultForeground }; // the F line: above them
    bool interpolateHsv { false };
    bool cyclic { false }; // heights wrap round the slices' span
    // A master table, its slices within -1..1, with no RANGE to place it: its numbers are no heights.
    bool wantsRange { false };
};

// Reads a table and, when it is a master table with a RANGE, places it on that range as
// `gmt makecpt -C<table>` does without -T. Raises the colour table errors.
[[nodiscard]] GmtTable ReadGmtTable(std::span<const TableLine> lines);

// The colour at z as 0xRRGGBB: the background below the slices, the foreground above them.
[[nodiscard]] std::uint32_t GmtColourAt(const GmtTable& table, double z);

} // namespace orvane
