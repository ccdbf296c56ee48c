// A bitmap with direct row access, in the pixel layouts the map engine draws in.
//
// 32-bit pixels are little-endian words: fourth byte << 24 | red << 16 | green << 8 | blue,
// so the bytes in memory read blue, green, red, fourth. Row 0 is the top row.
#pragma once

#include "core/page_block.h"

#include <bit>
#include <cstdint>
#include <span>

namespace orvane {

static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian host");

enum class PixelFormat : std::uint8_t { k8Bit, k32Bit };

class Bitmap {
public:
    Bitmap() = default;
    // A new 32-bit bitmap is white (fourth byte 0); a new 8-bit one is all 0.
    Bitmap(int width, int height, PixelFormat format);
    // A bitmap whose pixels are unspecified until written, for a pass that writes every one:
    // it saves filling what is about to be overwritten.
    [[nodiscard]] static Bitmap ForOverwrite(int width, int height, PixelFormat format);

    [[nodiscard]] int Width() const { return m_width; }
    [[nodiscard]] int Height() const { return m_height; }
    [[nodiscard]] PixelFormat Format() const { return m_format; }
    [[nodiscard]] bool IsEmpty() const { return m_width == 0 || m_height == 0; }

    // Checked row access: a row outside the image raises the scanline error.
    [[nodiscard]] std::span<std::uint32_t> Row32(int y);
    [[nodiscard]] std::span<const std::uint32_t> Row32(int y) const;
    [[nodiscard]] std::span<std::uint8_t> Row8(int y);
    [[nodiscard]] std::span<const std::uint8_t> Row8(int y) const;

    // Solid fill of [left, right) x [top, bottom), clipped to the image; fourth byte 0.
    void FillRect(int left, int top, int right, int bottom, std::uint32_t rgb);
    // Single-pixel write with fourth byte 0; a position outside the image changes nothing.
    void SetPixel(int x, int y, std::uint32_t rgb);

    [[nodiscard]] Bitmap Clone() const;
    // The same size, layout and pixels.
    [[nodiscard]] bool operator==(const Bitmap& other) const;

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

private:
    // The size checked and the memory taken by `allocate`, a PageBlock factory.
    Bitmap(int width, int height, PixelFormat format, PageBlock (*allocate)(std::size_t));

    void CheckRow(int y, PixelFormat format) const;
    [[nodiscard]] std::size_t RowWords() const;
    [[nodiscard]] std::uint32_t* RowStart(int y) const
    {
        return static_cast<std::uint32_t*>(m_words.Data()) + RowWords() * static_cast<std::size_t>(y);
    }

    int m_width { 0 };
    int m_height { 0 };
    PixelFormat m_format { PixelFormat::k32Bit };
    PageBlock m_words; // rows padded to whole words; the padding is always 0
};

} // namespace orvane
