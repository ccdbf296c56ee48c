#include "page/map_labels.h"

#include "page/page.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane {
namespace {

constexpr QColor kHaloColour { 255, 255, 255, 215 };
constexpr QColor kSymbolColour { 20, 20, 20 };
// Below this lightness of the ground, water's blue would not read: it is written lighter.
constexpr double kDarkGround = 0.42;

QRectF RectOf(const LabelRect& r) { return { r.x, r.y, r.width, r.height }; }

void PaintSymbol(QPainter& painter, const PlacedLabel& label)
{
    const QPointF at(label.anchor.x, label.anchor.y);
    const double r = label.symbolSize;
    const QPen outline(QColor(255, 255, 255), 0.18 * r);
    switch (label.symbol) {
    case LabelSymbol::kNone: return;
    case LabelSymbol::kDot:
        painter.setPen(outline);
        painter.setBrush(kSymbolColour);
        painter.drawEllipse(at, 0.82 * r, 0.82 * r);
        return;
    case LabelSymbol::kRingDot: // ◎, the prefectural office
        painter.setPen(QPen(kSymbolColour, 0.22 * r));
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, 0.85 * r, 0.85 * r);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSymbolColour);
        painter.drawEllipse(at, 0.38 * r, 0.38 * r);
        return;
    case LabelSymbol::kTriangle: { // ▲ about the summit, its outline's round corners inside the box
        const double side = 0.9 * r;
        const QPointF corners[] = { { at.x(), at.y() - side },
                                    { at.x() + 0.866 * side, at.y() + 0.5 * side },
                                    { at.x() - 0.866 * side, at.y() + 0.5 * side } };
        painter.setPen(QPen(QColor(255, 255, 255), 0.12 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(90, 50, 20));
        painter.drawPolygon(corners, 3);
        return;
    }
    }
}

// A run of text turned about its baseline's start: `draw` is handed the painter set there.
template <class Draw>
void AtRun(QPainter& painter, const LabelRun& run, Draw&& draw)
{
    painter.save();
    painter.translate(run.origin.x, run.origin.y);
    if (run.angle != 0)
        painter.rotate(-run.angle); // counter-clockwise as seen, y pointing south
    draw();
    painter.restore();
}

// The letters' outlines in the layout's coordinates.
QPainterPath LettersOf(const PlacedLabel& label)
{
    QPainterPath letters;
    for (const LabelRun& run : label.runs) {
        QPainterPath path;
        path.addText(0, 0, LabelFont(run.pixels, label.style.bold), QString::fromStdString(run.text));
        QTransform turn;
        turn.translate(run.origin.x, run.origin.y);
        turn.rotate(-run.angle); // counter-clockwise as seen, y pointing south
        letters.addPath(turn.map(path));
    }
    return letters;
}

// The halo: a band its width wide about the letters' outlines, under them.
QPainterPath HaloOf(const PlacedLabel& label, const QPainterPath& letters)
{
    QPainterPathStroker stroker;
    stroker.setWidth(2 * label.halo);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(letters);
}

void PaintHalo(QPainter& painter, const PlacedLabel& label)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHaloColour);
    painter.drawPath(HaloOf(label, LettersOf(label)));
}

// A label written in a row, as a reader's tools read text: neither spaced nor turned.
bool IsPlainRow(const PlacedLabel& label)
{
    return label.style.spacing == 0
        && std::ranges::all_of(label.runs, [](const LabelRun& run) { return run.angle == 0; });
}

void PaintText(QPainter& painter, const PlacedLabel& label, const QColor& ink)
{
    if (IsPlainRow(label)) {
        painter.setPen(ink);
        for (const LabelRun& run : label.runs)
            AtRun(painter, run, [&] {
                const QString text = QString::fromStdString(run.text);
                painter.setFont(LabelFont(run.pixels, label.style.bold));
                NoteDrawnText(painter.font(), text);
                painter.drawText(QPointF(0, 0), text);
            });
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawPath(LettersOf(label));
    QString name;
    for (const LabelRun& run : label.runs)
        name += QString::fromStdString(run.text);
    // Readers of a PDF find the name whole, at the label's middle, where an unseen copy lies.
    if (painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf) {
        const QFont font = LabelFont(label.pixels, label.style.bold);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(QColor(0, 0, 0, 0));
        NoteDrawnText(font, name);
        painter.drawText(QPointF(label.box.centre.x - metrics.horizontalAdvance(name) / 2,
                                 label.box.centre.y + (kEmBoxAbove - kEmBoxBelow) / 2 * label.pixels),
                         name);
    }
}

// The ground's lightness under a label, 0 (black) to 1 (white), from a few points across its box.
double GroundLightness(const LabelGround& ground, const LabelBox& box)
{
    if (!ground.image || ground.image->isNull() || ground.rect.isEmpty())
        return 1;
    const QImage& image = *ground.image;
    const LabelBox inner = box.Grown(-std::min(box.halfWidth, box.halfHeight) * 0.2);
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j) {
            const double u = (i / 6.0 * 2 - 1) * inner.halfWidth, v = (j / 2.0 * 2 - 1) * inner.halfHeight;
            const double radians = box.angle * std::numbers::pi / 180;
            const double x = box.centre.x + u * std::cos(radians) + v * std::sin(radians);
            const double y = box.centre.y - u * std::sin(radians) + v * std::cos(radians);
            const int px = static_cast<int>((x - ground.rect.x()) / ground.rect.width() * image.width());
            const int py = static_cast<int>((y - ground.rect.y()) / ground.rect.height() * image.height());
            if (px < 0 || py < 0 || px >= image.width() || py >= image.height())
                continue;
            const QRgb rgb = image.pixel(px, py);
            sum += (0.2126 * qRed(rgb) + 0.7152 * qGreen(rgb) + 0.0722 * qBlue(rgb)) / 255;
            ++count;
        }
    return count > 0 ? sum / count : 1;
}

