// Colour files of `gdaldem color-relief` read as GDAL 3.6 reads them, and their colours at given
// heights with gdaldem's default linear interpolation.
#pragma once

#include "colour_tables/colour_table_text.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

struct GdalEntry {
    double z { 0.0 };
    int red { 0 };
    int green { 0 };
    int blue { 0 };
};

// Reads "height colour [alpha]" lines; what follows the alpha, such as a "# comment", is ignored
// as gdaldem ignores it. A height may be a percentage of the heights from `low` to `high`.
// The entries come sorted by height, repeated heights pulled a few units in the last place apart
// as gdaldem does. Raises the colour table errors.
[[nodiscard]] std::vector<GdalEntry> ReadGdalTable(std::span<const TableLine> lines, double low, double high);

// The colour at z as 0xRRGGBB: interpolated between the entries around it, the end entries'
// colours beyond them.
[[nodiscard]] std::uint32_t GdalColourAt(std::span<const GdalEntry> entries, double z);

} // namespace orvane
