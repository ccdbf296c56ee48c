// Any bytes as a colour table, for a land and a sea palette, with and without a name: 256 colours
// of 24 bits or orvane::Error, nothing else.
#include "colour_tables/colour_table.h"
#include "core/error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const orvane::PaletteKind kind : { orvane::PaletteKind::kLand, orvane::PaletteKind::kSea }) {
        for (const std::string_view name : { "", "table.cpt", "table.txt" }) {
            try {
                for (const std::uint32_t colour : orvane::ColourTableEntries(text, kind, name))
                    if (colour > 0xFFFFFF)
                        __builtin_trap();
            } catch (const orvane::Error&) {
            }
        }
    }
    (void)orvane::LooksLikeColourTable({ data, size });
    return 0;
}
