#include "gmt_page_inputs.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "map/land_polygons.h"
#include "map/map_lines.h"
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

constexpr double kPointsPerMm = 72 / 25.4;
// gmt_page.sh's Japanese font: the first past GMT's own.
constexpr std::string_view kJapaneseFont = "@%39%";
constexpr std::string_view kPreviousFont = "@%%";
// Where the legend's parts lie, in the page's type (page/page_legend.cpp).
constexpr double kBarTop = 1.55;
constexpr double kBarHeight = 1.1;
constexpr double kBarBlock = 4.6;
constexpr double kScaleBarTop = 1.6;
constexpr double kScaleBarHeight = 0.6;

std::string Rgb(std::uint32_t pixel)
{
    return std::to_string(pixel >> 16 & 0xFF) + '/' + std::to_string(pixel >> 8 & 0xFF) + '/'
        + std::to_string(pixel & 0xFF);
}

void WriteSlice(std::ofstream& table, int from, int to, std::uint32_t pixel)
{
    table << from << ' ' << Rgb(pixel) << ' ' << to << ' ' << Rgb(pixel) << '\n';
}

// A palette's runs of metres of one colour, as slices from 0 m up: a layer a slice for the print
// palettes, an entry a slice for the window's.
std::vector<std::pair<std::pair<int, int>, std::uint32_t>> Runs(const HeightPalette& palette)
{
    std::vector<std::pair<std::pair<int, int>, std::uint32_t>> runs;
    const auto top = static_cast<int>(palette.byMetre.size()) - 1;
    for (int from = 0; from < top;) {
        int to = from + 1;
        while (to < top
               && palette.byMetre[static_cast<std::size_t>(to)] == palette.byMetre[static_cast<std::size_t>(from)])
            ++to;
        runs.push_back({ { from, to }, palette.byMetre[static_cast<std::size_t>(from)] });
        from = to;
    }
    return runs;
}

// The heights as the map colours them, and the legend's bars: the land's slices alone and the
// sea's by depth, shallow first.
void WriteColourTables(const fs::path& folder, const HeightPalette& land, const HeightPalette& sea)
{
    std::ofstream heights(folder / "heights.cpt");
    std::ofstream landBar(folder / "land-bar.cpt");
    std::ofstream seaBar(folder / "sea-bar.cpt");
    const auto seaRuns = Runs(sea);
    for (auto run = seaRuns.rbegin(); run != seaRuns.rend(); ++run)
        WriteSlice(heights, -run->first.second, -run->first.first, run->second);
    for (const auto& [range, colour] : Runs(land)) {
        WriteSlice(heights, range.first, range.second, colour);
        WriteSlice(landBar, range.first, range.second, colour);
    }
    for (const auto& [range, colour] : seaRuns)
        WriteSlice(seaBar, range.first, range.second, colour);
    heights << "B " << Rgb(sea.byMetre.back()) << "\nF " << Rgb(land.byMetre.back()) << "\nN white\n";
}

