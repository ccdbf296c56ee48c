// A plain Qt Widgets window of Orvane's size, in Japanese and in the font Orvane's window uses
// where Tahoma is missing and Noto Sans CJK is installed (app/application_setup.cpp), at its 11
// pixels: a label and a few buttons. What Orvane's start-up is measured against, so that the
// Japanese font's first load is in both.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QFont font;
    font.setFamilies({ QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP") });
    font.setPixelSize(11);
    QApplication::setFont(font);

    QWidget window;
    window.setFixedSize(702, 528);
    (new QLabel(QString::fromUtf8("日本の地形"), &window))->setGeometry(8, 8, 480, 20);
    int top = 24;
    for (const char* caption : { "地図作成", "地図保存", "色画像選択" }) {
        (new QPushButton(QString::fromUtf8(caption), &window))->setGeometry(614, top, 75, 25);
        top += 31;
    }
    window.show();
    return QApplication::exec();
}
