#include "paint_box.h"

#include <QMouseEvent>
#include <QPainter>

PaintBox::PaintBox(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
}

void PaintBox::SetOnPaint(PaintHandler handler)
{
    m_onPaint = std::move(handler);
    update();
}

void PaintBox::paintEvent(QPaintEvent*)
{
    if (!m_onPaint)
        return;
    QPainter canvas(this);
    m_onPaint(canvas);
}

void PaintBox::mouseMoveEvent(QMouseEvent* event)
{
    if (m_onMouseMove)
        m_onMouseMove(event->position());
}

void PaintBox::leaveEvent(QEvent*)
{
    if (m_onMouseLeave)
        m_onMouseLeave();
}
