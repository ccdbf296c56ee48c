// What the page tests share: a page painted over a white map, where its lines darken it, and
// PROJ's Mercator metres of places, for the graticule's oracle.
#pragma once

#include "map/world_file.h"
#include "page/page.h"
#include "page/page_layout.h"
#include "test_support.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// A page over a white map, so that nothing on the map but the graticule darkens it.
inline QImage PaintedPage(const PageLayout& layout, const PageOptions& options)
{
    PageContent content;
    content.map = QImage(layout.mapWidth, layout.mapHeight, QImage::Format_RGB32);
    content.map.fill(Qt::white);
    content.settings.landSingleColour = content.settings.seaSingleColour = true;
    QImage page(layout.width, layout.height, QImage::Format_RGB32);
    QPainter painter(&page);
    PaintPage(painter, layout, options, content);
    return page;
}

inline double Darkness(const QImage& page, int x, int y) { return 255.0 - qGray(page.pixel(x, y)); }

// The first and the last pixel of row `y`, from `from` to before `to`, more than half dark: where
// a bar drawn across the row begins and ends.
inline std::optional<std::pair<int, int>> DarkRun(const QImage& page, int y, int from, int to)
{
    std::optional<std::pair<int, int>> run;
    for (int x = from; x < to; ++x)
        if (Darkness(page, x, y) > 127)
            run = { run ? run->first : x, x };
    return run;
}

// Where a line crosses a row or column of the map: the middle of its darkness within `reach`
// pixels of `around` and inside the map, in page coordinates (pixel i spans i to i + 1).
inline double DarkCentre(const QImage& page, const PageLayout& layout, double around, int reach, bool alongRow, int at)
{
    const int low = alongRow ? layout.mapX : layout.mapY;
    const int high = low + (alongRow ? layout.mapWidth : layout.mapHeight) - 1;
    double sum = 0;
    double weighted = 0;
    for (int i = std::max(low, static_cast<int>(around) - reach); i <= std::min(high, static_cast<int>(around) + reach);
         ++i) {
        const double dark = alongRow ? Darkness(page, i, at) : Darkness(page, at, i);
        sum += dark;
        weighted += dark * (i + 0.5);
    }
    return sum > 0 ? weighted / sum : -1;
}

// Mercator metres of longitudes and latitudes by PROJ's own program.
inline std::optional<std::vector<std::pair<double, double>>> ProjMercator(
    const std::vector<std::pair<double, double>>& lonLat)
{
    std::ostringstream input;
    input.precision(15);
    for (const auto& [lon, lat] : lonLat)
        input << lon << ' ' << lat << "\\n";
    const auto output = CommandOutput("printf '" + input.str() + "' | proj -f %.6f +proj=merc +R=6378137");
    if (!output)
        return std::nullopt;
    std::istringstream lines(*output);
    std::vector<std::pair<double, double>> metres(lonLat.size());
    for (auto& [x, y] : metres)
        lines >> x >> y;
    return lines ? std::optional(metres) : std::nullopt;
}

// The full-size map's placement as its world file gives it: the size of a cell and the centre of
// the top-left one, in Mercator metres.
struct Placement {
    double cellWidth, cellHeight, left, top;
};

inline Placement PlacementOfWorldFile()
{
    std::istringstream text(WorldFileText(1));
    double a = 0, d = 0, b = 0, e = 0, c = 0, f = 0;
    text >> a >> d >> b >> e >> c >> f;
    return { a, e, c - a / 2, f - e / 2 };
}

// The geodesic between two points of a parallel, in km, by PROJ's geod on `ellipsoid` (its
// arguments: "+ellps=WGS84", or "+a=6371000 +es=0" for the map's sphere).
inline std::optional<double> GeodKilometres(const std::string& ellipsoid, double lat, double lon1, double lon2)
{
    std::ostringstream command;
    command.precision(15);
    command << "echo '" << lat << ' ' << lon1 << ' ' << lat << ' ' << lon2 << "' | geod " << ellipsoid
            << " +units=km -I -f %.6f";
    const auto output = CommandOutput(command.str());
    if (!output)
        return std::nullopt;
    std::istringstream fields(*output);
    std::string forward, back;
    double km = 0;
    fields >> forward >> back >> km;
    return fields ? std::optional(km) : std::nullopt;
}

// A word of a PDF page as pdftotext -bbox gives it, in points from the page's top left.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
    [[nodiscard]] double Height() const { return yMax - yMin; }
};

inline std::vector<Word> WordsOf(const std::string& pdf)
{
    const std::string xml = CommandOutput("pdftotext -bbox '" + pdf + "' -").value_or("");
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::vector<Word> words;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
        words.push_back(
            { (*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]) });
    return words;
}

} // namespace orvane::test
