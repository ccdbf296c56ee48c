#include "png/png_chunks.h"

namespace orvane {

std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint32_t { bytes[at] } << 24 | std::uint32_t { bytes[at + 1] } << 16
        | std::uint32_t { bytes[at + 2] } << 8 | bytes[at + 3];
}

void AppendBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// The CRC covers type and data, not the length.
void AppendPngChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data)
{
    out.reserve(out.size() + kPngChunkOverhead + data.size());
    AppendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t crcStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    AppendBigEndian32(out, Crc32(std::span(out).subspan(crcStart)));
}

std::optional<PngChunk> PngChunkWalker::Next()
{
    if (m_offset > m_bytes.size() || m_bytes.size() - m_offset < kPngChunkOverhead)
        return std::nullopt;
    const std::uint32_t length = ReadBigEndian32(m_bytes, m_offset);
    if (length > m_bytes.size() - m_offset - kPngChunkOverhead)
        return std::nullopt;
    const std::span<const std::uint8_t> typeAndData = m_bytes.subspan(m_offset + 4, 4 + std::size_t { length });
    const PngChunk chunk { .offset = m_offset,
                           .type = std::string_view(reinterpret_cast<const char*>(typeAndData.data()), 4),
                           .data = typeAndData.subspan(4),
                           .crcMatches = Crc32(typeAndData) == ReadBigEndian32(m_bytes, m_offset + 8 + length) };
    m_offset = chunk.End();
    return chunk;
}

} // namespace orvane
