// Any bytes through the PNG reader and the conversion to a palette image.
#include "core/error.h"
#include "map/palette.h"
#include "png/png_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const orvane::PngImage image = orvane::DecodePng({ data, size });
        const orvane::Bitmap bitmap = orvane::ConvertPaletteImage(image);
        if (bitmap.Width() != image.width || bitmap.Height() != image.height)
            __builtin_trap();
    } catch (const orvane::Error&) {
    }
    return 0;
}
