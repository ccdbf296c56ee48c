// The smallest Qt Widgets program that shows a window: what Orvane's start-up is measured against.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Hello"));
    label.resize(702, 528);
    label.show();
    return QApplication::exec();
}
