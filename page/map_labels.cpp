#include "page/map_labels.h"

#include "page/page.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <stdexcept>

namespace orvane {
namespace {

constexpr QColor kHaloColour { 255, 255, 255, 225 };
// The most a halo's copies stand apart around it.
constexpr double kHaloStepPixels = 1.5;
constexpr QColor kSymbolColour { 20, 20, 20 };
// Below this lightness of the ground, water's blue would not read: it is written lighter. Halfway
// between the lightness of the two inks (0.31 and 0.86, InkColour), so that the one that stands
// out more from the ground is taken: the deep blue of the print palette's ocean takes the light.
constexpr double kDarkGround = 0.58;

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

// A halo as copies of the text in its colour all about it, a halo's width and half of it away:
// glyphs Qt keeps drawn, where outlines stroked would take several times as long.
void PaintRunHalo(QPainter& painter, const QFont& font, const QString& text, double halo)
{
    painter.setFont(font);
    painter.setPen(kHaloColour);
    // Two rings, so that no gap is left between a stroke thinner than the halo and its copies.
    for (const double reach : { halo, halo / 2 }) {
        const int copies = std::max(8, static_cast<int>(std::ceil(2 * std::numbers::pi * reach / kHaloStepPixels)));
        for (int k = 0; k < copies; ++k) {
            const double turn = 2 * std::numbers::pi * k / copies;
            painter.drawText(QPointF(reach * std::cos(turn), reach * std::sin(turn)), text);
        }
    }
}

bool OnPdf(QPainter& painter) { return painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Pdf; }

// A label written in a row, spaced within kSpacingRange or not, which a reader's tools read as one
// word; not one turned or written top to bottom.
bool IsRow(const PlacedLabel& label)
{
    return std::ranges::all_of(label.runs, [](const LabelRun& run) { return run.angle == 0; });
}

// Text, but on a PDF a label turned or upright, whose letters a reader's tools would not read as one
// word: its letters are outlines there, and the name lies at the label's middle as text unseen.
void PaintText(QPainter& painter, const PlacedLabel& label, const QColor& ink)
{
    if (IsRow(label) || !OnPdf(painter)) {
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
    const QFont font = LabelFont(label.pixels, label.style.bold);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0, 0));
    NoteDrawnText(font, name);
    painter.drawText(QPointF(label.box.centre.x - metrics.horizontalAdvance(name) / 2,
                             label.box.centre.y + (kEmBoxAbove - kEmBoxBelow) / 2 * label.pixels),
                     name);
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
    // A haloed name keeps its ink: the halo is its ground.
    const bool overDark =
        label.style.ink == LabelInk::kWater && label.halo == 0 && GroundLightness(ground, label.box) < kDarkGround;
    return InkColour(label.style.ink, overDark);
}

// How much of each pixel a halo `halo` pixels wide covers about letters whose coverage is
// `letters`: by each pixel's distance to the nearest pixel the letters mostly cover, from a chamfer
// transform in steps of 3 across and 4 along a diagonal (a third of a pixel's units, within 6 % of
// the true distance), the letters' own edges kept as drawn.
struct HaloShares {
    int width { 0 };
    std::vector<float> shares;
    [[nodiscard]] float At(int x, int y) const { return shares[static_cast<std::size_t>(y) * width + x]; }
};

HaloShares HaloSharesOf(const QImage& letters, double halo)
{
    const int w = letters.width(), h = letters.height();
    // A border of one far pixel all round, so that no step needs a test of the edge.
    const int pw = w + 2;
    constexpr std::uint16_t kFar = 0xFFF0;
    std::vector<std::uint16_t> distance(static_cast<std::size_t>(pw) * (h + 2), kFar);
    const uchar* bits = letters.constBits();
    const qsizetype stride = letters.bytesPerLine();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (bits[y * stride + x] >= 128)
                distance[static_cast<std::size_t>(y + 1) * pw + x + 1] = 0;
    const auto relax = [](std::uint16_t& d, std::uint16_t from, int step) {
        d = std::min<std::uint16_t>(d, static_cast<std::uint16_t>(std::min(from + step, int { kFar })));
    };
    for (int y = 1; y <= h; ++y) {
        std::uint16_t* row = distance.data() + static_cast<std::size_t>(y) * pw;
        const std::uint16_t* above = row - pw;
        for (int x = 1; x <= w; ++x) {
            relax(row[x], row[x - 1], 3);
            relax(row[x], above[x], 3);
            relax(row[x], above[x - 1], 4);
            relax(row[x], above[x + 1], 4);
        }
    }
    for (int y = h; y >= 1; --y) {
        std::uint16_t* row = distance.data() + static_cast<std::size_t>(y) * pw;
        const std::uint16_t* below = row + pw;
        for (int x = w; x >= 1; --x) {
            relax(row[x], row[x + 1], 3);
            relax(row[x], below[x], 3);
            relax(row[x], below[x + 1], 4);
            relax(row[x], below[x - 1], 4);
        }
    }
    HaloShares result { w, std::vector<float>(static_cast<std::size_t>(w) * h) };
    const float reach = static_cast<float>(halo) + 0.5f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float edge = bits[y * stride + x] / 255.0f;
            const float away = distance[static_cast<std::size_t>(y + 1) * pw + x + 1] / 3.0f;
            result.shares[static_cast<std::size_t>(y) * w + x] = std::max(edge, std::clamp(reach - away, 0.0f, 1.0f));
        }
    return result;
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

QtLabelMeasure::DesignAdvances QtLabelMeasure::AdvancesOf(bool bold)
{
    DesignAdvances design;
    design.raw = QRawFont::fromFont(LabelFont(64, bold));
    design.unitsPerEm = design.raw.unitsPerEm();
    const QByteArray hhea = design.raw.fontTable("hhea");
    const QByteArray hmtx = design.raw.fontTable("hmtx");
    if (hhea.size() < 36 || design.unitsPerEm <= 0)
        return design;
    const auto u16 = [](const QByteArray& table, qsizetype at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(table[at]) << 8
                                          | static_cast<std::uint8_t>(table[at + 1]));
    };
    // hhea's numberOfHMetrics, then that many (advance, left side bearing) pairs in hmtx; glyphs past
    // them take the last advance (OpenType, hmtx).
    const int metrics = std::min<qsizetype>(u16(hhea, 34), hmtx.size() / 4);
    for (int i = 0; i < metrics; ++i)
        design.advances.push_back(u16(hmtx, 4 * i));
    return design;
}

