#include "page/page.h"

#include "core/atomic_file.h"
#include "grid/grid_location.h"
#include "map/orvane_map.h"
#include "map/scaled_map.h"
#include "page/map_labels.h"
#include "page/page_labels.h"
#include "page/pdf_image.h"
#include "page/pdf_text.h"
#include "png/parallel_png_writer.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace orvane {
namespace {

constexpr const char* kFontFamily = "Noto Sans CJK JP";
// Heights of the land palette's entries and depths of the sea palette's (their last entries
// reach on without end).
constexpr int kLandMetresPerEntry = 16;
constexpr int kSeaMetresPerEntry = 32;
constexpr std::array<int, 5> kLandTicks { 0, 1000, 2000, 3000, 4000 };
constexpr std::array<int, 5> kSeaTicks { 0, 2000, 4000, 6000, 8000 };
// Bands of a PNG page painted at once: the page is never held whole.
constexpr int kPngBandRows = 512;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Every text of a page goes through here, so that a PDF's text can be told what was drawn in
// which font.
thread_local std::vector<DrawnText>* t_drawnText = nullptr;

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

QColor ColourOf(TColor colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }
QColor ColourOfEntry(std::uint32_t pixel) { return QColor::fromRgb(pixel | 0xFF000000u); }

QFont PageFont(double pixels, bool bold = false)
{
    QFont font(QString::fromLatin1(kFontFamily));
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

// Pens in millimetres of the paper.
QPen PagePen(const PageLayout& layout, double mm, const QColor& colour = Qt::black)
{
    QPen pen(colour, mm * layout.pixelsPerMm);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QFont TitleFont(const PageLayout& layout) { return PageFont(2 * layout.textHeight, true); }
QFont CreditsFont(const PageLayout& layout) { return PageFont(0.75 * layout.textHeight); }

// The title and the credits as the page draws them, each on one line within the page's width:
// the title cut at its end, the name of the heights' source in its middle, where they are too
// long.
struct FittedTexts {
    QString title;
    QString credits;
    bool titleShortened { false };
    bool creditsShortened { false };
};

FittedTexts FitTexts(const PageLayout& layout, const PageOptions& options, const PageContent& content)
{
    FittedTexts fitted;
    const QFontMetricsF title(TitleFont(layout));
    fitted.title = title.elidedText(Text(options.title), Qt::ElideRight, layout.title.width);
    fitted.titleShortened = fitted.title != Text(options.title);

    const QFontMetricsF credits(CreditsFont(layout));
    const QString rest = QString::fromUtf8("　陸地・国境: Natural Earth")
        + (content.labels ? QString::fromUtf8("　地名: 国土地理院「日本の主な山岳標高」・国土数値情報 (市町村役場)")
                          : QString())
        + QString::fromUtf8("　Orvane " ORVANE_VERSION);
    const QString source =
        content.heightsCredit.empty() ? QString::fromUtf8("なし (平坦)") : Text(content.heightsCredit);
    const QString label = QString::fromUtf8("標高: ");
    const double room = layout.credits.width - credits.horizontalAdvance(label + rest);
    const QString shown = credits.elidedText(source, Qt::ElideMiddle, std::max(0.0, room));
    fitted.creditsShortened = shown != source;
    fitted.credits = label + shown + rest;
    return fitted;
}

void DrawTitle(QPainter& painter, const PageLayout& layout, const QString& title)
{
    painter.setFont(TitleFont(layout));
    painter.setPen(Qt::black);
    const PageRect& r = layout.title;
    WriteText(painter, QRectF(r.x, r.y, r.width, r.height * 0.8), Qt::AlignHCenter | Qt::AlignVCenter, title);
}

// Lines over the map, ticks outside its frame and their labels beyond the ticks; a label that
// would run into the one before it is left out.
void DrawGraticule(QPainter& painter, const PageLayout& layout)
{
    const QRectF map(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    painter.save();
    painter.setClipRect(map);
    painter.setPen(PagePen(layout, 0.15, QColor(32, 32, 32, 170)));
    for (const GraticuleLine& line : layout.meridians)
        painter.drawLine(QPointF(line.position, map.top()), QPointF(line.position, map.bottom()));
    for (const GraticuleLine& line : layout.parallels)
        painter.drawLine(QPointF(map.left(), line.position), QPointF(map.right(), line.position));
    painter.restore();

    const double tick = 0.25 * layout.textHeight;
    const double frameOut = 0.3 * layout.pixelsPerMm;
    painter.setPen(PagePen(layout, 0.2));
    for (const GraticuleLine& line : layout.meridians) {
        painter.drawLine(QPointF(line.position, map.top() - frameOut),
                         QPointF(line.position, map.top() - frameOut - tick));
        painter.drawLine(QPointF(line.position, map.bottom() + frameOut),
                         QPointF(line.position, map.bottom() + frameOut + tick));
    }
    for (const GraticuleLine& line : layout.parallels) {
        painter.drawLine(QPointF(map.left() - frameOut, line.position),
                         QPointF(map.left() - frameOut - tick, line.position));
        painter.drawLine(QPointF(map.right() + frameOut, line.position),
                         QPointF(map.right() + frameOut + tick, line.position));
    }

    const QFont font = PageFont(0.85 * layout.textHeight);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    const double gap = frameOut + tick + 0.15 * layout.textHeight;
    double lastRight = -1e9;
    for (const GraticuleLine& line : layout.meridians) {
        const QString label = Text(LongitudeLabel(line.degrees, layout.graticuleInterval, layout.minuteLabels));
        const double width = metrics.horizontalAdvance(label);
        const double left = line.position - width / 2;
        if (left < lastRight + 0.5 * layout.textHeight)
            continue;
        lastRight = left + width;
        WriteText(painter, QRectF(left, map.top() - gap - metrics.height(), width, metrics.height()), Qt::AlignCenter,
                  label);
        WriteText(painter, QRectF(left, map.bottom() + gap, width, metrics.height()), Qt::AlignCenter, label);
    }
    double lastTop = 1e9;
    for (const GraticuleLine& line : layout.parallels) { // south to north: upward on the page
        const QString label = Text(LatitudeLabel(line.degrees, layout.graticuleInterval, layout.minuteLabels));
        const double top = line.position - metrics.height() / 2;
        if (top + metrics.height() > lastTop)
            continue;
        lastTop = top;
        const double width = metrics.horizontalAdvance(label);
        WriteText(painter, QRectF(map.left() - gap - width, top, width, metrics.height()), Qt::AlignCenter, label);
        WriteText(painter, QRectF(map.right() + gap, top, width, metrics.height()), Qt::AlignCenter, label);
    }
}

void DrawFrame(QPainter& painter, const PageLayout& layout)
{
    // Outside the map's pixels: the frame covers none of them.
    const double width = 0.3 * layout.pixelsPerMm;
    painter.setPen(PagePen(layout, 0.3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(
        QRectF(layout.mapX - width / 2, layout.mapY - width / 2, layout.mapWidth + width, layout.mapHeight + width));
}

// The palette's entries side by side over `bar`, each exactly its share of the bar's width. Drawn
// into pixels, each pixel column of the bar gets the entries it covers by their shares of it; on a
// PDF or a printer, the entries are an image of one row drawn unsmoothed, which the reader or the
// printer spreads at its own resolution.
void DrawPaletteEntries(QPainter& painter, const QRectF& bar, const PaletteEntries& entries)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const int deviceType = painter.device() ? painter.device()->devType() : 0;
    const QTransform& toDevice = painter.deviceTransform();
    if (deviceType == QInternal::Image && toDevice.type() <= QTransform::TxTranslate) {
        // The bar on whole device pixels, each column the area average of the entries over it.
        const QRectF onDevice = toDevice.mapRect(bar);
        const int left = static_cast<int>(std::lround(onDevice.left()));
        const int right = static_cast<int>(std::lround(onDevice.right()));
        const int columns = std::max(1, right - left);
        QImage strip(columns, 1, QImage::Format_RGB32);
        for (int x = 0; x < columns; ++x) {
            const double from = x * double(kPaletteWidth) / columns;
            const double to = (x + 1) * double(kPaletteWidth) / columns;
            double r = 0, g = 0, b = 0;
            for (int i = static_cast<int>(from); i < kPaletteWidth && i < to; ++i) {
                const double share = std::min(to, i + 1.0) - std::max(from, double(i));
                const QColor colour = ColourOfEntry(entries[static_cast<std::size_t>(i)]);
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
        painter.drawImage(toDevice.inverted().mapRect(pixels), strip);
    } else {
        QImage strip(kPaletteWidth, 1, QImage::Format_RGB32);
        for (int i = 0; i < kPaletteWidth; ++i)
            strip.setPixel(i, 0, ColourOfEntry(entries[static_cast<std::size_t>(i)]).rgb());
        painter.drawImage(bar, strip);
    }
    painter.restore();
}

// A palette as a bar of its 256 entries under a caption, with round values ticked beneath.
template <std::size_t N>
double DrawPaletteBar(QPainter& painter, const PageLayout& layout, QPointF at, double width, const QString& caption,
                      const PaletteEntries& entries, int metresPerEntry, const std::array<int, N>& ticks)
{
    const double t = layout.textHeight;
    const QFont font = PageFont(0.85 * t);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Qt::black);
    WriteText(painter, QPointF(at.x(), at.y() + metrics.ascent()), caption);
    const QRectF bar(at.x(), at.y() + 1.3 * t, width, 1.1 * t);
    const double step = bar.width() / kPaletteWidth;
    DrawPaletteEntries(painter, bar, entries);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(PagePen(layout, 0.15));
    painter.drawRect(bar);
    painter.setFont(font);
    for (int value : ticks) {
        const double x = bar.x() + value / double(metresPerEntry) * step;
        painter.setPen(PagePen(layout, 0.15));
        painter.drawLine(QPointF(x, bar.bottom()), QPointF(x, bar.bottom() + 0.3 * t));
        const QString label = QString::number(value);
        const double w = metrics.horizontalAdvance(label);
        painter.setPen(Qt::black);
        WriteText(painter, QPointF(x - w / 2, bar.bottom() + 0.35 * t + metrics.ascent()), label);
    }
    return 3.9 * t;
}

// Named colour squares in a row.
double DrawSwatches(QPainter& painter, const PageLayout& layout, QPointF at,
                    std::initializer_list<std::pair<const char*, TColor>> swatches)
{
    const double t = layout.textHeight;
    const QFont font = PageFont(0.85 * t);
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
        WriteText(painter,
                  QPointF(square.right() + 0.4 * t, square.center().y() + (metrics.ascent() - metrics.descent()) / 2),
                  label);
        x = square.right() + 0.4 * t + metrics.horizontalAdvance(label) + 1.2 * t;
    }
    return 1.9 * t;
}

void DrawLegend(QPainter& painter, const PageLayout& layout, const PageContent& content)
{
    const MapSettings& s = content.settings;
    const double t = layout.textHeight;
    const double barWidth = std::min(layout.legend.width - 2 * t, 60 * t);
    QPointF at(layout.legend.x, layout.legend.y);
    if (s.landSingleColour && s.seaSingleColour) {
        at.ry() += DrawSwatches(painter, layout, at,
                                { { "日本", s.japanColour }, { "外国", s.foreignColour }, { "海", s.seaColour } });
    } else {
        if (s.landSingleColour)
            at.ry() += DrawSwatches(painter, layout, at, { { "日本", s.japanColour }, { "外国", s.foreignColour } });
        else
            at.ry() += DrawPaletteBar(painter, layout, at, barWidth, QString::fromUtf8("標高 (m)"), content.landEntries,
                                      kLandMetresPerEntry, kLandTicks);
        if (s.seaSingleColour)
            at.ry() += DrawSwatches(painter, layout, at, { { "海", s.seaColour } });
        else
            at.ry() += DrawPaletteBar(painter, layout, at, barWidth, QString::fromUtf8("水深 (m)"), content.seaEntries,
                                      kSeaMetresPerEntry, kSeaTicks);
    }
    if (s.shading.enabled) {
        const QFont font = PageFont(0.85 * t);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QString text = QString::fromUtf8("陰影あり: 光源 方位 %1°・高度 %2°")
                                 .arg(QString::number(s.shading.sunAzimuth), QString::number(s.shading.sunAltitude));
        WriteText(painter, QPointF(at.x(), at.y() + QFontMetricsF(font).ascent()), text);
    }
}

// Kilometres, or metres on a bar shorter than one.
QString KilometresText(double km, double barKm)
{
    return barKm < 1 ? Text(ScaleBarLengthText(km, barKm)) : QString::number(km, 'g', 6);
}

// Black and white quarters under the latitude where the length holds, 0, the half and the whole
// length beneath.
void DrawScaleBar(QPainter& painter, const PageLayout& layout)
{
    const double t = layout.textHeight;
    const QFont font = PageFont(0.85 * t);
    const QFontMetricsF metrics(font);
    // At the room's right, with room for " km" past the end; at its left when it is beside the map.
    const double left =
        layout.furnitureBeside ? layout.scaleBar.x + 0.5 * t : layout.scaleBar.Right() - 3 * t - layout.scaleBarLength;
    const QRectF bar(left, layout.scaleBar.y + 1.3 * t, layout.scaleBarLength, 0.6 * t);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const double latitude = layout.scaleBarLatitude;
    const QString caption =
        QString::fromUtf8("縮尺 (%1%2°において)")
            .arg(QString::fromUtf8(latitude < 0 ? "南緯" : "北緯"), QString::number(std::abs(latitude), 'f', 1));
    WriteText(painter, QPointF(bar.x(), layout.scaleBar.y + metrics.ascent()), caption);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        painter.setBrush(i % 2 == 0 ? Qt::black : Qt::white);
        painter.drawRect(QRectF(bar.x() + i * bar.width() / 4, bar.y(), bar.width() / 4, bar.height()));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(PagePen(layout, 0.15));
    painter.drawRect(bar);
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
    WriteText(painter, QPointF(bar.right() + metrics.horizontalAdvance(labels[2].second) / 2, baseline), unit);
}

void DrawCredits(QPainter& painter, const PageLayout& layout, const QString& text)
{
    painter.setFont(CreditsFont(layout));
    painter.setPen(QColor(64, 64, 64));
    const PageRect& r = layout.credits;
    WriteText(painter, QRectF(r.x, r.y, r.width, r.height), Qt::AlignLeft | Qt::AlignBottom, text);
}

} // namespace

void NoteDrawnText(const QFont& font, const QString& text)
{
    if (t_drawnText)
        t_drawnText->push_back({ font, text });
}

QImage DrawMapViewImage(const ScaledMapSources& sources, const MapSettings& settings, const FrameView& view,
                        const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    QImage image(view.width, view.height, QImage::Format_RGB32);
    if (image.isNull())
        throw std::bad_alloc();
    // Both keep a pixel as the word red << 16 | green << 8 | blue; Qt wants the top byte 0xFF.
    const auto copyRow = [&image](int y, std::span<const std::uint32_t> row) {
        std::ranges::transform(row, reinterpret_cast<QRgb*>(image.scanLine(y)),
                               [](std::uint32_t word) { return word | 0xFF000000u; });
    };
    return DrawMapViewRows(sources, settings, view, options, copyRow, progress) ? image : QImage();
}

QImage DrawScaledMapImage(const ScaledMapSources& sources, const MapSettings& settings, int scale,
                          const ScaledMapOptions& options, const std::function<bool(double)>& progress)
{
    return DrawMapViewImage(sources, settings, FrameView::AtScale(scale), options, progress);
}

PageContent MakePageSource(const OrvaneMap& map, const MapSettings& settings, const PageLayout& layout,
                           const PageMapOptions& drawing)
{
    PageContent content;
    content.settings = settings;
    if (!settings.landSingleColour)
        content.landEntries = EntriesOf(map.LandPalettes.SelectedImage());
    if (!settings.seaSingleColour)
        content.seaEntries = EntriesOf(map.SeaPalettes.SelectedImage());
    content.heightsCredit = HeightsCredit(map);

    // The lines as wide as at the layout's print scale, in the page's pixels: half a cell unless
    // told otherwise.
    const int scale = layout.mapScale;
    const double pagePixelsPerScalePixel = layout.mapWidth / double(kGridWidth * scale);
    ScaledMapOptions options {
        .lineWidth = drawing.borderWidth.value_or(DefaultBorderWidth(scale)) * pagePixelsPerScalePixel,
        .coastline = drawing.coastline,
        .coastlineColour = drawing.coastlineColour,
        .countryBorders = drawing.countryBorders,
        .countryBorderColour = drawing.countryBorderColour,
        .hillshade = drawing.hillshade,
    };
    const ScaledMapSources sources = ScaledMapSourcesOf(map, settings);
    content.lines = LinesOfMap(sources, settings, options);
    options.lines = false; // drawn over the map as paths
    content.source = PageMapSource { sources, options, layout.MapView() };
    NamePlaces(content, layout);
    return content;
}

PageContent MakePageContent(const OrvaneMap& map, const MapSettings& settings, const PageLayout& layout,
                            const PageMapOptions& drawing, const std::function<bool(double)>& progress)
{
    PageContent content = MakePageSource(map, settings, layout, drawing);
    const PageMapSource& source = *content.source;
    QImage image = DrawMapViewImage(source.sources, settings, source.view, source.options, progress);
    if (image.isNull())
        return {};
    if (content.halos)
        content.halos->LightenImage(image);
    content.map = std::move(image);
    content.source.reset();
    return content;
}

std::string HeightsCredit(const OrvaneMap& map)
{
    if (map.MapDataFile.empty())
        return {};
    namespace fs = std::filesystem;
    const fs::path file(map.MapDataFile);
    // The folders past the user's own are the system's, where the package installs its grid.
    const std::vector<std::string> folders = GridFolders(map.AppDir);
    for (std::size_t i = 2; i < folders.size(); ++i)
        if (file.parent_path() == fs::path(folders[i]) && file.filename() == kGridFileName)
            return "NOAA ETOPO5";
    return file.filename().string();
}

std::vector<std::string> ShortenedTexts(const PageLayout& layout, const PageOptions& options,
                                        const PageContent& content)
{
    const FittedTexts fitted = FitTexts(layout, options, content);
    std::vector<std::string> shortened;
    if (fitted.titleShortened && !options.title.empty())
        shortened.push_back("the title is too long for the page's width and is shortened to \""
                            + fitted.title.toStdString() + "\"");
    if (fitted.creditsShortened && options.credits)
        shortened.push_back("the credits are too long for the page's width: the heights' source is shortened to \""
                            + fitted.credits.toStdString() + "\"");
    return shortened;
}

void PaintPage(QPainter& painter, const PageLayout& layout, const PageOptions& options, const PageContent& content,
               const std::function<void(QPainter&)>& drawMap)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // On a PDF or a printer the images are kept as their pixels, unless a JPEG is asked for.
    painter.setRenderHint(QPainter::LosslessImageRendering, options.pdfImage == PdfImage::kLossless);
    painter.fillRect(QRectF(0, 0, layout.width, layout.height), Qt::white);
    const FittedTexts texts = FitTexts(layout, options, content);
    if (!options.title.empty())
        DrawTitle(painter, layout, texts.title);
    const QRectF map(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    if (drawMap)
        drawMap(painter);
    else if (!content.map.isNull())
        painter.drawImage(map, content.map);
    DrawPageLines(painter, layout, content.lines);
    if (options.graticule)
        DrawGraticule(painter, layout);
    if (content.labels) // their halos are in the map's pixels
        PaintLabels(painter, *content.labels, { content.map.isNull() ? &content.labelGround : &content.map, map });
    DrawFrame(painter, layout);
    if (options.legend)
        DrawLegend(painter, layout, content);
    if (options.scaleBar)
        DrawScaleBar(painter, layout);
    if (options.credits)
        DrawCredits(painter, layout, texts.credits);
    painter.restore();
}

namespace {

// The page as Qt's PDF writer writes it, its text mended, with the map drawn by `drawMap`.
QByteArray QtPagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                     const std::function<void(QPainter&)>& drawMap)
{
    QByteArray bytes;
    std::vector<DrawnText> drawn;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Orvane " ORVANE_VERSION));
        pdf.setTitle(Text(options.title));
        pdf.setResolution(layout.dpi);
        pdf.setPageSize(QPageSize(QSizeF(layout.width / layout.pixelsPerMm, layout.height / layout.pixelsPerMm),
                                  QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        struct Collecting {
            explicit Collecting(std::vector<DrawnText>& text) { t_drawnText = &text; }
            ~Collecting() { t_drawnText = nullptr; }
        } collecting(drawn);
        PaintPage(painter, layout, options, content, drawMap);
    }
    MendToUnicodeMaps(bytes, drawn);
    return bytes;
}

// The map's rows, top to bottom: from its image, or drawn from its source a band at a time on
// every core.
void ForEachMapRow(const PageContent& content, const ScaledRowSink& row)
{
    if (!content.map.isNull()) {
        for (int y = 0; y < content.map.height(); ++y)
            row(y,
                std::span(reinterpret_cast<const std::uint32_t*>(content.map.constScanLine(y)),
                          static_cast<std::size_t>(content.map.width())));
        return;
    }
    if (!content.source)
        throw std::invalid_argument("a page's content has its map or what it is drawn from");
    const PageMapSource& source = *content.source;
    if (!content.halos) {
        (void)DrawMapViewRows(source.sources, content.settings, source.view, source.options, row);
        return;
    }
    // The names' halos laid into the rows as they come.
    std::vector<std::uint32_t> lightened;
    (void)DrawMapViewRows(source.sources, content.settings, source.view, source.options,
                          [&](int y, std::span<const std::uint32_t> pixels) {
                              lightened.assign(pixels.begin(), pixels.end());
                              content.halos->LightenRow(y, lightened);
                              row(y, lightened);
                          });
}

} // namespace

void WritePagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                  const std::function<void(std::span<const std::uint8_t>)>& sink)
{
    const QRectF mapRect(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    if (options.pdfImage == PdfImage::kJpeg) {
        // Qt's own JPEG of the whole map.
        QImage image = content.map;
        if (image.isNull() && content.source) {
            image = DrawMapViewImage(content.source->sources, content.settings, content.source->view,
                                     content.source->options);
            if (content.halos)
                content.halos->LightenImage(image);
        }
        const QByteArray pdf =
            QtPagePdf(layout, options, content, [&](QPainter& painter) { painter.drawImage(mapRect, image); });
        sink(std::span(reinterpret_cast<const std::uint8_t*>(pdf.constData()), static_cast<std::size_t>(pdf.size())));
        return;
    }
    const QImage placeholder = PdfImagePlaceholder();
    const QByteArray pdf =
        QtPagePdf(layout, options, content, [&](QPainter& painter) { painter.drawImage(mapRect, placeholder); });
    WritePdfWithImage(
        std::span(reinterpret_cast<const std::uint8_t*>(pdf.constData()), static_cast<std::size_t>(pdf.size())),
        layout.mapWidth, layout.mapHeight,
        [&](const std::function<void(std::span<const std::uint32_t>)>& row) {
            ForEachMapRow(content, [&row](int, std::span<const std::uint32_t> pixels) { row(pixels); });
        },
        sink);
}

QByteArray PagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content)
{
    QByteArray bytes;
    WritePagePdf(layout, options, content, [&bytes](std::span<const std::uint8_t> part) {
        bytes.append(reinterpret_cast<const char*>(part.data()), static_cast<qsizetype>(part.size()));
    });
    return bytes;
}

// Bands of the page are painted as soon as the map's rows they show have been drawn; the map's
// rows wait in an image of one band's rows, so neither the page nor its map is ever held whole.
void WritePagePng(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                  const std::function<void(std::span<const std::uint8_t>)>& sink)
{
    ParallelPngWriter writer(layout.width, layout.height, PngColourType::Truecolour, sink,
                             { .pixelsPerMetre = static_cast<std::uint32_t>(std::lround(layout.dpi / 0.0254)) });
    const int bandRows = std::min(kPngBandRows, layout.height);
    QImage band(layout.width, bandRows, QImage::Format_RGB32);
    QImage mapRows(layout.mapWidth, bandRows, QImage::Format_RGB32);
    if (band.isNull() || mapRows.isNull())
        throw std::bad_alloc();
    // The map's rows band `top` shows.
    const auto rowsOf = [&](int top) {
        return std::pair { std::clamp(top - layout.mapY, 0, layout.mapHeight),
                           std::clamp(top + bandRows - layout.mapY, 0, layout.mapHeight) };
    };
    int top = 0;
    const auto paintBand = [&] {
        const auto [first, last] = rowsOf(top);
        {
            QPainter painter(&band);
            painter.translate(0, -top);
            const auto drawRows = [&](QPainter& on) {
                if (last > first)
                    on.drawImage(QPointF(layout.mapX, layout.mapY + first), mapRows,
                                 QRectF(0, 0, layout.mapWidth, last - first));
            };
            PaintPage(painter, layout, options, content,
                      content.map.isNull() ? std::function<void(QPainter&)>(drawRows) : nullptr);
        }
        const int rows = std::min(bandRows, layout.height - top);
        for (int y = 0; y < rows; ++y)
            writer.WriteRow(std::span(reinterpret_cast<const std::uint32_t*>(band.constScanLine(y)),
                                      static_cast<std::size_t>(layout.width)));
        top += bandRows;
    };
    // Every band whose map rows have all been drawn.
    const auto paintReady = [&](int drawn) {
        while (top < layout.height && rowsOf(top).second <= drawn)
            paintBand();
    };
    if (content.map.isNull()) {
        paintReady(0);
        ForEachMapRow(content, [&](int y, std::span<const std::uint32_t> row) {
            std::ranges::transform(row, reinterpret_cast<QRgb*>(mapRows.scanLine(y - rowsOf(top).first)),
                                   [](std::uint32_t word) { return word | 0xFF000000u; });
            paintReady(y + 1);
        });
    }
    paintReady(layout.mapHeight);
    writer.Finish();
}

void SavePage(const std::string& path, const PageLayout& layout, const PageOptions& options, const PageContent& content)
{
    const auto format = PageFormatOfPath(path);
    if (!format)
        throw std::invalid_argument("'" + path + "' is neither a .pdf nor a .png file: a page is saved as PDF or PNG");
    // A page replaces a file only whole: it is never written into a device or a pipe.
    RequireRegularFileOrNothing(path);
    if (*format == PageFormat::kPdf) {
        WriteFileAtomically(path, [&](const ByteSink& sink) { WritePagePdf(layout, options, content, sink); });
    } else {
        WriteFileAtomically(path, [&](const ByteSink& sink) { WritePagePng(layout, options, content, sink); });
    }
}

void SavePrintedPdf(QPagedPaintDevice& device, const std::string& path, const OrvaneMap& map,
                    const MapSettings& settings, PageOptions options, const PageMapOptions& drawing)
{
    const QRectF paper = device.pageLayout().fullRect(QPageLayout::Millimeter);
    const PageLayout layout = LayOutPage(options, { paper.width(), paper.height() }, device.logicalDpiX());
    const PageContent content = MakePageSource(map, settings, layout, drawing);
    WriteFileAtomically(path, [&](const ByteSink& sink) { WritePagePdf(layout, options, content, sink); });
}

void PrintPage(QPagedPaintDevice& device, QPainter& painter, const OrvaneMap& map, const MapSettings& settings,
               PageOptions options, const PageMapOptions& drawing)
{
    const QPageLayout page = device.pageLayout();
    const QRectF paper = page.fullRect(QPageLayout::Millimeter);
    const int dpi = device.logicalDpiX();
    const PageLayout layout = LayOutPage(options, { paper.width(), paper.height() }, dpi);
    const PageContent content = MakePageContent(map, settings, layout, drawing);
    painter.save();
    // The map's pixels as they are, whatever the printer or the PDF file does with them.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    // The painter starts at the printable area's corner; the layout at the paper's.
    const QRectF printable = page.paintRect(QPageLayout::Millimeter);
    painter.translate(-printable.left() * layout.pixelsPerMm, -printable.top() * layout.pixelsPerMm);
    PaintPage(painter, layout, options, content);
    painter.restore();
}

} // namespace orvane