// The ink a label is written in over its ground.
QColor InkOver(const PlacedLabel& label, const LabelGround& ground)
{
    const bool overDark = label.style.ink == LabelInk::kWater && GroundLightness(ground, label.box) < kDarkGround;
    return InkColour(label.style.ink, overDark);
}

} // namespace

QFont LabelFont(double pixels, bool bold)
{
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    if (bold)
        font.setWeight(QFont::Bold);
    // As the page's own type: the same shapes at every size, each character its own glyph.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

double QtLabelMeasure::Advance(std::string_view text, double pixels, bool bold) const
{
    const std::pair key(std::max(1, static_cast<int>(std::lround(pixels))), bold);
    auto found = m_metrics.find(key);
    if (found == m_metrics.end())
        found = m_metrics.emplace(key, QFontMetricsF(LabelFont(key.first, bold))).first;
    return found->second.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

QColor InkColour(LabelInk ink, bool overDark)
{
    switch (ink) {
    case LabelInk::kWater: return overDark ? QColor(196, 222, 255) : QColor(24, 86, 160);
    case LabelInk::kLand: return { 20, 20, 20 };
    case LabelInk::kPrefecture: return { 105, 105, 105 };
    case LabelInk::kPlain: return { 40, 88, 40 };
    case LabelInk::kRange: return { 104, 70, 36 };
    case LabelInk::kCountry: return { 72, 72, 72 };
    }
    return Qt::black;
}

LabelArt::LabelArt(LabelLayout layout, LabelGround ground)
    : m_layout(std::move(layout))
    , m_ground(ground)
    , m_prepared(m_layout.labels.size())
{
}

const LabelArt::Prepared& LabelArt::PreparedOf(std::size_t index)
{
    Prepared& prepared = m_prepared[index];
    if (!prepared.made) {
        const PlacedLabel& label = m_layout.labels[index];
        for (const LabelRun& run : label.runs) {
            prepared.fonts.push_back(LabelFont(run.pixels, label.style.bold));
            prepared.texts.push_back(QString::fromStdString(run.text));
        }
        prepared.ink = InkOver(label, m_ground);
        prepared.made = true;
    }
    return prepared;
}

void LabelArt::Paint(QPainter& painter, const QRectF& visible)
{
    const auto shown = [&visible](const LabelBox& box) { return visible.intersects(RectOf(box.Bounds())); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedLabel& label : m_layout.labels)
        if (label.symbolBox && shown(*label.symbolBox))
            PaintSymbol(painter, label);
    for (std::size_t i = 0; i < m_layout.labels.size(); ++i) {
        const PlacedLabel& label = m_layout.labels[i];
        if (!shown(label.box))
            continue;
        const Prepared& prepared = PreparedOf(i);
        for (std::size_t r = 0; r < label.runs.size(); ++r) {
            const LabelRun& run = label.runs[r];
            AtRun(painter, run, [&] {
                painter.setFont(prepared.fonts[r]);
                if (label.halo > 0) { // eight copies about the letters, a halo's width away
                    painter.setPen(kHaloColour);
                    for (int k = 0; k < 8; ++k) {
                        const double a = k * std::numbers::pi / 4;
                        painter.drawText(QPointF(label.halo * std::cos(a), label.halo * std::sin(a)),
                                         prepared.texts[r]);
                    }
                }
                painter.setPen(prepared.ink);
                painter.drawText(QPointF(0, 0), prepared.texts[r]);
            });
        }
    }
    painter.restore();
}

void PaintLabels(QPainter& painter, const LabelLayout& layout, const LabelGround& ground, std::optional<QRectF> visible)
{
    // Of a page painted a band at a time, only the band's labels.
    if (const QPaintDevice* device = painter.device(); device && painter.worldTransform().isInvertible()) {
        const QRectF onDevice =
            painter.worldTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
        visible = visible ? visible->intersected(onDevice) : onDevice;
    }
    const auto shown = [&visible](const LabelBox& box) { return visible->intersects(RectOf(box.Bounds())); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedLabel& label : layout.labels)
        if (label.symbolBox && shown(*label.symbolBox))
            PaintSymbol(painter, label);
    for (const PlacedLabel& label : layout.labels) {
        if (!shown(label.box))
            continue;
        if (label.halo > 0)
            PaintHalo(painter, label);
        PaintText(painter, label, InkOver(label, ground));
    }
    painter.restore();
}

} // namespace orvane
