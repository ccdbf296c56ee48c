// A bitmap with direct row access, in the pixel layouts the map engine draws in.
//
// 32-bit pixels are little-endian words: fourth byte << 24 | red << 16 | green << 8 | blue,
// so the bytes in memory read blue, green, red, fourth. Row 0 is the top row.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

static_assert(std::endian::native == std::endian::little, "pixel words assume a little-endian host");

enum class PixelFormat : std::uint8_t { k8Bit, k32Bit };

class Bitmap {
public:
    Bitmap() = default;
    // A new 32-bit bitmap is white (fourth byte 0); a new 8-bit one is all 0.
    Bitmap(int width, int height, PixelFormat format);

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

    [[nodiscard]] Bitmap Clone() const { return *this; }
    // The same size, layout and pixels.
    [[nodiscard]] bool operator==(const Bitmap&) const = default;

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;

private:
    Bitmap(const Bitmap&) = default;
    Bitmap& operator=(const Bitmap&) = default;

    void CheckRow(int y, PixelFormat format) const;
    [[nodiscard]] std::size_t RowWords() const;

    int m_width { 0 };
    int m_height { 0 };
    PixelFormat m_format { PixelFormat::k32Bit };
    std::vector<std::uint32_t> m_words; // rows padded to whole words
};

} // namespace orvane
