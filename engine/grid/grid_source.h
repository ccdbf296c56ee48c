// Where a grid's heights come from, so that a page can cite them: a small text file that
// orvane-makedata writes beside each grid it builds, NAME.source beside NAME (JapanMap.dat.source
// beside JapanMap.dat). It is UTF-8 text, a field a line as "key: value":
//
//     # Orvane grid source 1
//     credit: NOAA ETOPO5 (NGDC, 1988)        how a page's credits name the heights
//     citation: NOAA, National Geophysical... the source's own citation, where it asks for one
//     source: etopo5.cdf                      the file the grid was built from
//     grid-bytes: 1862400                     the grid's length
//     grid-crc32: 5f1d2a9b                    and its CRC-32 (zlib's, the `crc32` command's), in hex
//
// Blank lines, lines starting with "#" and unknown keys are ignored. The file is read only for the
// grid it was written for: one whose length or CRC-32 differs (a grid replaced since) has none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

struct GridSource {
    std::string credit;
    std::string citation; // empty where the source has none of its own
    std::string source;
};

// NAME.source for the grid NAME.
[[nodiscard]] std::string GridSourcePath(const std::string& gridPath);

// The side file's text for a grid of `gridBytes` bytes and that CRC-32.
[[nodiscard]] std::string GridSourceText(const GridSource& source, std::uint64_t gridBytes, std::uint32_t gridCrc32);

// The grid's side file, read; nothing where there is none, it cannot be read or parsed, it has no
// credit, or it is not of this grid. Never raises for a missing or foreign file.
[[nodiscard]] std::optional<GridSource> ReadGridSource(const std::string& gridPath);

// The same for a grid whose length and CRC-32 are known already, as a region grid's are once read
// (grid/region_grid.h): the grid is not read again.
[[nodiscard]] std::optional<GridSource> ReadGridSource(const std::string& gridPath, std::uint64_t gridBytes,
                                                       std::uint32_t gridCrc32);

// The same from a side file's text, for a grid of these bytes and CRC-32.
[[nodiscard]] std::optional<GridSource> ParseGridSource(std::string_view text, std::uint64_t gridBytes,
                                                        std::uint32_t gridCrc32);

// The CRC-32 of a run of bytes following `crc` (0 to start), as zlib computes it.
[[nodiscard]] std::uint32_t GridCrc32(std::uint32_t crc, const void* bytes, std::size_t size);

} // namespace orvane
