#include "image/bitmap.h"

#include "image/colour.h"
#include "core/error.h"

#include <algorithm>
#include <limits>

namespace orvane {

Bitmap::Bitmap(int width, int height, PixelFormat format)
    : m_format(format)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative bitmap size");
    m_width = width;
    m_height = height;
    const std::size_t words = RowWords() * static_cast<std::size_t>(height);
    if (words > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        throw std::bad_alloc();
    m_words.assign(words, format == PixelFormat::k32Bit ? 0x00FFFFFFu : 0u);
}

std::size_t Bitmap::RowWords() const
{
    const std::size_t bytes = static_cast<std::size_t>(m_width) * (m_format == PixelFormat::k32Bit ? 4 : 1);
    return (bytes + 3) / 4;
}

void Bitmap::CheckRow(int y, PixelFormat format) const
{
    if (y < 0 || y >= m_height || format != m_format)
        throw ScanLineError();
}

std::span<std::uint32_t> Bitmap::Row32(int y)
{
    CheckRow(y, PixelFormat::k32Bit);
    return { m_words.data() + RowWords() * static_cast<std::size_t>(y), static_cast<std::size_t>(m_width) };
}

std::span<const std::uint32_t> Bitmap::Row32(int y) const
{
    CheckRow(y, PixelFormat::k32Bit);
    return { m_words.data() + RowWords() * static_cast<std::size_t>(y), static_cast<std::size_t>(m_width) };
}

std::span<std::uint8_t> Bitmap::Row8(int y)
{
    CheckRow(y, PixelFormat::k8Bit);
    auto* start = reinterpret_cast<std::uint8_t*>(m_words.data() + RowWords() * static_cast<std::size_t>(y));
    return { start, static_cast<std::size_t>(m_width) };
}

std::span<const std::uint8_t> Bitmap::Row8(int y) const
{
    CheckRow(y, PixelFormat::k8Bit);
    const auto* start =
        reinterpret_cast<const std::uint8_t*>(m_words.data() + RowWords() * static_cast<std::size_t>(y));
    return { start, static_cast<std::size_t>(m_width) };
}

void Bitmap::FillRect(int left, int top, int right, int bottom, std::uint32_t rgb)
{
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    if (m_format != PixelFormat::k32Bit || left >= right || top >= bottom)
        return;
    const std::uint32_t pixel = PixelFromRgb(rgb);
    for (int y = top; y < bottom; ++y) {
        const auto row = Row32(y);
        std::fill(row.begin() + left, row.begin() + right, pixel);
    }
}

void Bitmap::SetPixel(int x, int y, std::uint32_t rgb)
{
    if (m_format != PixelFormat::k32Bit || x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    Row32(y)[static_cast<std::size_t>(x)] = PixelFromRgb(rgb);
}

} // namespace orvane
