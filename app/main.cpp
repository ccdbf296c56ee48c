// The program entry: Qt with Japanese texts and the window's font, then the one window until it
// is closed.
#include "application_setup.h"
#include "main_form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kName = "orvane";
constexpr const char* kHelp = R"(Usage: orvane [OPTIONS]
Draws a coloured relief map of Japan, its seas and neighbouring countries in a window, with the
prefecture borders on request, and saves it as a PNG file.

Options:
  -h, --help        show this help and exit
  -v, --version     show the version and exit
      --grid FILE   the elevation grid to draw from (default: JapanMap.dat beside the program,
                    else in ~/.local/share/orvane, else in /usr/local/share/orvane or
                    /usr/share/orvane; without one the map is flat)

Qt's own options are taken as well, for example -platform offscreen or -style fusion.
The window needs a graphical session (X11 or Wayland).
)";

// --help and --version are answered before anything of the window exists, so that they work
// without a display.
bool Asks(int argc, char** argv, const char* shortName, const char* longName)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (Asks(argc, argv, "-h", "--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (Asks(argc, argv, "-v", "--version")) {
        std::printf("%s %s\n", kName, ORVANE_VERSION);
        return 0;
    }
    JapaneseSystemLocale japaneseNumbersAndDates;
    FontConfigurationPreload fontConfiguration;
    // Qt takes its own options out of the arguments here.
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orvane.Orvane"));
    QCommandLineParser parser;
    const QCommandLineOption grid(QStringLiteral("grid"), QString(), QStringLiteral("FILE"));
    parser.addOption(grid);
    if (!parser.parse(QCoreApplication::arguments()) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
            ? QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst())
            : parser.errorText();
        std::fprintf(stderr, "%s: %s (see --help)\n", kName, error.toLocal8Bit().constData());
        return 2;
    }

    InstallJapaneseTranslations(app);
    fontConfiguration.Finish();
    japaneseNumbersAndDates.Finish();
    QApplication::setFont(WindowFont());

    TOrvaneMainForm OrvaneMainForm(QFile::encodeName(parser.value(grid)).toStdString());
    OrvaneMainForm.show();
    return QApplication::exec();
}
