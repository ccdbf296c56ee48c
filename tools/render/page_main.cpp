// orvane-render-page: orvane-render's pages (--paper), drawn with Qt's painting. orvane-render
// hands it its whole command line.
#include "core/file_io.h"
#include "page/page.h"
#include "prepared_map.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

using namespace orvane;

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
    if (grid.area.Contains(*page.region))
        page.regionLimit = grid.area;
    return page;
}

void RenderPage(const RenderOptions& options)
{
    if (!options.page)
        throw Failure("orvane-render-page draws pages only: give --paper");
    const char* folder = std::getenv(kRenderFolderVariable);
    const PreparedMap prepared = PrepareMap(options, folder && *folder ? std::string(folder) : ExecutableDir());
    const OrvaneMap& map = *prepared.map;
    const PageOptions page = RegionPageOptions(map, options);
    const PageLayout layout = LayOutPage(page);
    const MapSettings& settings = prepared.settings;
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
