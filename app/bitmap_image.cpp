#include "bitmap_image.h"

#include <algorithm>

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