double QtLabelMeasure::Advance(std::string_view text, double pixels, bool bold) const
{
    // The type is unhinted, so its advances are the font's own, grown to its size: read from the
    // font's table, which spares loading every glyph at every size to measure it.
    auto found = m_design.find(bold);
    if (found == m_design.end())
        found = m_design.emplace(bold, AdvancesOf(bold)).first;
    const DesignAdvances& design = found->second;
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const double size = std::max(1.0, std::round(pixels));
    if (design.advances.empty()) // a font without the tables: as Qt measures it
        return QFontMetricsF(LabelFont(size, bold)).horizontalAdvance(string);
    double units = 0;
    for (const quint32 glyph : design.raw.glyphIndexesForString(string))
        units += design.advances[std::min<std::size_t>(glyph, design.advances.size() - 1)];
    return units * size / design.unitsPerEm;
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

const LabelArt::Prepared& LabelArt::PreparedOf(std::size_t index, double pixelRatio)
{
    Prepared& prepared = m_prepared[index];
    if (!prepared.sprite.isNull() && prepared.sprite.devicePixelRatio() == pixelRatio)
        return prepared;
    const PlacedLabel& label = m_layout.labels[index];
    const QRectF bounds = RectOf(label.box.Bounds()).adjusted(-1, -1, 1, 1);
    const QColor ink = InkOver(label, m_ground);
    prepared.at = bounds.topLeft();
    prepared.sprite = QImage((bounds.size() * pixelRatio).toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    prepared.sprite.setDevicePixelRatio(pixelRatio);
    prepared.sprite.fill(Qt::transparent);
    QPainter painter(&prepared.sprite);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(-bounds.topLeft());
    for (const LabelRun& run : label.runs)
        AtRun(painter, run, [&] {
            const QFont font = LabelFont(run.pixels, label.style.bold);
            const QString text = QString::fromStdString(run.text);
            if (label.halo > 0)
                PaintRunHalo(painter, font, text, label.halo);
            painter.setFont(font);
            painter.setPen(ink);
            painter.drawText(QPointF(0, 0), text);
        });
    return prepared;
}

void LabelArt::Paint(QPainter& painter, const QRectF& visible)
{
    const auto shown = [&visible](const LabelBox& box) { return visible.intersects(RectOf(box.Bounds())); };
    const double pixelRatio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PlacedLabel& label : m_layout.labels)
        if (label.symbolBox && shown(*label.symbolBox))
            PaintSymbol(painter, label);
    for (std::size_t i = 0; i < m_layout.labels.size(); ++i) {
        if (!shown(m_layout.labels[i].box))
            continue;
        const Prepared& prepared = PreparedOf(i, pixelRatio);
        // On whole device pixels, so that the image is drawn as it was made, not resampled.
        const QPointF at = painter.worldTransform().map(prepared.at);
        const QTransform world = painter.worldTransform();
        painter.setWorldTransform(QTransform());
        painter.drawImage(
            QPointF(std::round(at.x() * pixelRatio) / pixelRatio, std::round(at.y() * pixelRatio) / pixelRatio),
            prepared.sprite);
        painter.setWorldTransform(world);
    }
    painter.restore();
}

LabelHalos::LabelHalos(const LabelLayout& layout, QSize size, const QTransform& toImage)
    : m_size(size)
{
    const double scale = std::sqrt(std::abs(toImage.determinant()));
    // Every haloed label's letters drawn at once, then each label's halo found about its own. The
    // memory is the system's zeroed pages, touched only under the labels.
    const qsizetype stride = (size.width() + 3) / 4 * 4;
    const std::unique_ptr<uchar, decltype(&std::free)> memory(
        static_cast<uchar*>(std::calloc(static_cast<std::size_t>(stride) * std::max(1, size.height()), 1)), &std::free);
    if (!memory)
        throw std::bad_alloc();
    QImage letters(memory.get(), size.width(), size.height(), stride, QImage::Format_Alpha8);
    std::vector<std::pair<QRect, double>> areas;
    {
        QPainter painter(&letters);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setTransform(toImage);
        painter.setPen(Qt::black);
        for (const PlacedLabel& label : layout.labels) {
            if (label.halo <= 0)
                continue;
            const QRect area = toImage.mapRect(RectOf(label.box.Bounds()))
                                   .toAlignedRect()
                                   .adjusted(-2, -2, 2, 2)
                                   .intersected(QRect(QPoint(0, 0), size));
            if (area.isEmpty())
                continue;
            areas.emplace_back(area, label.halo * scale);
            for (const LabelRun& run : label.runs)
                AtRun(painter, run, [&] {
                    painter.setFont(LabelFont(run.pixels, label.style.bold));
                    painter.drawText(QPointF(0, 0), QString::fromStdString(run.text));
                });
        }
    }
    for (const auto& [area, halo] : areas) {
        const HaloShares shares = HaloSharesOf(letters.copy(area), halo);
        Area& found = m_areas.emplace_back();
        found.rect = area;
        found.shares.reserve(shares.shares.size());
        // In 256ths: how far each pixel moves toward white.
        for (const float share : shares.shares)
            found.shares.push_back(static_cast<std::uint8_t>(share * kHaloColour.alpha() + 0.5f));
    }
}

bool LabelHalos::Lighten(int y) const
{
    return std::ranges::any_of(m_areas,
                               [y](const Area& area) { return y >= area.rect.top() && y <= area.rect.bottom(); });
}

void LabelHalos::LightenRow(int y, std::span<std::uint32_t> row) const
{
    for (const Area& area : m_areas) {
        if (y < area.rect.top() || y > area.rect.bottom() || area.rect.right() >= static_cast<int>(row.size()))
            continue;
        const std::uint8_t* share =
            area.shares.data() + static_cast<std::size_t>(y - area.rect.top()) * area.rect.width();
        std::uint32_t* pixel = row.data() + area.rect.left();
        for (int x = 0; x < area.rect.width(); ++x, ++share, ++pixel) {
            if (*share == 0)
                continue;
            const int moved = *share;
            const auto lighter = [moved](std::uint32_t channel) {
                return channel + (((255 - channel) * static_cast<std::uint32_t>(moved) + 127) >> 8);
            };
            *pixel = (*pixel & 0xFF000000u) | lighter(*pixel >> 16 & 0xFF) << 16 | lighter(*pixel >> 8 & 0xFF) << 8
                | lighter(*pixel & 0xFF);
        }
    }
}

void LabelHalos::LightenImage(QImage& image) const
{
    if (image.size() != m_size)
        throw std::invalid_argument("the halos were found for an image of another size");
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        LightenRow(
            y, std::span(reinterpret_cast<std::uint32_t*>(image.scanLine(y)), static_cast<std::size_t>(image.width())));
}

void BakeHalos(QImage& image, const LabelLayout& layout, const QTransform& toImage)
{
    LabelHalos(layout, image.size(), toImage).LightenImage(image);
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
        PaintText(painter, label, InkOver(label, ground));
    }
    painter.restore();
}

} // namespace orvane
