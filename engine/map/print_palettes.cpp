#include "map/print_palettes.h"

#include "map/resources.h"

#include <string>

namespace orvane {

const char* PrintPaletteFile(PaletteKind kind)
{
    return kind == PaletteKind::kLand ? "OrvaneAtlasLand.cpt" : "OrvaneAtlasSea.cpt";
}

std::string_view PrintPaletteTable(PaletteKind kind)
{
    const std::string_view file = PrintPaletteFile(kind);
    const std::span<const std::uint8_t> bytes = FindResource(file.substr(0, file.find('.')));
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

const HeightPalette& PrintPaletteHeights(PaletteKind kind)
{
    // Read once: the tables are compiled in and never change.
    static const HeightPalette land = HeightPaletteOfTable(PrintPaletteTable(PaletteKind::kLand), PaletteKind::kLand);
    static const HeightPalette sea = HeightPaletteOfTable(PrintPaletteTable(PaletteKind::kSea), PaletteKind::kSea);
    return kind == PaletteKind::kLand ? land : sea;
}

int AppendPrintPalette(PaletteList& list, PaletteKind kind)
{
    const std::string_view table = PrintPaletteTable(kind);
    const int index =
        ImportPaletteBytes(list, kind, std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()),
                           PrintPaletteFile(kind));
    list.SetHeights(index, PrintPaletteHeights(kind));
    return index;
}

} // namespace orvane