// The compiled-in lines as GMT's segments in longitude and latitude: the prefecture borders, the
// coast with the lakes' shores, the borders between countries.
void WriteLines(const fs::path& folder)
{
    std::ofstream borders(folder / "borders.txt");
    ReadBorderList(FindResource(kBorderListResource),
                   [&borders](std::string_view flag, std::string_view latitude, std::string_view longitude) {
                       if (flag == "0")
                           borders << ">\n";
                       borders << longitude << ' ' << latitude << '\n';
                   });
    const auto write = [](const fs::path& file, std::span<const Polyline> lines) {
        std::ofstream out(file);
        out.precision(10);
        for (const Polyline& line : lines) {
            out << ">\n";
            for (const projection::CellPoint& point : line) {
                const projection::LonLat place = projection::LonLatAt(point.x, point.y);
                out << place.lon << ' ' << place.lat << '\n';
            }
        }
    };
    std::vector<Polyline> coast = ReadCoastLines(BuiltInLandPolygons());
    write(folder / "coast.txt", coast);
    write(folder / "countries.txt", BuiltInCountryBorders());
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
void WritePagePositions(const fs::path& folder, const PageOptions& options, const PageLayout& layout, bool layered)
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

    values.Number("title_size", points(kTitleType * t));
    values.Number("heading_size", points(kHeadingType * t));
    values.Number("text_size", points(kGraticuleType * t));
    values.Number("tick_size", points(kTickType * t));
    values.Number("credits_size", points(kCreditsType * t));
    values.Number("frame_pen", 0.3 * kPointsPerMm);
    values.Number("tick_pen", 0.2 * kPointsPerMm);
    values.Number("grid_pen", 0.15 * kPointsPerMm);
    values.Number("bar_pen", 0.15 * kPointsPerMm);
    values.Number("tick_length", points(0.25 * t));
    values.Number("annot_offset", points(0.15 * t));
    const int scale = layout.mapScale;
    values.Number("border_pen", points(DefaultBorderWidth(scale) * layout.mapWidth / (kGridWidth * scale)));
    values.Text("coast_colour", Rgb(PixelFromRgb(ColorToRGB(kDefaultCoastlineColour))));
    values.Text("country_colour", Rgb(PixelFromRgb(ColorToRGB(kDefaultCountryBorderColour))));

    values.Text("title", options.title);
    values.Number("title_x", cm(layout.title.x + layout.title.width / 2));
    values.Number("title_y", above(layout.title.y + 0.4 * layout.title.height));

    const PageRect& legend = layout.legend;
    values.Number("bar_x", cm(legend.x));
    values.Number("bar_width", cm(std::min(legend.width - 2 * t, 60 * t)));
    values.Number("bar_height", cm(kBarHeight * t));
    values.Number("land_bar_y", above(legend.y + kBarTop * t));
    values.Number("sea_bar_y", above(legend.y + kBarBlock * t + kBarTop * t));
    values.Number("land_heading_y", above(legend.y));
    values.Number("sea_heading_y", above(legend.y + kBarBlock * t));
    values.Number("shading_y", above(legend.y + 2 * kBarBlock * t));
    // Layers a box each, as the page draws the print palettes; the window's palettes linear.
    values.Text("land_bar", layered ? "-L" : "-Bxa1000");
    // The prefecture borders as the page in the print palettes draws them, or in the window's silver.
    values.Text("border_colour", layered ? "96/96/96" : "192/192/192");
    values.Text("sea_bar", layered ? "-L" : "-Bxa2000");

    // The scale bar's lower-left corner from the map's, as basemap -Lx places it (under the map
    // at the right of its room; beside it, at the left).
    const PageRect& scaleBar = layout.scaleBar;
    const double scaleLeft =
        layout.furnitureBeside ? scaleBar.x + 0.5 * t : scaleBar.Right() - 3 * t - layout.scaleBarLength;
    values.Number("scale_x", cm(scaleLeft) - mapX);
    values.Number("scale_y", above(scaleBar.y + (kScaleBarTop + kScaleBarHeight) * t) - mapY);
    values.Number("scale_height", points(2 * kScaleBarHeight * t)); // GMT's fancy bar is half as high as this
    values.Number("scale_label_offset", points(0.4 * t));
    values.Number("scale_km", layout.scaleBarKm);
    char scaleLatitude[32];
    std::snprintf(scaleLatitude, sizeof scaleLatitude, "%.1f", layout.scaleBarLatitude);
    values.Text("scale_latitude", scaleLatitude);
    values.Text("scale_ratio", ScaleRatioText(layout));

    values.Number("credits_x", cm(layout.credits.x));
    values.Number("credits_y", above(layout.credits.Bottom()));
}

} // namespace

std::array<double, 4> GridCornersInMercator()
{
    const std::array<double, 6> g = projection::MercatorGeoTransform();
    return { g[0], g[3], g[0] + kGridWidth * g[1], g[3] + kGridHeight * g[5] };
}

void WriteGmtPageInputs(const fs::path& folder, const PageOptions& options, const HeightPalette& land,
                        const HeightPalette& sea)
{
    const PageLayout layout = LayOutPage(options);
    WriteColourTables(folder, land, sea);
    WriteLines(folder);
    WriteGraticule(folder / "longitudes.txt", layout.meridians, layout.graticuleInterval,
                   [](double d, double i) { return LongitudeLabel(d, i); });
    WriteGraticule(folder / "latitudes.txt", layout.parallels, layout.graticuleInterval,
                   [](double d, double i) { return LatitudeLabel(d, i); });
    WritePagePositions(folder, options, layout, land.barStops.size() > 2);
}

} // namespace orvane::bench
