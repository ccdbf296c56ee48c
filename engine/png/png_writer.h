// The PNG encoder for saved maps and shade layers: truecolour or grey, 8 bits a sample, the Sub filter on every row,
// one zlib stream at level 7 (our own encoder, byte for byte zlib's) cut into IDAT chunks of 65,535 bytes.
#pragma once

#include "core/file_io.h"
#include "image/bitmap.h"
#include "png/png_shared.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvane {

constexpr std::size_t kMaxIdatSize = 65535;

// A PNG file made beforehand, shared between the thread that made it and those that write it.
using EncodedFile = std::shared_ptr<const std::vector<std::uint8_t>>;

// Writes `image` (32 bits a pixel; its fourth byte is dropped) to `sink`: signature, IHDR, the IDAT
// chunks, IEND, and nothing else. Errors of the sink go to the caller.
void EncodePng(const Bitmap& image, const ByteSink& sink);

// Writes `image` (8 bits a pixel) as a greyscale PNG file of 8 bits a sample, framed and filtered
// as EncodePng frames and filters its truecolour ones.
void EncodeGreyPng(const Bitmap& image, const ByteSink& sink);

// The signature and IHDR of an image of 8 bits a sample, not interlaced; and IEND.
void WritePngHeader(const ByteSink& sink, int width, int height, PngColourType colourType);
void WritePngEnd(const ByteSink& sink);

// One scanline as filter byte 1 and red, green, blue bytes each less the byte three before it
// (PNG standard 9.2): 1 + 3 × pixels bytes.
void FilterRowSub(std::span<const std::uint32_t> pixels, std::span<std::uint8_t> out);
// A grey scanline: filter byte 1 and each byte less the one before it.
void FilterGreyRowSub(std::span<const std::uint8_t> pixels, std::span<std::uint8_t> out);
// The same with the Up filter, 2: each byte less the one above it, in `above` (zeros above the
// first row). Maps at print size, with their smooth columns, compress smaller and faster so.
void FilterRowUp(std::span<const std::uint32_t> pixels, std::span<const std::uint32_t> above,
                 std::span<std::uint8_t> out);
void FilterGreyRowUp(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> above,
                     std::span<std::uint8_t> out);

// The image data as the compressor takes it: each scanline of `image` with the Sub filter applied
// (a filter byte, then red, green and blue less the pixel before), one call a row.
void ForEachFilteredRow(const Bitmap& image, const ByteSink& row);

// Collects the compressed stream in one buffer of 65,535 bytes and writes it as an IDAT chunk each
// time it fills; Finish writes what is left, if anything (PNG standard 11.2.4: no empty IDAT
// needed).
class IdatWriter {
public:
    explicit IdatWriter(const ByteSink& sink)
        : m_sink(sink)
    {
    }
    void Write(std::span<const std::uint8_t> bytes);
    void Finish();

private:
    void Flush();

    const ByteSink& m_sink;
    std::array<std::uint8_t, kMaxIdatSize> m_buffer {};
    std::size_t m_used { 0 };
    std::vector<std::uint8_t> m_chunk; // the buffer framed as a chunk, for the sink
};

} // namespace orvane
