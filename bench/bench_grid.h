// The grid the benchmarks draw from: the shared real grid when it is there, else a made-up relief
// of the same size written once into the temporary folder.
#pragma once

#include "grid/map_geometry.h"
#include "shared_data.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvane::bench {

inline std::string GridPath()
{
    if (const auto real = test::SharedDataFile("JapanMap.dat"))
        return *real;
    const std::filesystem::path made = std::filesystem::temp_directory_path() / "orvane-bench-grid.dat";
    std::vector<char> bytes(kGridFileSize);
    for (std::size_t i = 0; i < kGridCells; ++i) {
        const double x = static_cast<double>(i % kGridWidth), y = static_cast<double>(i / kGridWidth);
        const auto h = static_cast<std::int16_t>(3000 * std::sin(x / 37) * std::cos(y / 53) - 1500);
        bytes[2 * i] = static_cast<char>(h & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(h >> 8 & 0xFF);
    }
    std::ofstream(made, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return made.string();
}

} // namespace orvane::bench
