#include "gmt_page_inputs.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "map/passes/border_overlay.h"
#include "map/resources.h"
#include "map/scaled_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::bench {
namespace {

namespace fs = std::filesystem;

constexpr int kLandMetresPerEntry = 16;
constexpr int kSeaMetresPerEntry = 32;
constexpr double kPointsPerMm = 72 / 25.4;
// gmt_page.sh's Japanese font: the first past GMT's own.
constexpr std::string_view kJapaneseFont = "@%39%";
constexpr std::string_view kPreviousFont = "@%%";

std::string Rgb(std::uint32_t pixel)
{
    return std::to_string(pixel >> 16 & 0xFF) + '/' + std::to_string(pixel >> 8 & 0xFF) + '/'
        + std::to_string(pixel & 0xFF);
}

void WriteSlice(std::ofstream& table, int from, int to, std::uint32_t pixel)
{
    table << from << ' ' << Rgb(pixel) << ' ' << to << ' ' << Rgb(pixel) << '\n';
}

// An entry a slice, as the map colours heights: sea entry t from 32 t to 32 (t + 1) m deep, land
// entry i from 16 i to 16 (i + 1) m high, the last entries on past them. The legend's bars are
// the land's slices alone and the sea's by depth, shallow first.
void WriteColourTables(const fs::path& folder, const PaletteEntries& land, const PaletteEntries& sea)
{
    std::ofstream heights(folder / "heights.cpt");
    std::ofstream landBar(folder / "land-bar.cpt");
    std::ofstream seaBar(folder / "sea-bar.cpt");
    for (int t = kPaletteWidth; t-- > 0;)
        WriteSlice(heights, -kSeaMetresPerEntry * (t + 1), -kSeaMetresPerEntry * t, sea[static_cast<std::size_t>(t)]);
    for (int i = 0; i < kPaletteWidth; ++i) {
        const std::uint32_t landColour = land[static_cast<std::size_t>(i)];
        WriteSlice(heights, kLandMetresPerEntry * i, kLandMetresPerEntry * (i + 1), landColour);
        WriteSlice(landBar, kLandMetresPerEntry * i, kLandMetresPerEntry * (i + 1), landColour);
        WriteSlice(seaBar, kSeaMetresPerEntry * i, kSeaMetresPerEntry * (i + 1), sea[static_cast<std::size_t>(i)]);
    }
    heights << "B " << Rgb(sea.back()) << "\nF " << Rgb(land.back()) << "\nN white\n";
}

// The compiled-in border list as GMT's segments, longitude first.
void WriteBorders(const fs::path& folder)
{
    std::ofstream borders(folder / "borders.txt");
    ReadBorderList(FindResource(kBorderListResource),
                   [&borders](std::string_view flag, std::string_view latitude, std::string_view longitude) {
                       if (flag == "0")
                           borders << ">\n";
                       borders << longitude << ' ' << latitude << '\n';
                   });
}

// "東経125°" as GMT sets it: the word in the Japanese font, the degrees in the annotation font
// and GMT's own degree sign.
std::string GmtLabel(const std::string& label)
{
    constexpr std::size_t kWordBytes = 6; // two kanji in UTF-8
    constexpr std::string_view kDegree = "°";
    std::string_view degrees = std::string_view(label).substr(kWordBytes);
    if (degrees.ends_with(kDegree))
        degrees.remove_suffix(kDegree.size());
    return std::string(kJapaneseFont) + label.substr(0, kWordBytes) + std::string(kPreviousFont) + std::string(degrees)
        + "@.";
}

// GMT's custom annotations: a line and its label at each value.
template <class Label>
void WriteGraticule(const fs::path& file, const std::vector<GraticuleLine>& lines, double interval, Label label)
{
    std::ofstream out(file);
    for (const GraticuleLine& line : lines)
        out << line.degrees << " ag " << GmtLabel(label(line.degrees, interval)) << '\n';
}

class ShellValues {
public:
    explicit ShellValues(const fs::path& file)
        : m_out(file)
    {
    }
    void Number(const char* name, double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s=%.4f\n", name, value);
        m_out << text;
    }
    void Text(const char* name, const std::string& value) { m_out << name << "='" << value << "'\n"; }

private:
    std::ofstream m_out;
};

// Where orvane-render's page puts everything (page/page.cpp draws it at these shares of the
// type's height), in GMT's terms. GMT draws the map in true spherical Mercator from the same
// corners, a quarter of a percent lower than the grid's 960 x 970 shape; its top edge stays where
// orvane-render's is.
void WritePagePositions(const fs::path& folder, const PageOptions& options, const PageLayout& layout)
{
    const double pixelsPerMm = layout.pixelsPerMm;
    const auto cm = [pixelsPerMm](double pixels) { return pixels / pixelsPerMm / 10; };
    const auto points = [pixelsPerMm](double pixels) { return pixels / pixelsPerMm * kPointsPerMm; };
    const double paperHeight = cm(layout.height);
    const auto above = [&](double pixelsFromTop) { return paperHeight - cm(pixelsFromTop); };
    const double t = layout.textHeight;

    const std::array<double, 4> corners = GridCornersInMercator();
    const double mapWidth = cm(layout.mapWidth);
    const double mapHeight = mapWidth * (corners[1] - corners[3]) / (corners[2] - corners[0]);
    const double mapX = cm(layout.mapX);
    const double mapY = above(layout.mapY) - mapHeight;
    const double metresPerDegree = projection::kMercatorSphereRadius * std::numbers::pi / 180;
    const auto latitude = [](double y) {
        return std::atan(std::sinh(y / projection::kMercatorSphereRadius)) * 180 / std::numbers::pi;
    };
    char region[128];
    std::snprintf(region, sizeof region, "%.10f/%.10f/%.10f/%.10f", corners[0] / metresPerDegree,
                  corners[2] / metresPerDegree, latitude(corners[3]), latitude(corners[1]));

    ShellValues values(folder / "page.sh");
    values.Text("paper", PaperName(options.paper));
    values.Number("paper_width", cm(layout.width));
    values.Number("paper_height", paperHeight);
    values.Text("dpi", std::to_string(layout.dpi));
    values.Number("map_x", mapX);
    values.Number("map_y", mapY);
    values.Number("map_width", mapWidth);
    values.Number("map_height", mapHeight);
    values.Text("region", region);

    values.Number("title_size", points(2 * t));
    values.Number("text_size", points(0.85 * t));
    values.Number("credits_size", points(0.75 * t));
    values.Number("frame_pen", 0.3 * kPointsPerMm);
    values.Number("tick_pen", 0.2 * kPointsPerMm);
    values.Number("grid_pen", 0.15 * kPointsPerMm);
    values.Number("bar_pen", 0.15 * kPointsPerMm);
    values.Number("tick_length", points(0.25 * t));
    values.Number("annot_offset", points(0.15 * t));
    const int scale = layout.mapScale;
    values.Number("border_pen", points(DefaultBorderWidth(scale) * layout.mapWidth / (kGridWidth * scale)));

    values.Text("title", options.title);
    values.Number("title_x", cm(layout.title.x + layout.title.width / 2));
    values.Number("title_y", above(layout.title.y + 0.4 * layout.title.height));

    const PageRect& legend = layout.legend;
    values.Number("bar_x", cm(legend.x));
    values.Number("bar_width", cm(std::min(legend.width - 2 * t, 60 * t)));
    values.Number("bar_height", cm(1.1 * t));
    values.Number("land_bar_y", above(legend.y + 1.3 * t));
    values.Number("sea_bar_y", above(legend.y + 3.9 * t + 1.3 * t));
    values.Number("shading_y", above(legend.y + 7.8 * t));

    // The scale bar's lower-left corner from the map's, as basemap -Lx places it (under the map
    // at the right of its room; beside it, at the left).
    const PageRect& scaleBar = layout.scaleBar;
    const double scaleLeft =
        layout.furnitureBeside ? scaleBar.x + 0.5 * t : scaleBar.Right() - 3 * t - layout.scaleBarLength;
    values.Number("scale_x", cm(scaleLeft) - mapX);
    values.Number("scale_y", above(scaleBar.y + 1.9 * t) - mapY);
    values.Number("scale_height", points(2 * 0.6 * t)); // GMT's fancy bar is half as high as this
    values.Number("scale_label_offset", points(0.4 * t));
    values.Number("scale_km", layout.scaleBarKm);
    char scaleLatitude[32];
    std::snprintf(scaleLatitude, sizeof scaleLatitude, "%.1f", layout.scaleBarLatitude);
    values.Text("scale_latitude", scaleLatitude);

    values.Number("credits_x", cm(layout.credits.x));
    values.Number("credits_y", above(layout.credits.Bottom()));
}

} // namespace

std::array<double, 4> GridCornersInMercator()
{
    const std::array<double, 6> g = projection::MercatorGeoTransform();
    return { g[0], g[3], g[0] + kGridWidth * g[1], g[3] + kGridHeight * g[5] };
}

void WriteGmtPageInputs(const fs::path& folder, const PageOptions& options, const PaletteEntries& land,
                        const PaletteEntries& sea)
{
    const PageLayout layout = LayOutPage(options);
    WriteColourTables(folder, land, sea);
    WriteBorders(folder);
    WriteGraticule(folder / "longitudes.txt", layout.meridians, layout.graticuleInterval,
                   [](double d, double i) { return LongitudeLabel(d, i); });
    WriteGraticule(folder / "latitudes.txt", layout.parallels, layout.graticuleInterval,
                   [](double d, double i) { return LatitudeLabel(d, i); });
    WritePagePositions(folder, options, layout);
}

} // namespace orvane::bench
