// orvane-render-page: orvane-render's pages (--paper), drawn with Qt's painting. orvane-render
// hands it its whole command line.
#include "core/file_io.h"
#include "page/page.h"
#include "page/page_title.h"
#include "prepared_map.h"

#include <QGuiApplication>

#include <cstdlib>

namespace {

using namespace orvane;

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
    if (!options.page)
        throw Failure("orvane-render-page draws pages only: give --paper");
    const PageLayout layout = LayOutPageWithTitle(*options.page);
    const char* folder = std::getenv(kRenderFolderVariable);
    const PreparedMap prepared = PrepareMap(options, folder && *folder ? std::string(folder) : ExecutableDir());
    const OrvaneMap& map = *prepared.map;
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
    for (const std::string& warning : ShortenedTexts(layout, *options.page, content))
        Warn(options, warning);
    SavePage(options.output, layout, *options.page, content);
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
