// Bytes of any length as a mesh file of GSI's DEM: read to a grid of its envelope's cells, or
// refused with a MeshError, handed over in pieces of any length.
#include "gsi/gsi_dem_xml.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte says how long each piece is.
    const std::size_t piece = size > 0 ? data[0] % 64 + 1 : 1;
    for (const bool headerOnly : { true, false }) {
        std::size_t at = size > 0 ? 1 : 0;
        try {
            const orvane::makedata::gsi::Mesh mesh = orvane::makedata::gsi::ReadMesh(
                [&](std::span<char> buffer) {
                    const std::size_t n = std::min({ buffer.size(), size - at, piece });
                    std::copy_n(reinterpret_cast<const char*>(data) + at, n, buffer.data());
                    at += n;
                    return n;
                },
                headerOnly);
            const auto& h = mesh.header;
            if (h.columns < 1 || h.rows < 1 || !(h.north > h.south) || !(h.east > h.west))
                __builtin_trap();
            if (!headerOnly && mesh.heights.size() != std::size_t(h.columns) * std::size_t(h.rows))
                __builtin_trap();
            for (const float height : mesh.heights)
                if (!std::isnan(height) && !(height > -9999.0f))
                    __builtin_trap();
        } catch (const orvane::makedata::gsi::MeshError&) {
            // Refused: what the file is not is said in words.
        }
    }
    return 0;
}
