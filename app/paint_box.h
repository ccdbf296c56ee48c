// A plain drawing surface whose owner paints it: it has no background of its own, so until the
// owner draws, its parent shows through. The owner may also follow the pointer over it.
#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>

class PaintBox final : public QWidget {
    Q_OBJECT

public:
    using PaintHandler = std::function<void(QPainter& canvas)>;
    using MouseMoveHandler = std::function<void(QPointF at)>;
    using MouseLeaveHandler = std::function<void()>;

    explicit PaintBox(QWidget* parent = nullptr);

    void SetOnPaint(PaintHandler handler);
    // Told where the pointer is, in the box's coordinates, at each move over it: with mouse
    // tracking on whether or not a button is down, else only while one is.
    void SetOnMouseMove(MouseMoveHandler handler) { m_onMouseMove = std::move(handler); }
    // Told when the pointer leaves the box.
    void SetOnMouseLeave(MouseLeaveHandler handler) { m_onMouseLeave = std::move(handler); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PaintHandler m_onPaint;
    MouseMoveHandler m_onMouseMove;
    MouseLeaveHandler m_onMouseLeave;
};
