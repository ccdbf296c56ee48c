#include "page/page.h"

#include "core/atomic_file.h"
#include "grid/grid_location.h"
#include "grid/grid_source.h"
#include "map/orvane_map.h"
#include "map/scaled_map.h"
#include "page/map_labels.h"
#include "page/page_labels.h"
#include "page/page_legend.h"
#include "page/page_title.h"
#include "page/page_type.h"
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
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace orvane {
namespace {

// Bands of a PNG page painted at once: the page is never held whole.
constexpr int kPngBandRows = 512;

// Pens in millimetres of the paper.
QPen PagePen(const PageLayout& layout, double mm, const QColor& colour = Qt::black)
{
    QPen pen(colour, mm * layout.pixelsPerMm);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QFont CreditsFont(const PageLayout& layout) { return PageFont(layout, kCreditsType); }

// The title and the credits as the page draws them: the title set to fit (page_title.h), the
// credits on one line within the page's width, the name of the heights' source cut in its middle
// (or the line --credit gave at its end) where they are too long.
struct FittedTexts {
    std::optional<FittedTitle> title;
    QString credits;
    bool creditsShortened { false };
};

// The sources the credits name after the heights' and before the program's.
QString CreditSources(const PageContent& content)
{
    QString sources;
    for (const std::string& source : content.creditSources)
        sources += QString::fromUtf8("　") + Text(source);
    return sources + QString::fromUtf8("　Orvane " ORVANE_VERSION);
}

FittedTexts FitTexts(const PageLayout& layout, const PageOptions& options, const PageContent& content)
{
    FittedTexts fitted;
    fitted.title = FitTitle(layout, options.title);
    const QFontMetricsF credits(CreditsFont(layout));
    if (options.creditLine) {
        const QString line = Text(*options.creditLine);
        fitted.credits = credits.elidedText(line, Qt::ElideRight, layout.credits.width);
        fitted.creditsShortened = fitted.credits != line;
        return fitted;
    }
    const QString rest = CreditSources(content);
    const QString source =
        content.heightsCredit.empty() ? QString::fromUtf8("なし (平坦)") : Text(content.heightsCredit);
    const QString label = QString::fromUtf8("標高: ");
    const double room = layout.credits.width - credits.horizontalAdvance(label + rest);
    const QString shown = credits.elidedText(source, Qt::ElideMiddle, std::max(0.0, room));
    fitted.creditsShortened = shown != source;
    fitted.credits = label + shown + rest;
    return fitted;
}

// The title's lines centred over the map in the title's room; one that does not fit its room
// (a layout not made for it, LayOutPageForTitle) at the smallest size, cut at its end.
void DrawTitle(QPainter& painter, const PageLayout& layout, const std::string& text,
               const std::optional<FittedTitle>& fitted)
{
    const PageRect& r = layout.title;
    FittedTitle title;
    if (fitted) {
        title = *fitted;
    } else {
        title.pixels = kSmallestTitleType * layout.textHeight;
        title.lines = { QFontMetricsF(PageFont(title.pixels, true)).elidedText(Text(text), Qt::ElideRight, r.width) };
    }
    painter.setFont(PageFont(title.pixels, true));
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(painter.font());
    const double lineHeight = metrics.height();
    const double top = r.y + (r.height * (title.lines.size() == 1 ? 0.8 : 0.95) - lineHeight * title.lines.size()) / 2;
    for (qsizetype i = 0; i < title.lines.size(); ++i)
        WriteText(painter, QRectF(r.x, top + i * lineHeight, r.width, lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                  title.lines[i]);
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

    const QFont font = PageFont(layout, kGraticuleType);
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

void DrawCredits(QPainter& painter, const PageLayout& layout, const QString& text)
{
    painter.setFont(CreditsFont(layout));
    painter.setPen(QColor(64, 64, 64));
    const PageRect& r = layout.credits;
    WriteText(painter, QRectF(r.x, r.y, r.width, r.height), Qt::AlignLeft | Qt::AlignBottom, text);
}

} // namespace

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
        content.landPalette = SelectedHeightPalette(map.LandPalettes, PaletteKind::kLand);
    if (!settings.seaSingleColour)
        content.seaPalette = SelectedHeightPalette(map.SeaPalettes, PaletteKind::kSea);
    content.heightsCredit = HeightsCredit(map, layout);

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
    content.creditSources = OutlineCredits(sources, options);
    content.lines = LinesOfMap(sources, settings, options);
    options.lines = false; // drawn over the map as paths
    content.source = PageMapSource { sources, options, layout.MapView() };
    NamePlaces(content, layout);
    if (content.labels)
        content.creditSources.push_back("地名: 国土地理院「日本の主な山岳標高」・国土数値情報 (市町村役場)");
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

namespace {

// What a grid file cites: its side file's credit, NOAA ETOPO5 for the grid installed with the
// program, the file's name for any other. A region grid's side file is checked against the grid as
// it was read.
std::string CreditOfGridFile(const std::string& path, const std::string& appDir, const RegionGrid* region = nullptr)
{
    if (const std::optional<GridSource> source =
            region ? ReadGridSource(path, region->Shape().FileSize(), region->FileCrc32()) : ReadGridSource(path))
        return source->credit;
    namespace fs = std::filesystem;
    const fs::path file(path);
    // The folders past the user's own are the system's, where the package installs its grid.
    const std::vector<std::string> folders = GridFolders(appDir);
    for (std::size_t i = 2; i < folders.size(); ++i)
        if (file.parent_path() == fs::path(folders[i]) && file.filename() == kGridFileName)
            return "NOAA ETOPO5";
    return file.filename().string();
}

} // namespace

PageOptions WithinRegionGrid(const OrvaneMap& map, PageOptions options)
{
    if (options.region && !map.RegionData.IsEmpty() && map.RegionData.Area().Contains(*options.region))
        options.regionLimit = map.RegionData.Area();
    return options;
}

std::string HeightsCredit(const OrvaneMap& map)
{
    if (map.MapDataFile.empty())
        return {};
    return CreditOfGridFile(map.MapDataFile, map.AppDir, map.RegionData.IsEmpty() ? nullptr : &map.RegionData);
}

std::string HeightsCredit(const OrvaneMap& map, const PageLayout& layout)
{
    std::string credit = HeightsCredit(map);
    // A region grid's page that shows more than the region has the grid under it too.
    if (!map.RegionData.IsEmpty() && !map.BaseDataFile.empty() && !map.RegionData.Area().Contains(layout.mapArea))
        credit += "、" + CreditOfGridFile(map.BaseDataFile, map.AppDir);
    return credit;
}

std::vector<std::string> OutlineCredits(const ScaledMapSources& sources, const ScaledMapOptions& options)
{
    std::vector<std::string> credits;
    // The land's outlines are always Natural Earth's at print size; its borders between countries
    // are drawn as asked.
    credits.push_back(options.countryBorders ? "陸地・国境: Natural Earth" : "陸地: Natural Earth");
    if (!sources.lakes.empty())
        credits.push_back("湖沼: GSHHG");
    return credits;
}

std::vector<std::string> ShortenedTexts(const PageLayout& layout, const PageOptions& options,
                                        const PageContent& content)
{
    const FittedTexts fitted = FitTexts(layout, options, content);
    std::vector<std::string> shortened;
    if (fitted.creditsShortened && options.credits)
        shortened.push_back(
            std::string(options.creditLine
                            ? "--credit is too long for the page's width and is shortened to \""
                            : "the credits are too long for the page's width: the heights' source is shortened to \"")
            + fitted.credits.toStdString() + "\"");
    return shortened;
}

void PaintPage(QPainter& painter, const PageLayout& layout, const PageOptions& options, const PageContent& content,
               const std::function<void(QPainter&)>& drawMap, const std::function<void(QPainter&)>& drawLines)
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
        DrawTitle(painter, layout, options.title, texts.title);
    const QRectF map(layout.mapX, layout.mapY, layout.mapWidth, layout.mapHeight);
    if (drawMap)
        drawMap(painter);
    else if (!content.map.isNull())
        painter.drawImage(map, content.map);
    if (drawLines)
        drawLines(painter);
    else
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

// The page as Qt's PDF writer writes it, its text mended, with the map drawn by `drawMap` (and
// its lines by `drawLines`, where given).
QByteArray QtPagePdf(const PageLayout& layout, const PageOptions& options, const PageContent& content,
                     const std::function<void(QPainter&)>& drawMap,
                     const std::function<void(QPainter&)>& drawLines = {})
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
        const DrawnTextCollector collecting(drawn);
        PaintPage(painter, layout, options, content, drawMap, drawLines);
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
    // The names' halos laid into the rows as they come, into a copy of those they lighten.
    std::vector<std::uint32_t> lightened;
    (void)DrawMapViewRows(source.sources, content.settings, source.view, source.options,
                          [&](int y, std::span<const std::uint32_t> pixels) {
                              if (!content.halos->Lighten(y)) {
                                  row(y, pixels);
                                  return;
                              }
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
    // The map is drawn and compressed on a thread of its own while Qt paints the rest of the page on
    // this one, which Qt does on one thread only.
    std::vector<std::uint8_t> image;
    std::exception_ptr failure;
    std::thread drawing([&] {
        try {
            image = CompressPdfImage(
                layout.mapWidth, layout.mapHeight, [&](const std::function<void(std::span<const std::uint32_t>)>& row) {
                    ForEachMapRow(content, [&row](int, std::span<const std::uint32_t> pixels) { row(pixels); });
                });
        } catch (...) {
            failure = std::current_exception();
        }
    });
    const struct Joined {
        std::thread& thread;
        ~Joined()
        {
            if (thread.joinable())
                thread.join();
        }
    } joined { drawing };
    // The lines too are written by us, not by Qt, whose paths of them are half a megabyte of text
    // compressed with zlib on this thread: a placeholder of their own stands in their place.
    const QImage placeholder = PdfImagePlaceholder();
    const QImage linesPlaceholder = PdfLinesPlaceholder();
    const bool lines = !content.lines.sets.empty();
    const QByteArray pdf = QtPagePdf(
        layout, options, content, [&](QPainter& painter) { painter.drawImage(mapRect, placeholder); },
        [&](QPainter& painter) {
            if (lines)
                painter.drawImage(mapRect, linesPlaceholder);
        });
    const std::vector<std::uint8_t> linesStream =
        lines ? CompressPdfLines(PdfLinePaths(layout, content.lines)) : std::vector<std::uint8_t>();
    drawing.join();
    if (failure)
        std::rethrow_exception(failure);
    WritePdfWithImage(
        std::span(reinterpret_cast<const std::uint8_t*>(pdf.constData()), static_cast<std::size_t>(pdf.size())),
        layout.mapWidth, layout.mapHeight, image, lines ? std::optional(std::span(linesStream)) : std::nullopt, sink);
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
    const PageLayout layout = LayOutPageForTitle(options, { paper.width(), paper.height() }, device.logicalDpiX());
    const PageContent content = MakePageSource(map, settings, layout, drawing);
    WriteFileAtomically(path, [&](const ByteSink& sink) { WritePagePdf(layout, options, content, sink); });
}

void PrintPage(QPagedPaintDevice& device, QPainter& painter, const OrvaneMap& map, const MapSettings& settings,
               PageOptions options, const PageMapOptions& drawing)
{
    const QPageLayout page = device.pageLayout();
    const QRectF paper = page.fullRect(QPageLayout::Millimeter);
    const int dpi = device.logicalDpiX();
    const PageLayout layout = LayOutPageForTitle(options, { paper.width(), paper.height() }, dpi);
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
