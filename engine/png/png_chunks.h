// PNG chunks (PNG standard 5.3): a 4-byte length, the 4-byte type, the data, and a CRC-32 over type
// and data. The writer frames its chunks here, and the reader walks a file's chunks here.
#pragma once

#include "png/png_shared.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

// Length, type and CRC: the bytes a chunk takes besides its data.
inline constexpr std::size_t kPngChunkOverhead = 12;

// PNG's integers are big-endian (PNG standard 7.1). ReadBigEndian32 needs 4 bytes from `at` on.
[[nodiscard]] std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t at);
void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value);

// Appends `data` to `out` as one chunk of `type`, four letters; `data` must not lie in `out`.
void AppendPngChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// One chunk as it lies in the bytes walked.
struct PngChunk {
    std::size_t offset { 0 }; // of its length, from the start of the bytes
    std::string_view type;
    std::span<const std::uint8_t> data;
    bool crcMatches { false }; // the stored CRC is that of type and data

    [[nodiscard]] std::size_t DataOffset() const { return offset + 8; }
    [[nodiscard]] std::size_t End() const { return offset + kPngChunkOverhead + data.size(); }
};

// Reads the chunks of a PNG file in memory one after the other, from the first after the signature
// or from the given offset. A chunk is only given out whole: one whose length reaches past the end
// of the bytes ends the walk, as the end of the bytes does.
class PngChunkWalker {
public:
    explicit PngChunkWalker(std::span<const std::uint8_t> bytes, std::size_t offset = kPngSignature.size())
        : m_bytes(bytes)
        , m_offset(offset)
    {
    }

    // The next chunk, or nothing when the bytes left hold no whole chunk.
    [[nodiscard]] std::optional<PngChunk> Next();

    // Whether the chunks given out end exactly where the bytes do.
    [[nodiscard]] bool AtEnd() const { return m_offset == m_bytes.size(); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_offset;
};

} // namespace orvane
