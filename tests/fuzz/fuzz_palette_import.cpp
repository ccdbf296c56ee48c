// Any bytes through the palette import, as the import buttons run it: without a name, which goes
// by the content, and under a PNG and a colour table's name, which go by the name first.
#include "core/error.h"
#include "core/reporter.h"
#include "map/palette.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const std::string_view name : { "", "palette.png", "table.cpt" }) {
        orvane::PaletteList list;
        orvane::RecordingReporter warnings;
        int added = -1;
        try {
            added = orvane::ImportPaletteBytes(list, orvane::PaletteKind::kLand, { data, size }, name, &warnings);
        } catch (const orvane::Error&) {
            // A refused file warns of nothing.
            if (!warnings.messages.empty())
                __builtin_trap();
            continue;
        }
        // Only a palette of 256 x 12 may get in.
        if (list.Count() != 1 || added != 0 || list.Item(0).image.Width() != orvane::kPaletteWidth
            || list.Item(0).image.Height() != orvane::kPaletteHeight)
            __builtin_trap();
    }
    return 0;
}
