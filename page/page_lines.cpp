#include "page/page_lines.h"

#include "grid/map_geometry.h"

#include <QPainter>
#include <QPainterPath>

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

void DrawPageLines(QPainter& painter, const PageLayout& layout, const PageLines& lines)
{
    if (lines.sets.empty())
        return;
    const QRectF map(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    const double perCellX = layout.mapWidth / double(kGridWidth);
    const double perCellY = layout.mapHeight / double(kGridHeight);
    painter.save();
    painter.setClipRect(map);
    painter.setBrush(Qt::NoBrush);
    for (const PageLineSet& set : lines.sets) {
        QPainterPath path;
        for (const Polyline& line : set.lines) {
            if (line.empty())
                continue;
            path.moveTo(map.left() + line[0].x * perCellX, map.top() + line[0].y * perCellY);
            for (std::size_t i = 1; i < line.size(); ++i)
                path.lineTo(map.left() + line[i].x * perCellX, map.top() + line[i].y * perCellY);
        }
        QPen pen(QColor(RedOf(set.colour), GreenOf(set.colour), BlueOf(set.colour)), lines.width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace orvane
