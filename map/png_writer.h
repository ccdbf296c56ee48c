// The PNG encoder for saved maps: truecolour, 8 bits a sample, the Sub filter on every row, one
// zlib stream at level 7 cut into IDAT chunks of 65,535 bytes.
#pragma once

#include "bitmap.h"
#include "file_io.h"

#include <array>
#include <cstdint>
#include <span>

namespace orvane {

constexpr std::size_t kMaxIdatSize = 65535;

// Writes `image` (32 bits a pixel; its fourth byte is dropped) to `sink`: signature, IHDR, the IDAT
// chunks, IEND, and nothing else. Errors of the sink go to the caller.
void EncodePng(const Bitmap& image, const ByteSink& sink);

// Collects zlib output in one buffer of 65,535 bytes and writes it as an IDAT chunk each time it
// fills; Finish writes what is left, if anything (PNG standard 11.2.4: no empty IDAT needed).
class IdatWriter {
public:
    explicit IdatWriter(const ByteSink& sink)
        : m_sink(sink)
    {
    }
    // The free part of the buffer, and how much of it was filled.
    [[nodiscard]] std::span<std::uint8_t> Space() { return std::span(m_buffer).subspan(m_used); }
    void Advance(std::size_t filled);
    void Write(std::span<const std::uint8_t> bytes);
    void Finish();

private:
    void Flush();

    const ByteSink& m_sink;
    std::array<std::uint8_t, kMaxIdatSize> m_buffer {};
    std::size_t m_used { 0 };
};

// The CRC-32 of the PNG standard (annex D) over `bytes`.
[[nodiscard]] std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

} // namespace orvane
