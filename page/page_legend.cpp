/*
 * Draws a page's legend and its scale bar through a QPainter, in page pixels, from positions the
 * layout has already settled. The legend walks down its room from the top: LegendBars works out
 * where each palette's bar and ticks lie, and DrawLegend takes those bars in order while filling
 * the places without a bar with swatches. Both advance by the same row heights under the same
 * settings, so a change to one needs the same change in the other. Sizes are multiples of the
 * layout's text height, and pen widths are millimetres of paper. Pen, brush and font stay changed
 * on the painter afterwards.
 */
#include "page/page_legend.h"

#include "page/page_type.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>

namespace orvane {
namespace {

// The legend's parts, in units of the page's type.
constexpr double kBarTop = 1.55; // below the heading's top
constexpr double kBarHeight = 1.1;
constexpr double kTickLength = 0.3;
// From the heading's top, 1.55 to the bar, 1.1 for the bar, 0.3 for the ticks and 0.05 of gap make
// 3.0, so 1.6 units remain for the labels and the space before the next part.
constexpr double kBarBlock = 4.6; // a heading, its bar and its ticks' labels
// A swatch's square is 1.2 units high, which leaves 0.7 below it.
constexpr double kSwatchRow = 1.9;
constexpr double kScaleBarTop = 1.6;
constexpr double kScaleBarHeight = 0.6;

QColor ColourOf(TColor colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }
// Reads an entry as 0xRRGGBB, whatever its top byte holds: 0x00336699 gives red 0x33, green 0x66,
// blue 0x99, opaque.
QColor ColourOfEntry(std::uint32_t pixel) { return QColor::fromRgb(pixel | 0xFF000000u); }

// Pens in millimetres of the paper.
QPen PagePen(const PageLayout& layout, double mm, const QColor& colour = Qt::black)
{
    // At 300 dpi a millimetre is about 11.8 pixels, so a 0.15 mm pen is about 1.8 pixels wide and
    // prints equally thin at any other dpi.
    QPen pen(colour, mm * layout.pixelsPerMm);
    // Flat caps end a tick exactly at its end point, and mitred joins keep the corners of outlines
    // square.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// The bar's samples side by side over `bar`, each exactly its share of the bar's width. Drawn
// into pixels, each pixel column of the bar gets the samples it covers by their shares of it; on
// a PDF or a printer, the samples are an image of one row drawn unsmoothed, which the reader or
// the printer spreads at its own resolution.
void DrawBarSamples(QPainter& painter, const QRectF& bar, std::span<const std::uint32_t> samples)
{
    const int count = static_cast<int>(samples.size());
    painter.save();
    // With smoothing on, stretching the strip would blend neighbouring samples into colours the
    // palette doesn't have.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int deviceType = painter.device() ? painter.device()->devType() : 0;
    const QTransform& toDevice = painter.deviceTransform();
    // Only when an image is drawn with at most a shift is one page unit one device pixel, so that
    // columns can be worked out here. A scaled or turned painter, or another device, takes the
    // other branch.
    if (deviceType == QInternal::Image && toDevice.type() <= QTransform::TxTranslate) {
        // The bar on whole device pixels, each column the area average of the samples over it.
        const QRectF onDevice = toDevice.mapRect(bar);
        const int left = static_cast<int>(std::lround(onDevice.left()));
        const int right = static_cast<int>(std::lround(onDevice.right()));
        // A bar narrower than a pixel still gets one column, which keeps the strip valid and the
        // divisions below off zero.
        const int columns = std::max(1, right - left);
        QImage strip(columns, 1, QImage::Format_RGB32);
        // Column x covers the samples from x * count / columns up to the start of the next column.
        // With 10 samples on 4 columns, column 1 covers 2.5 to 5: half of sample 2 and the whole
        // of 3 and 4, divided by 2.5. When there are more columns than samples, a column may lie
        // within one sample and takes its colour unchanged.
        for (int x = 0; x < columns; ++x) {
            const double from = x * double(count) / columns;
            const double to = (x + 1) * double(count) / columns;
            double r = 0, g = 0, b = 0;
            for (int i = static_cast<int>(from); i < count && i < to; ++i) {
                const double share = std::min(to, i + 1.0) - std::max(from, double(i));
                const QColor colour = ColourOfEntry(samples[static_cast<std::size_t>(i)]);
                r += share * colour.red();
                g += share * colour.green();
                b += share * colour.blue();
            }
            const double whole = to - from;
            strip.setPixel(x, 0,
                           qRgb(static_cast<int>(std::lround(r / whole)), static_cast<int>(std::lround(g / whole)),
                                static_cast<int>(std::lround(b / whole))));
        }
        const QRectF pixels(QPointF(left, onDevice.top()), QSizeF(columns, onDevice.height()));
        // The strip was placed in device pixels but drawImage takes the painter's own coordinates,
        // hence the way back through the inverse.
        painter.drawImage(toDevice.inverted().mapRect(pixels), strip);
    } else {
        QImage strip(count, 1, QImage::Format_RGB32);
        for (int i = 0; i < count; ++i)
            strip.setPixel(i, 0, ColourOfEntry(samples[static_cast<std::size_t>(i)]).rgb());
        painter.drawImage(bar, strip);
    }
    painter.restore();
}

// The heading in the headings' type, then what follows it in the ticks' type, on one line whose top
// is `top`; answers where the line ends.
double DrawHeading(QPainter& painter, const PageLayout& layout, QPointF top, const QString& heading,
                   const QString& rest)
{
    const QFont headingFont = PageFont(layout, kHeadingType, true);
    const QFont restFont = PageFont(layout, kTickType);
    const QFontMetricsF headingMetrics(headingFont);
    // The larger heading sets the baseline for both fonts, so the smaller text stands on the same
    // line.
    const double baseline = top.y() + headingMetrics.ascent();
    painter.setPen(Qt::black);
    painter.setFont(headingFont);
    WriteText(painter, QPointF(top.x(), baseline), heading);
    // The rest starts right where the heading ends; a gap between them has to be part of the rest,
    // as in " (m)".
    double x = top.x() + headingMetrics.horizontalAdvance(heading);
    if (!rest.isEmpty()) {
        painter.setFont(restFont);
        WriteText(painter, QPointF(x, baseline), rest);
        x += QFontMetricsF(restFont).horizontalAdvance(rest);
    }
    return x;
}

// The ticks of a bar at these heights, where the bar reaches them.
std::vector<LegendTick> TicksOf(const QRectF& bar, const HeightPalette& palette, std::span<const int> heights)
{
    std::vector<LegendTick> ticks;
    for (const int metres : heights) {
        // The share runs from 0 at the bar's left to 1 at its right, and a height with a share
        // above 1 gets no tick.
        const double share = BarShareAt(palette, metres);
        if (share <= 1)
            ticks.push_back({ metres, bar.x() + share * bar.width() });
    }
    return ticks;
}

void DrawBar(QPainter& painter, const PageLayout& layout, const LegendBar& legend, const QString& heading)
{
    const double t = layout.textHeight;
    const QRectF& bar = legend.bar;
    DrawHeading(painter, layout, QPointF(bar.x(), bar.y() - kBarTop * t), heading, QString::fromUtf8(" (m)"));
    DrawBarSamples(painter, bar, BarSamples(*legend.palette));
    painter.setBrush(Qt::NoBrush);
    // The outline comes after the samples, which would otherwise cover the inner half of its
    // stroke.
    painter.setPen(PagePen(layout, 0.15));
    painter.drawRect(bar);
    const QFont font = PageFont(layout, kTickType);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // Far enough left that the first label is always written.
    double lastRight = -1e9;
    for (const LegendTick& tick : legend.ticks) {
        painter.setPen(PagePen(layout, 0.15));
        painter.drawLine(QPointF(tick.x, bar.bottom()), QPointF(tick.x, bar.bottom() + kTickLength * t));
        // A label that would run into the one before it is left out; its tick stays.
        const QString label = QString::number(tick.metres);
        const double width = metrics.horizontalAdvance(label);
        const double left = tick.x - width / 2;
        // The gap kept is 0.3 units: at a text height of 40, after a label ending at 100 the next
        // must start at 112 or later. A label left out doesn't move lastRight, so the following
        // one is measured against the last label written. This relies on ticks running from left
        // to right.
        if (left < lastRight + 0.3 * t)
            continue;
        lastRight = left + width;
        painter.setPen(Qt::black);
        WriteText(painter, QPointF(left, bar.bottom() + (kTickLength + 0.05) * t + metrics.ascent()), label);
    }
}

// Named colour squares in a row.
double DrawSwatches(QPainter& painter, const PageLayout& layout, QPointF at,
                    std::initializer_list<std::pair<const char*, TColor>> swatches)
{
    const double t = layout.textHeight;
    const QFont font = PageFont(layout, kTickType);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = at.x();
    for (const auto& [name, colour] : swatches) {
        const QRectF square(x, at.y(), 1.2 * t, 1.2 * t);
        painter.setPen(PagePen(layout, 0.15));
        painter.setBrush(ColourOf(colour));
        painter.drawRect(square);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(Qt::black);
        const QString label = QString::fromUtf8(name);
        // Centres the text on the square: with an ascent of 30 and a descent of 10 the baseline
        // lies 10 below the centre, and the text reaches 20 to either side.
        WriteText(painter,
                  QPointF(square.right() + 0.4 * t, square.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                  label);
        x = square.right() + 0.4 * t + metrics.horizontalAdvance(label) + 1.2 * t;
    }
    return kSwatchRow * t;
}

// Two units stay free at the right, where a label centred on the bar's end overhangs it. At a text
// height of 40, a room 1000 wide gives a bar of 920, and one 3000 wide stops at 2400.
double BarWidth(const PageLayout& layout)
{
    return std::min(layout.legend.width - 2 * layout.textHeight, 60 * layout.textHeight);
}

} // namespace

// The bars point at the palettes inside `content`, which must outlive them. With both colours
// single the result is empty; with one, it holds just the other's bar.
std::vector<LegendBar> LegendBars(const PageLayout& layout, const PageContent& content)
{
    const MapSettings& s = content.settings;
    const double t = layout.textHeight;
    std::vector<LegendBar> bars;
    double y = layout.legend.y;
    if (s.landSingleColour && s.seaSingleColour)
        return bars;
    if (s.landSingleColour) {
        y += kSwatchRow * t;
    } else {
        const QRectF bar(layout.legend.x, y + kBarTop * t, BarWidth(layout), kBarHeight * t);
        bars.push_back({ bar, &content.landPalette, TicksOf(bar, content.landPalette, kLandTicks) });
        y += kBarBlock * t;
    }
    if (!s.seaSingleColour) {
        const QRectF bar(layout.legend.x, y + kBarTop * t, BarWidth(layout), kBarHeight * t);
        bars.push_back({ bar, &content.seaPalette, TicksOf(bar, content.seaPalette, kSeaTicks) });
    }
    return bars;
}

void DrawLegend(QPainter& painter, const PageLayout& layout, const PageContent& content)
{
    const MapSettings& s = content.settings;
    const double t = layout.textHeight;
    QPointF at(layout.legend.x, layout.legend.y);
    // The iterator moves on only where a palette is drawn, under the same flags by which
    // LegendBars added its bar, so it never passes the end.
    const std::vector<LegendBar> bars = LegendBars(layout, content);
    auto bar = bars.begin();
    if (s.landSingleColour && s.seaSingleColour) {
        at.ry() += DrawSwatches(painter, layout, at,
                                { { "日本", s.japanColour }, { "外国", s.foreignColour }, { "海", s.seaColour } });
    } else {
        if (s.landSingleColour) {
            at.ry() += DrawSwatches(painter, layout, at, { { "日本", s.japanColour }, { "外国", s.foreignColour } });
        } else {
            DrawBar(painter, layout, *bar++, QString::fromUtf8("標高"));
            at.ry() += kBarBlock * t;
        }
        if (s.seaSingleColour) {
            at.ry() += DrawSwatches(painter, layout, at, { { "海", s.seaColour } });
        } else {
            DrawBar(painter, layout, *bar++, QString::fromUtf8("水深"));
            at.ry() += kBarBlock * t;
        }
    }
    // By now `at` lies below the last row or bar, whichever mix was drawn.
    if (s.shading.enabled) {
        const QFont font = PageFont(layout, kTickType);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString text = QString::fromUtf8("陰影あり: 光源 方位 %1°・高度 %2°")
                                 .arg(QString::number(s.shading.sunAzimuth), QString::number(s.shading.sunAltitude));
        WriteText(painter, QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
    }
}

namespace {

// Kilometres, or metres on a bar shorter than one.
QString KilometresText(double km, double barKm)
{
    // The whole bar's length picks the unit, so its half is written in the same one: a 1 km bar
    // has 0.5 at its middle, not metres.
    return barKm < 1 ? Text(ScaleBarLengthText(km, barKm)) : QString::number(km, 'g', 6);
}

// 約, "about", because the ratio is rounded to two figures.
QString RatioText(const PageLayout& layout)
{
    // Thousands grouped with commas, as the layout writes them.
    return QString::fromUtf8("約") + Text(ScaleRatioText(layout));
}

} // namespace

void DrawScaleBar(QPainter& painter, const PageLayout& layout)
{
    const double t = layout.textHeight;
    const PageRect& room = layout.scaleBar;
    const QFont font = PageFont(layout, kTickType);
    const QFontMetricsF metrics(font);
    // At the room's right, with room for " km" past the end; at its left when it is beside the map.
    const double left = layout.furnitureBeside ? room.x + 0.5 * t : room.Right() - 3 * t - layout.scaleBarLength;
    const QRectF bar(left, room.y + kScaleBarTop * t, layout.scaleBarLength, kScaleBarHeight * t);

    const double latitude = layout.scaleBarLatitude;
    // The hemisphere's word carries the sign, so the number is written without it: -12.34 becomes
    // 南緯12.3°.
    const QString where = QString::fromUtf8(" %1 (%2%3°において)")
                              .arg(RatioText(layout), QString::fromUtf8(latitude < 0 ? "南緯" : "北緯"),
                                   QString::number(std::abs(latitude), 'f', 1));
    const QString heading = QString::fromUtf8("縮尺");
    // Measured in the two fonts DrawHeading uses, so that the caption can be set flush right. One
    // wider than the room starts at the room's left edge instead.
    const double captionWidth = QFontMetricsF(PageFont(layout, kHeadingType, true)).horizontalAdvance(heading)
        + metrics.horizontalAdvance(where);
    // Below the map the texts end at the room's right, as the bar does; beside it they start at its
    // left.
    const double textLeft = layout.furnitureBeside ? left : std::max(room.x, room.Right() - captionWidth);
    DrawHeading(painter, layout, QPointF(textLeft, room.y), heading, where);

    // The quarters are filled without a pen so that each keeps its exact width; the outline drawn
    // after them is what shows the white ones on white paper.
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(i % 2 == 0 ? Qt::black : Qt::white);
        painter.drawRect(QRectF(bar.x() + i * bar.width() / 4, bar.y(), bar.width() / 4, bar.height()));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(PagePen(layout, 0.15));
    painter.drawRect(bar);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double baseline = bar.bottom() + 0.3 * t + metrics.ascent();
    const std::array<std::pair<double, QString>, 3> labels {
        { { 0, QStringLiteral("0") },
          { 0.5, KilometresText(layout.scaleBarKm / 2, layout.scaleBarKm) },
          { 1, KilometresText(layout.scaleBarKm, layout.scaleBarKm) } }
    };
    for (const auto& [share, label] : labels) {
        const double x = bar.x() + share * bar.width();
        WriteText(painter, QPointF(x - metrics.horizontalAdvance(label) / 2, baseline), label);
    }
    const QString unit = Text(ScaleBarUnit(layout.scaleBarKm));
    // The unit follows the last label instead of being part of it, so the number alone stays
    // centred under the bar's end.
    WriteText(painter, QPointF(bar.right() + metrics.horizontalAdvance(labels[2].second) / 2, baseline), unit);

    const QString projection = QString::fromUtf8("メルカトル図法");
    const double projectionLeft =
        layout.furnitureBeside ? left : std::max(room.x, room.Right() - metrics.horizontalAdvance(projection));
    WriteText(painter, QPointF(projectionLeft, baseline + 1.35 * metrics.height()), projection);
}

} // namespace orvane
