#include "png/png_bitmap.h"

#include <algorithm>
#include <array>

namespace orvane {
namespace {

constexpr std::uint32_t Pixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t fourth)
{
    return fourth << 24 | red << 16 | green << 8 | blue;
}

// Colour times alpha over 255, rounded, for images with an alpha channel. Indexed images with a
// tRNS chunk are blended another way, (t c + 255) / 256 (ConvertIndexedRow): both are the
// program's long-standing conversions, which keep 255 and 0 exact, and palettes saved from either
// kind of image depend on them to the last bit, so they stay two.
constexpr std::uint32_t Premultiply(std::uint32_t colour, std::uint32_t alpha) { return (colour * alpha + 127) / 255; }

// An indexed image counts as transparent when its tRNS chunk has no entry below 255 or two or more.
bool IndexedImageIsTransparent(const PngImage& image)
{
    if (!image.hasTransparency)
        return false;
    const auto belowOpaque = std::ranges::count_if(image.transparency, [](std::uint8_t t) { return t < 255; });
    return belowOpaque != 1;
}

void ConvertIndexedRow(const PngImage& image, std::span<const std::uint8_t> in, std::span<std::uint32_t> out,
                       bool transparent)
{
    for (std::size_t x = 0; x < out.size(); ++x) {
        const std::size_t index = in[x];
        // An index past the palette's end has no colour; libpng lets it through, so read it as black.
        const std::array<std::uint8_t, 3> rgb =
            index < image.palette.size() ? image.palette[index] : std::array<std::uint8_t, 3> { 0, 0, 0 };
        if (!transparent) {
            out[x] = Pixel(rgb[0], rgb[1], rgb[2], 0);
            continue;
        }
        const std::uint32_t t = index < image.transparency.size() ? image.transparency[index] : 255;
        // Not Premultiply's rounding: see there.
        const auto blend = [t](std::uint32_t c) { return (t * c + 255) / 256; };
        out[x] = Pixel(blend(rgb[0]), blend(rgb[1]), blend(rgb[2]), 0);
    }
}

void ConvertRow(const PngImage& image, std::span<const std::uint8_t> in, std::span<std::uint32_t> out)
{
    switch (image.colourType) {
    case PngColourType::TruecolourAlpha:
        for (std::size_t x = 0; x < out.size(); ++x) {
            const std::uint32_t a = in[4 * x + 3];
            out[x] = Pixel(Premultiply(in[4 * x], a), Premultiply(in[4 * x + 1], a), Premultiply(in[4 * x + 2], a), a);
        }
        break;
    case PngColourType::GreyAlpha:
        for (std::size_t x = 0; x < out.size(); ++x) {
            const std::uint32_t a = in[2 * x + 1];
            const std::uint32_t g = Premultiply(in[2 * x], a);
            out[x] = Pixel(g, g, g, a);
        }
        break;
    case PngColourType::Truecolour:
        for (std::size_t x = 0; x < out.size(); ++x)
            out[x] = Pixel(in[3 * x], in[3 * x + 1], in[3 * x + 2], 0);
        break;
    case PngColourType::Grey:
        for (std::size_t x = 0; x < out.size(); ++x)
            out[x] = Pixel(in[x], in[x], in[x], 0);
        break;
    case PngColourType::Indexed: ConvertIndexedRow(image, in, out, IndexedImageIsTransparent(image)); break;
    }
}

Bitmap IndicesOf(const PngImage& image)
{
    Bitmap bitmap = Bitmap::ForOverwrite(image.width, image.height, PixelFormat::k8Bit);
    for (int y = 0; y < image.height; ++y)
        std::ranges::copy(image.Row(y), bitmap.Row8(y).begin());
    return bitmap;
}

} // namespace

Bitmap ConvertPaletteImage(const PngImage& image)
{
    Bitmap bitmap = Bitmap::ForOverwrite(image.width, image.height, PixelFormat::k32Bit);
    for (int y = 0; y < image.height; ++y)
        ConvertRow(image, image.Row(y), bitmap.Row32(y));
    return bitmap;
}

Bitmap BitmapOfPng(const PngImage& image)
{
    const bool indices = image.colourType == PngColourType::Indexed && image.bitDepth == 8 && !image.hasTransparency;
    return indices ? IndicesOf(image) : ConvertPaletteImage(image);
}

} // namespace orvane
