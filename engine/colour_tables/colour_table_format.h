// Telling a GMT colour palette table from a gdaldem colour file by its content.
#pragma once

#include "colour_tables/colour_table_text.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace orvane {

enum class ColourTableFormat : std::uint8_t { Gmt, Gdal };

// The first of these rules that some line meets decides:
//  1. a comment naming COLOR_MODEL, RANGE =, HINGE or CYCLIC, or a B, F or N line: GMT;
//  2. a line of gdaldem's own syntax: "nv", a height in percent, fields parted by "," or ":", or a
//     comment at the end of the line (a field starting with "#" third or later, other than a
//     #rrggbb colour fourth): GDAL;
//  3. a line of GMT's own syntax: a ";label", a lone L, U or B at the end, a "-" field, 8 or 10 fields,
//     4 or more fields whose second is not a plain number (a name, r/g/b, h-s-v, #rrggbb), or 4
//     fields whose fourth is not: GMT;
//  4. in a file named ".cpt", a line of 2 or 3 fields, which GMT reads as a categorical table: GMT;
//  5. a line of 2, 3 or more than 4 fields ("z name", "z name alpha", "z r g b alpha …"): GDAL;
//  6. only lines of 4 numbers are left, which either reads: the file's name decides, GMT for a
//     ".cpt" and GDAL for any other (a two-line gdaldem sea table such as "-8000 0 0 128" and
//     "0 200 200 255" reads as chained grey slices too); without a name, GMT when each line runs
//     upward (z0 < z1) and starts where the one before ends, as slices do, GDAL otherwise.
// A text without data lines is taken as GDAL (either reader then finds no colours).
[[nodiscard]] ColourTableFormat DetectColourTableFormat(std::span<const TableLine> lines, std::string_view name = {});

} // namespace orvane
