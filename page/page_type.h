// The page's type: its font at the sizes of the page's hierarchy (page_layout.h), and the texts
// drawn on a page, told to the mending of a PDF's text (pdf_text.h).
#pragma once

#include "page/page_layout.h"
#include "page/pdf_text.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <string>
#include <vector>

namespace orvane {

inline constexpr const char* kPageFontFamily = "Noto Sans CJK JP";

[[nodiscard]] inline QString Text(const std::string& text) { return QString::fromStdString(text); }

// Noto Sans CJK JP at `pixels`, drawn the same on paper as on screen.
[[nodiscard]] QFont PageFont(double pixels, bool bold = false);
// The same at a size of the hierarchy, `type` times the layout's unit (kHeadingType...).
[[nodiscard]] QFont PageFont(const PageLayout& layout, double type, bool bold = false);

// While one lives on a thread, every text drawn there through WriteText is kept in `drawn`, in its
// font, in the order of drawing.
class DrawnTextCollector {
public:
    explicit DrawnTextCollector(std::vector<DrawnText>& drawn);
    ~DrawnTextCollector();
    DrawnTextCollector(const DrawnTextCollector&) = delete;
    DrawnTextCollector& operator=(const DrawnTextCollector&) = delete;
};

// Every text of a page is told here as it is drawn.
void NoteDrawnText(const QFont& font, const QString& text);

template <class Where>
void WriteText(QPainter& painter, const Where& where, const QString& text)
{
    NoteDrawnText(painter.font(), text);
    painter.drawText(where, text);
}

template <class Where>
void WriteText(QPainter& painter, const Where& where, int flags, const QString& text)
{
    NoteDrawnText(painter.font(), text);
    painter.drawText(where, flags, text);
}

} // namespace orvane
