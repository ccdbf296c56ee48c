// The program entry: Qt with Japanese texts and the window's font, then the one window until it
// is closed.
#include "application_setup.h"
#include "main_form.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    // The program takes no arguments: Qt sees only the program's own name.
    int qtArgc = argc > 0 ? 1 : 0;
    QApplication app(qtArgc, argv);
    InstallJapaneseTranslations(app);
    QApplication::setFont(WindowFont());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/orvane_icon.png")));

    TOrvaneMainForm OrvaneMainForm;
    OrvaneMainForm.show();
    return QApplication::exec();
}
