// orvane-render-page: orvane-render's pages (--paper) and its maps at print size with names
// (--scale K --labels), drawn with Qt's painting. orvane-render hands it its whole command line.
#include "core/file_io.h"
#include "page/map_labels.h"
#include "page/page.h"
#include "page/page_labels.h"
#include "page/page_title.h"
#include "prepared_map.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdlib>

namespace {

using namespace orvane;

// With --verbose: how many places were named and how many found no room.
void NoteLabels(const RenderOptions& options, const LabelLayout& labels)
{
    Note(options,
         "names: " + std::to_string(labels.labels.size()) + " placed, " + std::to_string(labels.leftOut.size())
             + " left out for want of room");
    std::string names;
    for (const std::size_t place : labels.leftOut)
        names += (names.empty() ? "" : " ") + BuiltInPlaces().places[place].name;
    if (!names.empty())
        Note(options, "left out: " + names);
}

// The map at print size (or of --width) as a Qt image, its names painted over it, written as
// orvane-render writes its maps at print size.
void SaveLabelledMap(const RenderOptions& options, const OrvaneMap& map, const MapSettings& settings)
{
    const bool byWidth = options.width.has_value();
    const FrameView view = byWidth ? WidthView(map, options) : FrameView::AtScale(options.scale);
    QImage image = DrawMapViewImage(ScaledMapSourcesOf(map, settings), settings, view,
                                    PrintMapDrawing(options, byWidth ? view.width : 0));
    const LabelLayout labels = PlaceViewLabels(view, options.labelRank);
    {
        const QImage ground = image.copy(); // the map as drawn, under the names
        BakeHalos(image, labels, QTransform());
        QPainter painter(&image);
        PaintLabels(painter, labels, { &ground, QRectF(0, 0, image.width(), image.height()) });
    }
    NoteLabels(options, labels);
    const auto rows = [&image](const ScaledRowSink& sink) {
        for (int y = 0; y < image.height(); ++y)
            sink(y,
                 std::span(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)),
                           static_cast<std::size_t>(image.width())));
    };
    if (byWidth)
        SaveViewMap(map, settings, options, view, { .wanted = options.worldFile, .view = view }, rows);
    else
        SavePrintMap(map, settings, options, rows);
}

// The page's options with the map's region grid: its region when none is asked for, and the region
// widened only within it, where the grid holds the region, so that the whole map has its heights.
PageOptions RegionPageOptions(const OrvaneMap& map, const RenderOptions& options)
{
    PageOptions page = *options.page;
    if (map.RegionData.IsEmpty())
        return page;
    const RegionGridShape& grid = map.RegionData.Shape();
    if (!page.region) {
        page.region = grid.area;
        if (!options.titleGiven && !grid.name.empty())
            page.title = grid.name + "の地形";
    }
    return WithinRegionGrid(map, page);
}

// The page laid out for its title; a title too long for two lines of it is a command line that
// cannot be used.
PageLayout LayOutPageWithTitle(const PageOptions& page)
{
    try {
        return LayOutPageForTitle(page);
    } catch (const TitleTooLongError& error) {
        throw UsageError("--title is too long for " + std::string(PaperName(page.paper))
                         + (page.landscape ? " landscape" : "") + ": a title of at most "
                         + std::to_string(error.Fitting()) + " of its characters fits on two lines, and it has "
                         + std::to_string(error.Characters()));
    }
}

void RenderPage(const RenderOptions& options)
{
    if (!options.DrawnByPageProgram())
        throw Failure(
            "orvane-render-page draws pages and maps with names only: give --paper, or --scale with --labels");
    // A paper without room for a map, or a title without room on it, is refused before the map
    // is read.
    if (options.page)
        (void)LayOutPageWithTitle(*options.page);
    const char* folder = std::getenv(kRenderFolderVariable);
    // Pages and maps with names are drawn at their own pixels, never from the designed images.
    const PreparedMap prepared = PrepareMap(options, folder && *folder ? std::string(folder) : ExecutableDir(), false);
    const OrvaneMap& map = *prepared.map;
    const MapSettings& settings = prepared.settings;
    if (!options.page) {
        SaveLabelledMap(options, map, settings);
        return;
    }
    const PageOptions page = RegionPageOptions(map, options);
    const PageLayout layout = LayOutPageWithTitle(page);
    const PageMapOptions drawing {
        .borderWidth = options.borderWidth,
        .coastline = options.coastline,
        .coastlineColour = options.coastlineColour,
        .countryBorders = options.countryBorders.value_or(true),
        .countryBorderColour = options.countryBorderColour,
    };
    // Drawn as the page is written, at its own pixels: neither is ever held whole.
    const PageContent content = MakePageSource(map, settings, layout, drawing);
    for (const std::string& warning : ShortenedTexts(layout, page, content))
        Warn(options, warning);
    if (content.labels)
        NoteLabels(options, *content.labels);
    SavePage(options.output, layout, page, content);
}

// Qt's notes on its surroundings (no runtime folder, no display) are not this program's to print;
// its errors are.
void KeepQtErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        qt_message_output(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(KeepQtErrors);
    // Fonts and painting need an application, not a display. Qt takes its own options (-platform,
    // -plugin, -style...) out of the arguments it is given, so it is given none of the user's:
    // a title such as "-plugin" is the page's, not Qt's.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgumentCount = 1;
    char* qtArguments[] = { argv[0], nullptr };
    QGuiApplication application(qtArgumentCount, qtArguments);
    return RunRenderCommand(argc, argv, RenderPage);
}
