#include "zoom_labels.h"

#include "map_view.h"

#include "grid/map_geometry.h"
#include "grid/projection.h"
#include "labels/label_style.h"

#include <QPainter>

orvane::LabelRequest ZoomLabels::RequestAt(double scale)
{
    orvane::LabelRequest request;
    request.frame = { 0, 0, orvane::kGridWidth * scale, orvane::kGridHeight * scale };
    request.project = [scale](orvane::projection::LonLat point) {
        const orvane::projection::CellPoint cell = orvane::projection::CellPointOf(point.lon, point.lat);
        return orvane::LabelPoint { cell.x * scale, cell.y * scale };
    };
    request.unproject = [scale](orvane::LabelPoint point) {
        return orvane::projection::LonLatAt(point.x / scale, point.y / scale);
    };
    request.em = kEm;
    request.lowestRank = orvane::DefaultLabelRank(request.frame.width / kEm);
    return request;
}

void ZoomLabels::Paint(QPainter& painter, const MapZoom& zoom, const MapPicture& picture, const QRectF& shown)
{
    if (picture.IsNull())
        return;
    const double scale = zoom.Scale();
    if (!m_art || scale != m_scale) {
        const QImage& ground = picture.LevelFor(scale);
        const orvane::LabelRequest request = RequestAt(scale);
        m_art.emplace(orvane::LayOutLabels(request, orvane::QtLabelMeasure()),
                      orvane::LabelGround { &ground, QRectF(0, 0, request.frame.width, request.frame.height) });
        m_scale = scale;
    }
    const QPointF corner = zoom.MapRect().topLeft();
    painter.save();
    painter.translate(corner);
    m_art->Paint(painter, shown.translated(-corner));
    painter.restore();
}
