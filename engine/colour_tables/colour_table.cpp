#include "colour_tables/colour_table.h"

#include "colour_tables/colour_table_errors.h"
#include "colour_tables/colour_table_format.h"
#include "colour_tables/colour_table_text.h"
#include "colour_tables/gdal_colour_table.h"
#include "colour_tables/gmt_colour_table.h"
#include "png/png_shared.h"

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kSniffBytes = 4096;
constexpr int kEntryCount = 256;

// The heights a palette stands for; gdaldem percentages refer to them.
constexpr double kLandLow = 0.0;
constexpr double kLandHigh = 4095.0;
constexpr double kSeaLow = -8191.0;
constexpr double kSeaHigh = 0.0;

// Text may hold tabs, line and form feeds and carriage returns, but no other control byte.
bool IsTextByte(unsigned char c) { return c >= 0x20 || (c >= '\t' && c <= '\r'); }

void CheckText(std::string_view text)
{
    if (text.size() > kColourTableMaxBytes) {
        throw ColourTableTooLargeError();
    }
    if (!std::all_of(text.begin(), text.end(), [](char c) { return IsTextByte(static_cast<unsigned char>(c)); })) {
        throw ColourTableNotTextError();
    }
}

std::string_view WithoutByteOrderMark(std::string_view text)
{
    return text.starts_with(kUtf8ByteOrderMark) ? text.substr(kUtf8ByteOrderMark.size()) : text;
}

// The middle of the 16 m of land or the 32 m of sea that entry `index` colours.
double EntryHeight(PaletteKind kind, int index)
{
    return kind == PaletteKind::kLand ? 16.0 * index + 8.0 : -(32.0 * index + 16.0);
}

template <class ColourAt>
std::array<std::uint32_t, kEntryCount> Entries(PaletteKind kind, ColourAt colourAt)
{
    std::array<std::uint32_t, kEntryCount> entries {};
    for (int i = 0; i < kEntryCount; ++i) {
        entries[static_cast<std::size_t>(i)] = colourAt(EntryHeight(kind, i));
    }
    return entries;
}

std::array<std::uint32_t, kEntryCount> GmtEntries(std::span<const TableLine> lines, PaletteKind kind)
{
    const GmtTable table = ReadGmtTable(lines);
    return Entries(kind, [&table](double z) { return GmtColourAt(table, z); });
}

std::array<std::uint32_t, kEntryCount> GdalEntries(std::span<const TableLine> lines, PaletteKind kind)
{
    const bool land = kind == PaletteKind::kLand;
    const std::vector<GdalEntry> table = ReadGdalTable(lines, land ? kLandLow : kSeaLow, land ? kLandHigh : kSeaHigh);
    return Entries(kind, [&table](double z) { return GdalColourAt(table, z); });
}

// A first line may be a comment, a height, a B/F/N line or gdaldem's "nv".
bool CanStartTable(char c)
{
    return c == '#' || c == '/' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'B' || c == 'F'
        || c == 'N' || c == 'n';
}

} // namespace

std::array<std::uint32_t, 256> ColourTableEntries(std::string_view text, PaletteKind kind, std::string_view name)
{
    CheckText(text);
    const std::vector<TableLine> lines = SplitTableLines(WithoutByteOrderMark(text));
    return DetectColourTableFormat(lines, name) == ColourTableFormat::Gmt ? GmtEntries(lines, kind)
                                                                          : GdalEntries(lines, kind);
}

bool LooksLikeColourTable(std::span<const std::uint8_t> bytes)
{
    if (HasPngSignature(bytes)) {
        return false;
    }
    const std::string_view sample(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kSniffBytes));
    if (!std::all_of(sample.begin(), sample.end(), [](char c) { return IsTextByte(static_cast<unsigned char>(c)); })) {
        return false;
    }
    const std::string_view text = WithoutByteOrderMark(sample);
    const std::size_t first = text.find_first_not_of(" \t\v\f\r\n");
    return first != std::string_view::npos && CanStartTable(text[first]);
}

} // namespace orvane
