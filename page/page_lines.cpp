#include "page/page_lines.h"

#include "grid/map_geometry.h"

#include <QPainter>
#include <QPainterPath>

#include <charconv>

namespace orvane {

PageLines LinesOfMap(const ScaledMapSources& sources, const MapSettings& settings, const ScaledMapOptions& options)
{
    PageLines lines;
    lines.width = options.lineWidth;
    if (options.coastline) {
        PageLineSet coast { ReadCoastLines(sources.land), options.coastlineColour };
        for (Polyline& line : ReadCoastLines(sources.lakes))
            coast.lines.push_back(std::move(line));
        lines.sets.push_back(std::move(coast));
    }
    if (options.countryBorders)
        lines.sets.push_back(
            { { sources.countryBorders.begin(), sources.countryBorders.end() }, options.countryBorderColour });
    if (settings.borders)
        lines.sets.push_back({ ReadBorderLines(sources.borderList), settings.borderColour });
    return lines;
}

namespace {

// Calls `point(x, y, first)` for each point of the set's lines in the map's pixels, `first` at the
// start of each line; a line of one point draws nothing.
template <class Point>
void ForEachPoint(const PageLayout& layout, const PageLineSet& set, Point point)
{
    const FrameView view = layout.MapView();
    const double perCellX = view.PixelsPerCellX();
    const double perCellY = view.PixelsPerCellY();
    for (const Polyline& line : set.lines)
        for (std::size_t i = 0; line.size() >= 2 && i < line.size(); ++i)
            point((line[i].x - view.left) * perCellX, (line[i].y - view.top) * perCellY, i == 0);
}

void AppendNumber(std::string& text, double value, int decimals)
{
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    if (error == std::errc())
        text.append(digits, end);
    else
        text += '0';
}

} // namespace

void DrawPageLines(QPainter& painter, const PageLayout& layout, const PageLines& lines)
{
    if (lines.sets.empty())
        return;
    const QRectF map(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    painter.save();
    painter.setClipRect(map);
    painter.setBrush(Qt::NoBrush);
    for (const PageLineSet& set : lines.sets) {
        QPainterPath path;
        // Hundredths of a pixel: under a micrometre at 300 dpi.
        ForEachPoint(layout, set, [&](double x, double y, bool first) {
            if (first)
                path.moveTo(map.left() + x, map.top() + y);
            else
                path.lineTo(map.left() + x, map.top() + y);
        });
        QPen pen(QColor(RedOf(set.colour), GreenOf(set.colour), BlueOf(set.colour)), lines.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }
    painter.restore();
}

std::string PdfLinePaths(const PageLayout& layout, const PageLines& lines)
{
    // The form's space is the unit square the image filled: the map's pixels mapped onto it.
    std::string text = "q\n";
    AppendNumber(text, 1.0 / layout.mapWidth, 12);
    text += " 0 0 ";
    AppendNumber(text, -1.0 / layout.mapHeight, 12);
    text += " 0 1 cm\n1 J 1 j\n";
    AppendNumber(text, lines.width, 4);
    text += " w\n";
    for (const PageLineSet& set : lines.sets) {
        for (const int channel : { RedOf(set.colour), GreenOf(set.colour), BlueOf(set.colour) }) {
            AppendNumber(text, channel / 255.0, 4);
            text += ' ';
        }
        text += "RG\n";
        // Hundredths of a pixel: under a micrometre at 300 dpi.
        ForEachPoint(layout, set, [&](double x, double y, bool first) {
            AppendNumber(text, x, 2);
            text += ' ';
            AppendNumber(text, y, 2);
            text += first ? " m\n" : " l\n";
        });
        text += "S\n";
    }
    text += "Q\n";
    return text;
}

} // namespace orvane
