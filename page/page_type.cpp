#include "page/page_type.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

thread_local std::vector<DrawnText>* t_drawnText = nullptr;

} // namespace

QFont PageFont(double pixels, bool bold)
{
    QFont font(QString::fromLatin1(kPageFontFamily));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    if (bold)
        font.setWeight(QFont::Bold);
    font.setHintingPreference(QFont::PreferNoHinting); // the same shapes on paper as on screen
    // Each character its own glyph from the font's character map: shaping turns the digits after
    // Latin letters into glyphs of their own that no character maps to, which a PDF's text then
    // loses ("Orvane 1.0" is extracted as "Orvane .").
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QFont PageFont(const PageLayout& layout, double type, bool bold) { return PageFont(type * layout.textHeight, bold); }

DrawnTextCollector::DrawnTextCollector(std::vector<DrawnText>& drawn) { t_drawnText = &drawn; }

DrawnTextCollector::~DrawnTextCollector() { t_drawnText = nullptr; }

void NoteDrawnText(const QFont& font, const QString& text)
{
    if (t_drawnText)
        t_drawnText->push_back({ font, text });
}

} // namespace orvane
