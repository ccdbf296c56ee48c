#include "bitmap_image.h"

#include "png/png_reader.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <exception>

QImage ToQImage(const orvane::Bitmap& bitmap)
{
    if (bitmap.IsEmpty() || bitmap.Format() != orvane::PixelFormat::k32Bit)
        return {};
    // Both keep a pixel as the word red << 16 | green << 8 | blue; Qt wants the top byte 0xFF.
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < bitmap.Height(); ++y) {
        const auto source = bitmap.Row32(y);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::transform(source.begin(), source.end(), target, [](std::uint32_t word) { return word | 0xFF000000u; });
    }
    return image;
}

QImage DecodeIcon(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    try {
        const orvane::PngImage png = orvane::DecodePng(std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        if (png.colourType != orvane::PngColourType::TruecolourAlpha || png.bitDepth != 8)
            return {};
        QImage image(png.width, png.height, QImage::Format_RGBA8888);
        if (image.isNull())
            return image;
        for (int y = 0; y < png.height; ++y) {
            const std::span<const std::uint8_t> row = png.Row(y);
            std::memcpy(image.scanLine(y), row.data(), row.size());
        }
        return image;
    } catch (const std::exception&) {
        return {};
    }
}
