#include "map/height_palette.h"

#include "colour_tables/colour_table_text.h"
#include "colour_tables/gmt_colour_table.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvane {
namespace {

// The heights the window's palettes stand for: 16 m a land entry, 32 m a sea entry.
constexpr int kLandMetresPerEntry = 16;
constexpr int kSeaMetresPerEntry = 32;
// A print palette reaches at most this far, so that it is never more than a few hundred kilobytes.
constexpr double kMaxTableMetres = 65536;
constexpr int kSamplesPerStretch = 256;

} // namespace

HeightPalette HeightPaletteOfEntries(const PaletteEntries& entries, PaletteKind kind)
{
    const int perEntry = kind == PaletteKind::kLand ? kLandMetresPerEntry : kSeaMetresPerEntry;
    const int top = perEntry * kPaletteWidth;
    HeightPalette palette;
    palette.byMetre.resize(static_cast<std::size_t>(top) + 1);
    for (int metre = 0; metre < top; ++metre)
        palette.byMetre[static_cast<std::size_t>(metre)] = entries[static_cast<std::size_t>(metre / perEntry)];
    // Past the entries: the highest land's colour; at sea, black, as the window's sea has always been.
    palette.byMetre.back() = kind == PaletteKind::kLand ? entries.back() : 0;
    palette.barStops = { 0.0, double(top) };
    return palette;
}

HeightPalette SelectedHeightPalette(const PaletteList& list, PaletteKind kind)
{
    if (const HeightPalette* own = list.SelectedHeights())
        return *own;
    return HeightPaletteOfEntries(EntriesOf(list.SelectedImage()), kind);
}

HeightPalette HeightPaletteOfTable(std::string_view text, PaletteKind kind)
{
    const GmtTable table = ReadGmtTable(SplitTableLines(text));
    if (table.slices.empty() || table.cyclic || table.wantsRange)
        throw std::invalid_argument("a print palette is a GMT table of heights");
    const bool land = kind == PaletteKind::kLand;
    const double sign = land ? 1.0 : -1.0;
    // The slices' bounds as heights or depths from 0 m, rising.
    std::vector<double> bounds;
    for (const GmtSlice& slice : table.slices)
        bounds.push_back(sign * slice.zLow);
    bounds.push_back(sign * table.slices.back().zHigh);
    if (!land)
        std::ranges::reverse(bounds);
    if (!(bounds.front() == 0 && bounds.back() > 0 && bounds.back() <= kMaxTableMetres))
        throw std::invalid_argument("a print palette's heights run from 0 m");
    const auto top = static_cast<std::size_t>(std::ceil(bounds.back()));
    HeightPalette palette;
    palette.byMetre.resize(top + 1);
    for (std::size_t metre = 0; metre <= top; ++metre)
        palette.byMetre[metre] = 0xFF000000u | GmtColourAt(table, sign * (double(metre) + 0.5));
    palette.barStops = std::move(bounds);
    return palette;
}

double BarShareAt(const HeightPalette& palette, double metres)
{
    const std::vector<double>& stops = palette.barStops;
    const double stretches = double(stops.size() - 1);
    if (metres <= stops.front())
        return 0;
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (metres < stops[i])
            return (double(i - 1) + (metres - stops[i - 1]) / (stops[i] - stops[i - 1])) / stretches;
    return 1 + (metres - stops.back()) / (stops.back() - stops[stops.size() - 2]) / stretches;
}

std::vector<std::uint32_t> BarSamples(const HeightPalette& palette)
{
    std::vector<std::uint32_t> samples;
    for (std::size_t i = 1; i < palette.barStops.size(); ++i) {
        const double low = palette.barStops[i - 1];
        const double high = palette.barStops[i];
        for (int step = 0; step < kSamplesPerStretch; ++step)
            samples.push_back(ColourAtMetres(palette, low + (step + 0.5) * (high - low) / kSamplesPerStretch));
    }
    return samples;
}

} // namespace orvane
