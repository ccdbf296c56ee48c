// Reading the compiled-in files that tools/ writes as LEB128 varints (land outlines, places): a
// cursor over the bytes that raises the file's one message on any byte short or too many.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace orvane {

class VarintReader {
public:
    // `damaged` is what is raised when the bytes are not what the layout says.
    VarintReader(std::span<const std::uint8_t> bytes, std::string damaged)
        : m_bytes(bytes)
        , m_damaged(std::move(damaged))
    {
    }

    std::uint8_t Byte()
    {
        if (m_at >= m_bytes.size())
            Fail();
        return m_bytes[m_at++];
    }
    // Little-endian.
    std::uint32_t U32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }
    std::uint64_t Varint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = Byte();
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        Fail();
    }
    // Zigzag-coded: 0, -1, 1, -2, 2... as 0, 1, 2, 3, 4...
    std::int64_t Signed()
    {
        const std::uint64_t value = Varint();
        return (value & 1) != 0 ? -static_cast<std::int64_t>(value >> 1) - 1 : static_cast<std::int64_t>(value >> 1);
    }
    // A varint no larger than `most`.
    std::uint64_t VarintUpTo(std::uint64_t most)
    {
        const std::uint64_t value = Varint();
        if (value > most)
            Fail();
        return value;
    }
    // A byte count, then that many bytes.
    std::string Text()
    {
        const std::uint64_t size = VarintUpTo(Left());
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), static_cast<std::size_t>(size));
        m_at += static_cast<std::size_t>(size);
        return text;
    }
    [[nodiscard]] std::size_t Left() const { return m_bytes.size() - m_at; }
    [[noreturn]] void Fail() const { throw Error(m_damaged); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::string m_damaged;
    std::size_t m_at { 0 };
};

} // namespace orvane
