#include "image/bitmap.h"

#include "core/error.h"
#include "image/colour.h"

#include <algorithm>
#include <limits>

namespace orvane {

Bitmap::Bitmap(int width, int height, PixelFormat format, PageBlock (*allocate)(std::size_t))
    : m_format(format)
{
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative bitmap size");
    m_width = width;
    m_height = height;
    const std::size_t words = RowWords() * static_cast<std::size_t>(height);
    if (words > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t))
        throw std::bad_alloc();
    m_words = allocate(words * sizeof(std::uint32_t));
}

// 8-bit images start as zeros, which fresh memory already is.
Bitmap::Bitmap(int width, int height, PixelFormat format)
    : Bitmap(width, height, format, format == PixelFormat::k32Bit ? PageBlock::ForOverwrite : PageBlock::Zeroed)
{
    if (format == PixelFormat::k32Bit)
        std::fill_n(static_cast<std::uint32_t*>(m_words.Data()), m_words.Size() / sizeof(std::uint32_t), 0x00FFFFFFu);
}

Bitmap Bitmap::ForOverwrite(int width, int height, PixelFormat format)
{
    Bitmap bitmap(width, height, format, PageBlock::ForOverwrite);
    // An 8-bit row's last word may hold padding, which no row span reaches: it is cleared here so
    // that the memory is never read unwritten.
    if (format == PixelFormat::k8Bit && width % 4 != 0)
        for (int y = 0; y < height; ++y)
            bitmap.RowStart(y)[bitmap.RowWords() - 1] = 0;
    return bitmap;
}

Bitmap Bitmap::Clone() const
{
    Bitmap copy(m_width, m_height, m_format, PageBlock::ForOverwrite);
    std::copy_n(static_cast<const std::byte*>(m_words.Data()), m_words.Size(),
                static_cast<std::byte*>(copy.m_words.Data()));
    return copy;
}

bool Bitmap::operator==(const Bitmap& other) const
{
    if (m_width != other.m_width || m_height != other.m_height || m_format != other.m_format)
        return false;
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * (m_format == PixelFormat::k32Bit ? 4 : 1);
    for (int y = 0; y < m_height; ++y) {
        const auto* const a = reinterpret_cast<const std::byte*>(RowStart(y));
        const auto* const b = reinterpret_cast<const std::byte*>(other.RowStart(y));
        if (!std::equal(a, a + rowBytes, b))
            return false;
    }
    return true;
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
    return { RowStart(y), static_cast<std::size_t>(m_width) };
}

std::span<const std::uint32_t> Bitmap::Row32(int y) const
{
    CheckRow(y, PixelFormat::k32Bit);
    return { RowStart(y), static_cast<std::size_t>(m_width) };
}

std::span<std::uint8_t> Bitmap::Row8(int y)
{
    CheckRow(y, PixelFormat::k8Bit);
    return { reinterpret_cast<std::uint8_t*>(RowStart(y)), static_cast<std::size_t>(m_width) };
}

std::span<const std::uint8_t> Bitmap::Row8(int y) const
{
    CheckRow(y, PixelFormat::k8Bit);
    return { reinterpret_cast<const std::uint8_t*>(RowStart(y)), static_cast<std::size_t>(m_width) };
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
