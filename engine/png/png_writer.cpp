#include "png/png_writer.h"

#include "png/deflate.h"
#include "png/png_chunks.h"

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

constexpr std::uint8_t kFilterSub = 1;
constexpr std::uint8_t kFilterUp = 2;

} // namespace

void WritePngHeader(const ByteSink& sink, int width, int height, PngColourType colourType)
{
    std::vector<std::uint8_t> ihdr;
    AppendBigEndian32(ihdr, static_cast<std::uint32_t>(width));
    AppendBigEndian32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(),
                { 8, static_cast<std::uint8_t>(colourType), 0, 0, 0 }); // depth, type, deflate, filter 0, no interlace
    std::vector<std::uint8_t> head(kPngSignature.begin(), kPngSignature.end());
    AppendPngChunk(head, "IHDR", ihdr);
    sink(head);
}

void WritePngEnd(const ByteSink& sink)
{
    std::vector<std::uint8_t> iend;
    AppendPngChunk(iend, "IEND", {});
    sink(iend);
}

void FilterRowSub(std::span<const std::uint32_t> pixels, std::span<std::uint8_t> out)
{
    out[0] = kFilterSub;
    std::uint8_t previousRed = 0, previousGreen = 0, previousBlue = 0;
    std::size_t at = 1;
    for (const std::uint32_t pixel : pixels) {
        const auto red = static_cast<std::uint8_t>(pixel >> 16);
        const auto green = static_cast<std::uint8_t>(pixel >> 8);
        const auto blue = static_cast<std::uint8_t>(pixel);
        out[at++] = static_cast<std::uint8_t>(red - previousRed);
        out[at++] = static_cast<std::uint8_t>(green - previousGreen);
        out[at++] = static_cast<std::uint8_t>(blue - previousBlue);
        previousRed = red, previousGreen = green, previousBlue = blue;
    }
}

void FilterGreyRowSub(std::span<const std::uint8_t> pixels, std::span<std::uint8_t> out)
{
    out[0] = kFilterSub;
    std::uint8_t previous = 0;
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        out[x + 1] = static_cast<std::uint8_t>(pixels[x] - previous);
        previous = pixels[x];
    }
}

void FilterRowUp(std::span<const std::uint32_t> pixels, std::span<const std::uint32_t> above,
                 std::span<std::uint8_t> out)
{
    out[0] = kFilterUp;
    std::size_t at = 1;
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        const std::uint32_t pixel = pixels[x], up = above[x];
        out[at++] = static_cast<std::uint8_t>((pixel >> 16) - (up >> 16));
        out[at++] = static_cast<std::uint8_t>((pixel >> 8) - (up >> 8));
        out[at++] = static_cast<std::uint8_t>(pixel - up);
    }
}

void FilterGreyRowUp(std::span<const std::uint8_t> pixels, std::span<const std::uint8_t> above,
                     std::span<std::uint8_t> out)
{
    out[0] = kFilterUp;
    for (std::size_t x = 0; x < pixels.size(); ++x)
        out[x + 1] = static_cast<std::uint8_t>(pixels[x] - above[x]);
}

void IdatWriter::Write(std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), m_buffer.size() - m_used);
        std::copy_n(bytes.begin(), n, m_buffer.begin() + m_used);
        bytes = bytes.subspan(n);
        m_used += n;
        if (m_used == m_buffer.size())
            Flush();
    }
}

void IdatWriter::Finish()
{
    if (m_used > 0)
        Flush();
}

void IdatWriter::Flush()
{
    m_chunk.clear();
    AppendPngChunk(m_chunk, "IDAT", std::span(m_buffer).first(m_used));
    m_sink(m_chunk);
    m_used = 0;
}

void ForEachFilteredRow(const Bitmap& image, const ByteSink& row)
{
    std::vector<std::uint8_t> scanline(1 + 3 * static_cast<std::size_t>(image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
        FilterRowSub(image.Row32(y), scanline);
        row(scanline);
    }
}

void EncodePng(const Bitmap& image, const ByteSink& sink)
{
    WritePngHeader(sink, image.Width(), image.Height(), PngColourType::Truecolour);
    IdatWriter idat(sink);
    // All rows filtered first, so that a second thread can compress the later ones ahead.
    const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(image.Width());
    std::vector<std::uint8_t> rows;
    rows.reserve(rowBytes * static_cast<std::size_t>(image.Height()));
    ForEachFilteredRow(image,
                       [&](std::span<const std::uint8_t> row) { rows.insert(rows.end(), row.begin(), row.end()); });
    ZlibEncoder deflater([&](std::span<const std::uint8_t> bytes) { idat.Write(bytes); });
    deflater.WriteAll(rows, rowBytes);
    idat.Finish();
    WritePngEnd(sink);
}

void EncodeGreyPng(const Bitmap& image, const ByteSink& sink)
{
    WritePngHeader(sink, image.Width(), image.Height(), PngColourType::Grey);
    IdatWriter idat(sink);
    ZlibEncoder deflater([&](std::span<const std::uint8_t> bytes) { idat.Write(bytes); });
    std::vector<std::uint8_t> scanline(1 + static_cast<std::size_t>(image.Width()));
    for (int y = 0; y < image.Height(); ++y) {
        FilterGreyRowSub(image.Row8(y), scanline);
        deflater.Write(scanline);
    }
    deflater.Finish();
    idat.Finish();
    WritePngEnd(sink);
}

} // namespace orvane
