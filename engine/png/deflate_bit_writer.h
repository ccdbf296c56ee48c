// Where the deflate encoder's bits go.
#pragma once

#include "core/file_io.h"
#include "png/deflate_heap_array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace orvane::deflate_internal {

inline constexpr std::size_t kOutputCapacity = 32 * 1024;
inline constexpr std::size_t kOutputSlack = 16; // a bit flush stores 8 bytes at once

// Bits go out least significant first (RFC 1951 3.1.1) through a 64-bit accumulator into a buffer
// that is handed to the sink whenever it fills.
class BitWriter {
public:
    // The accumulator and write position, copied out for tight loops: stores into the byte buffer
    // may alias the writer's members but not a local copy, which can then stay in registers.
    struct Cursor {
        std::uint64_t bits;
        unsigned count;
        std::uint8_t* out;

        // Appends `n` bits of `value`, which has no others set; at most 56 bits between flushes.
        void Put(std::uint64_t value, unsigned n)
        {
            bits |= value << count;
            count += n;
        }

        // Stores the whole bytes, keeping fewer than 8 bits; needs 8 bytes of room.
        void Flush()
        {
            std::memcpy(out, &bits, sizeof bits); // little-endian x86-64
            out += count / 8;
            bits >>= count & ~7u;
            count &= 7;
        }
    };

    explicit BitWriter(ByteSink sink);

    [[nodiscard]] Cursor Open() { return { m_bits, m_count, m_buffer.Data() + m_used }; }

    // Takes the state back from a cursor and hands the buffer over once it is full.
    void Close(const Cursor& cursor)
    {
        m_bits = cursor.bits;
        m_count = cursor.count;
        m_used = static_cast<std::size_t>(cursor.out - m_buffer.Data());
        if (m_used >= kOutputCapacity)
            Drain();
    }

    [[nodiscard]] bool Full(const Cursor& cursor) const { return cursor.out >= m_buffer.Data() + kOutputCapacity; }

    void PutAndFlush(std::uint64_t value, unsigned n)
    {
        Cursor cursor = Open();
        cursor.Put(value, n);
        cursor.Flush();
        Close(cursor);
    }

    // Pads with zero bits to a byte boundary.
    void AlignToByte()
    {
        if (m_count > 0) {
            m_buffer[m_used++] = static_cast<std::uint8_t>(m_bits);
            m_bits = 0;
            m_count = 0;
        }
    }

    // Appends bytes; the stream must be byte-aligned.
    void PutBytes(std::span<const std::uint8_t> bytes);

    // Hands everything buffered to the sink.
    void Drain();

private:
    ByteSink m_sink;
    HeapArray<std::uint8_t> m_buffer;
    std::size_t m_used { 0 };
    std::uint64_t m_bits { 0 }; // fewer than 8 bits between calls
    unsigned m_count { 0 };
};

} // namespace orvane::deflate_internal
