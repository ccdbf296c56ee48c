// The checksum that ends a zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::deflate_internal {

// The zlib trailer's checksum (RFC 1950 8.2).
class Adler32 {
public:
    void Update(std::span<const std::uint8_t> bytes);

    [[nodiscard]] std::uint32_t Value() const { return (m_b << 16) | m_a; }

private:
    std::size_t SumBlocks(std::span<const std::uint8_t> run);

    std::uint32_t m_a { 1 };
    std::uint32_t m_b { 0 };
};

} // namespace orvane::deflate_internal
