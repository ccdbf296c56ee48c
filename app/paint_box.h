// A plain drawing surface whose owner paints it: it has no background of its own, so until the
// owner draws, its parent shows through.
#pragma once

#include <QWidget>

#include <functional>

class PaintBox final : public QWidget {
    Q_OBJECT

public:
    using PaintHandler = std::function<void(QPainter& canvas)>;

    explicit PaintBox(QWidget* parent = nullptr);

    void SetOnPaint(PaintHandler handler);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintHandler m_onPaint;
};
