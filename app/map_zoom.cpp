#include "map_zoom.h"

#include <algorithm>

namespace {

// The offset along one axis that keeps the view's centre `half` on a map `extent` long.
double CentreOnMap(double offset, double extent, double half) { return std::clamp(offset, half - extent, half); }

} // namespace

MapZoom::MapZoom(QSizeF cells)
    : m_cells(cells)
{
}

void MapZoom::SetViewSize(QSizeF view)
{
    // A view of no size, as a hidden window's may be, keeps the zoom for the view to come back.
    if (view.isEmpty())
        return;
    if (m_fitted) {
        m_view = view;
        Fit();
        return;
    }
    const QPointF centre = MapPointAt(QPointF(m_view.width() / 2, m_view.height() / 2));
    m_view = view;
    if (m_scale <= FitScale()) {
        Fit();
        return;
    }
    m_scale = std::min(m_scale, MaxScale());
    m_offset = QPointF(view.width() / 2, view.height() / 2) - centre * m_scale;
    KeepCentreOnMap();
}

void MapZoom::Fit()
{
    m_scale = FitScale();
    m_offset =
        QPointF((m_view.width() - m_cells.width() * m_scale) / 2, (m_view.height() - m_cells.height() * m_scale) / 2);
    m_fitted = true;
}

void MapZoom::ZoomAbout(QPointF viewPoint, double factor)
{
    const double scale = std::clamp(m_scale * factor, FitScale(), MaxScale());
    if (scale == m_scale)
        return;
    if (scale <= FitScale()) {
        Fit();
        return;
    }
    // The map point under viewPoint, (viewPoint - offset) / scale, is the same before and after.
    m_offset = viewPoint - (viewPoint - m_offset) * (scale / m_scale);
    m_scale = scale;
    m_fitted = false;
    KeepCentreOnMap();
}

void MapZoom::Pan(QPointF distance)
{
    m_offset += distance;
    m_fitted = false;
    KeepCentreOnMap();
}

double MapZoom::FitScale() const
{
    if (m_cells.isEmpty() || m_view.isEmpty())
        return 1.0;
    return std::min(m_view.width() / m_cells.width(), m_view.height() / m_cells.height());
}

double MapZoom::MaxScale() const { return std::max(FitScale(), kMaxPixelsPerCell); }

QPointF MapZoom::MapPointAt(QPointF viewPoint) const { return (viewPoint - m_offset) / m_scale; }

QPointF MapZoom::ViewPointOf(QPointF mapPoint) const { return mapPoint * m_scale + m_offset; }

QRectF MapZoom::MapRect() const { return QRectF(m_offset, m_cells * m_scale); }

void MapZoom::KeepCentreOnMap()
{
    m_offset.setX(CentreOnMap(m_offset.x(), m_cells.width() * m_scale, m_view.width() / 2));
    m_offset.setY(CentreOnMap(m_offset.y(), m_cells.height() * m_scale, m_view.height() / 2));
}
