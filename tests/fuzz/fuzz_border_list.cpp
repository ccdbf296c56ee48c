// Text bytes as the border list, dotted onto a work image.
#include "core/error.h"
#include "image/bitmap.h"
#include "map/passes/border_overlay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static orvane::Bitmap image(960, 970, orvane::PixelFormat::k32Bit);
    try {
        orvane::DrawBorderList(image, { data, size }, 0x0000FF);
    } catch (const orvane::Error&) {
    }
    return 0;
}
