// The command line of orvane-render.
#pragma once

#include "command_line.h"
#include "grid/projection.h"
#include "map/map_settings.h"
#include "map/scaled_map.h"
#include "page/page_layout.h"
#include "region/region.h"
#include "region/region_names.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// A built-in palette by its position in the list, the print palette (map/print_palettes.h), or a
// file to import: a 256 x 12 PNG palette or a colour table (GMT .cpt, gdaldem).
struct PaletteChoice {
    static constexpr int kFile = -1;
    static constexpr int kPrint = -2;
    int builtIn { 0 }; // kFile: import `file`; kPrint: the print palette
    std::string file;
};

struct RenderOptions {
    CommandLineRequest request { CommandLineRequest::kRun };
    std::string output { "UserMap.png" }; // kStandardOutput writes the PNG to standard output
    std::string grid;                     // empty: JapanMap.dat where the window finds it
    MapSettings settings;
    PaletteChoice landPalette;
    PaletteChoice seaPalette;
    bool fullSize { false };
    int scale { 0 }; // --scale: 0 when not given; 1 is the full-size map, 2 to 8 the map at print size
    std::optional<double> borderWidth; // --border-width in pixels of the map at print size
    bool coastline { false };          // --coastline: drawn at print size only; on pages by default
    TColor coastlineColour { kDefaultCoastlineColour };
    // --country-borders / --no-country-borders: the borders between countries; unset, drawn on
    // pages and not on maps at print size.
    std::optional<bool> countryBorders;
    TColor countryBorderColour { kDefaultCountryBorderColour };
    bool worldFile { false }; // the world file and GDAL auxiliary file beside the PNG file
    std::string shadeLayer;   // where to write the shade alone as a grey PNG file; empty: nowhere
    // --query LON,LAT: what the map holds there is printed, and nothing is written.
    std::optional<projection::LonLat> query;
    // --region: a part of the frame alone, on a page or as a map --width pixels wide. Unset with a
    // region grid (--grid), a page or a map of --width shows the grid's region.
    std::optional<Region> region;
    bool titleGiven { false };         // --title was given
    std::optional<int> width;          // --width: a map of the region (or the frame) this many pixels wide
    std::optional<PageOptions> page;   // --paper: a page to print with the map on it, as PDF or PNG
    bool labels { false };             // --labels: names on the map at print size, drawn by the page program
    std::optional<int> labelRank;      // --label-rank: the lowest rank named, on a page or a labelled map
    bool quiet { false };              // no notes or warnings on stderr
    bool verbose { false };            // notes of what was done, such as the names left out, on stderr
    std::vector<std::string> warnings; // what the command line holds that will do nothing

    // Whether the map is drawn with Qt's painting, by orvane-render's page program: a page, or a
    // map at print size with names.
    [[nodiscard]] bool DrawnByPageProgram() const { return page || (labels && (scale >= kMinPrintScale || width)); }
};

// The sizes --width takes, and the most a map of a region has each way.
inline constexpr int kMinMapWidth = 16;
inline constexpr int kMaxMapWidth = 20000;
// The finest graticule a region's page takes: one second.
inline constexpr double kFinestGraticuleInterval = 1.0 / 3600;

// The height of a map of `area` `width` pixels wide, its pixels square in the frame's cells;
// raises UsageError when that is beyond kMaxMapWidth.
[[nodiscard]] int MapHeightFor(const FrameRect& area, int width);

// Raises UsageError for a command line that cannot be used.
[[nodiscard]] RenderOptions ParseRenderOptions(std::span<const std::string_view> args);
[[nodiscard]] std::string RenderUsage();
// Every option the parser takes, each with its spellings: the long ones first.
[[nodiscard]] std::vector<std::vector<std::string>> RenderOptionNames();
[[nodiscard]] std::string RenderVersion();

} // namespace orvane
