// PNG bytes through the palette import, as the import buttons run it.
#include "core/error.h"
#include "map/palette.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orvane::PaletteList list;
    int added = -1;
    try {
        added = orvane::ImportPaletteBytes(list, orvane::PaletteKind::kLand, { data, size });
    } catch (const orvane::Error&) {
        return 0;
    }
    // Only a palette of 256 x 12 may get in.
    if (list.Count() != 1 || added != 0 || list.Item(0).image.Width() != orvane::kPaletteWidth
        || list.Item(0).image.Height() != orvane::kPaletteHeight)
        __builtin_trap();
    return 0;
}
