#include "colour_tables/colour_table.h"

#include "colour_tables/colour_table_errors.h"
#include "colour_tables/colour_table_format.h"
#include "colour_tables/colour_table_text.h"
#include "colour_tables/gdal_colour_table.h"
#include "colour_tables/gmt_colour_table.h"
#include "png/png_shared.h"
#include "text/ascii.h"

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

// A byte order mark is taken off the start of the text; another, invisible in an editor, would
// otherwise be read as part of the first field.
void CheckNoByteOrderMark(std::span<const TableLine> lines)
{
    for (const TableLine& line : lines) {
        if (line.text.find(kUtf8ByteOrderMark) != std::string_view::npos) {
            throw ColourTableLineError(line.number, ByteOrderMarkReason());
        }
    }
}

ColourTablePalette GmtPalette(std::span<const TableLine> lines, PaletteKind kind)
{
    const GmtTable table = ReadGmtTable(lines);
    ColourTablePalette palette { Entries(kind, [&table](double z) { return GmtColourAt(table, z); }), {} };
    if (table.wantsRange) {
        palette.warnings.push_back(MasterTableWarning());
    }
    return palette;
}

ColourTablePalette GdalPalette(std::span<const TableLine> lines, PaletteKind kind)
{
    const bool land = kind == PaletteKind::kLand;
    const std::vector<GdalEntry> table = ReadGdalTable(lines, land ? kLandLow : kSeaLow, land ? kLandHigh : kSeaHigh);
    return { Entries(kind, [&table](double z) { return GdalColourAt(table, z); }), {} };
}

// A first line may be a comment, a height, a B/F/N line or gdaldem's "nv".
bool CanStartTable(char c)
{
    return c == '#' || c == '/' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 'B' || c == 'F'
        || c == 'N' || c == 'n';
}

// The text from its first byte that is neither blank nor part of a byte order mark.
std::string_view WithoutLeadingSpace(std::string_view text)
{
    for (;;) {
        if (text.starts_with(kUtf8ByteOrderMark)) {
            text.remove_prefix(kUtf8ByteOrderMark.size());
        } else if (!text.empty() && std::string_view(" \t\v\f\r\n").find(text.front()) != std::string_view::npos) {
            text.remove_prefix(1);
        } else {
            return text;
        }
    }
}

} // namespace

ColourTablePalette ReadColourTable(std::string_view text, PaletteKind kind, std::string_view name)
{
    CheckText(text);
    const std::vector<TableLine> lines = SplitTableLines(WithoutByteOrderMark(text));
    CheckNoByteOrderMark(lines);
    return DetectColourTableFormat(lines, name) == ColourTableFormat::Gmt ? GmtPalette(lines, kind)
                                                                          : GdalPalette(lines, kind);
}

std::array<std::uint32_t, 256> ColourTableEntries(std::string_view text, PaletteKind kind, std::string_view name)
{
    return ReadColourTable(text, kind, name).entries;
}

bool HasColourTableName(std::string_view name)
{
    return HasExtension(name, ".cpt") || HasExtension(name, ".txt") || HasExtension(name, ".clr");
}

bool LooksLikeColourTable(std::span<const std::uint8_t> bytes)
{
    if (HasPngSignature(bytes)) {
        return false;
    }
    const std::string_view text =
        WithoutLeadingSpace(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::string_view sample = text.substr(0, kSniffBytes);
    return !sample.empty() && CanStartTable(sample.front())
        && std::all_of(sample.begin(), sample.end(), [](char c) { return IsTextByte(static_cast<unsigned char>(c)); });
}

} // namespace orvane
