// Pages of a region from the window: 印刷用に保存's 範囲 (全体, the regions and prefectures by name,
// the zoom view's area while it is open), its title following the range, and the zoom view's
// この範囲を印刷用に保存..., which opens that dialog for the part in sight and saves its page.
#include "main_form.h"
#include "map_view.h"
#include "menu_commands.h"
#include "page_dialog.h"
#include "window_test_support.h"

#include "region/region_names.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

// The canvas tells its area as a QRectF, which stores a width and a height and works out right()
// and bottom() by adding, so those edges can differ in the last bits from a stored rectangle's;
// hence a tolerance instead of plain equality.
bool SameArea(const orvane::FrameRect& a, const QRectF& b)
{
    return std::abs(a.left - b.left()) < 1e-9 && std::abs(a.top - b.top()) < 1e-9
        && std::abs(a.right - b.right()) < 1e-9 && std::abs(a.bottom - b.bottom()) < 1e-9;
}

class RegionWindowTest : public QObject {
    Q_OBJECT

private slots:
    void TheRangeListsTheWholeTheRegionsAndThePrefectures();
    void TheTitleFollowsTheRangeUntilItIsTyped();
    void TheZoomViewSavesThePageOfThePartInSight();
};

void RegionWindowTest::TheRangeListsTheWholeTheRegionsAndThePrefectures()
{
    PageDialog dialog;
    // 55 entries, 0 to 54: the whole, the regions at 1 to 8, the prefectures from 9 on. 北海道 is a
    // region and a prefecture at once and stands among the regions, which leaves 46 of the 47
    // prefectures and puts 青森県 first at 9.
    QCOMPARE(dialog.RangeBox->count(), 1 + 8 + 46);
    QCOMPARE(dialog.RangeBox->itemText(0), QString::fromUtf8("全体"));
    QCOMPARE(dialog.RangeBox->itemText(1), QString::fromUtf8("北海道"));
    QCOMPARE(dialog.RangeBox->itemText(8), QString::fromUtf8("九州・沖縄"));
    QCOMPARE(dialog.RangeBox->itemText(9), QString::fromUtf8("青森県"));
    QCOMPARE(dialog.RangeBox->itemText(54), QString::fromUtf8("沖縄県"));
    // The whole map is told as no region, not as a rectangle that covers everything.
    QVERIFY(!dialog.Options().region);
    dialog.RangeBox->setCurrentIndex(dialog.RangeBox->findText(QString::fromUtf8("長野県")));
    QVERIFY(dialog.Options().region);
    QVERIFY(*dialog.Options().region == orvane::RegionNamed("長野県").area);
    // The zoom view's area is offered only while there is one.
    QCOMPARE(dialog.RangeBox->findText(QString::fromUtf8("拡大表示の範囲")), -1);
    const orvane::FrameRect area { 500, 400, 560, 460 };
    dialog.SetZoomArea(area);
    // The area takes index 1, where 北海道 stood before, so the fixed indexes above hold only while
    // there is no zoom area.
    QCOMPARE(dialog.RangeBox->itemText(1), QString::fromUtf8("拡大表示の範囲"));
    dialog.ChooseZoomArea();
    QVERIFY(*dialog.Options().region == area);
    // The area goes while it is the chosen range; its entry must go with it.
    dialog.SetZoomArea(std::nullopt);
    QCOMPARE(dialog.RangeBox->findText(QString::fromUtf8("拡大表示の範囲")), -1);
}

void RegionWindowTest::TheTitleFollowsTheRangeUntilItIsTyped()
{
    PageDialog dialog;
    QCOMPARE(dialog.TitleEdit->text(), QString::fromUtf8("日本の地形"));
    dialog.RangeBox->setCurrentIndex(dialog.RangeBox->findText(QString::fromUtf8("関東")));
    QCOMPARE(dialog.TitleEdit->text(), QString::fromUtf8("関東の地形"));
    // Back at 全体 the title is the 日本 one again, not one built from the entry's own name.
    dialog.RangeBox->setCurrentIndex(0);
    QCOMPARE(dialog.TitleEdit->text(), QString::fromUtf8("日本の地形"));
    // QLineEdit emits textChanged for setText but not textEdited, so the dialog has to notice a
    // title of the user's own without relying on textEdited.
    dialog.TitleEdit->setText(QString::fromUtf8("私たちの町"));
    dialog.RangeBox->setCurrentIndex(dialog.RangeBox->findText(QString::fromUtf8("長野県")));
    QCOMPARE(dialog.TitleEdit->text(), QString::fromUtf8("私たちの町"));
}

void RegionWindowTest::TheZoomViewSavesThePageOfThePartInSight()
{
    const auto window = OpenWindow(SampleMapData());
    TOrvaneMainForm& form = *window->form;
    form.ZoomAction->trigger();
    MapView* view = form.Commands().ZoomView;
    QVERIFY(view && QTest::qWaitForWindowExposed(view, kPatienceMs));
    view->resize(800, 600);
    // The area in sight depends on the canvas's size, so the resize has to reach the canvas before
    // anything is measured.
    QVERIFY(QTest::qWaitFor([&] { return view->Canvas->height() > 400; }, kPatienceMs));
    // Twelve steps of a quarter octave: 2^(12/4) = 8 times the scale, well past what the
    // quarter-width check below needs.
    for (int i = 0; i < 12; ++i)
        view->Canvas->ZoomBy(std::pow(2.0, 0.25));
    const QRectF sight = view->Canvas->AreaInSight();
    QVERIFY(sight.width() < orvane::kGridWidth / 4.0);
    // The command is in the view's menu and on its canvas.
    QVERIFY(view->Canvas->actions().contains(view->SaveRangeAction));
    bool inMenu = false;
    // A menu bar action may have no menu, so menu() is tested before its actions are searched.
    for (QAction* menu : view->findChild<QMenuBar*>()->actions())
        inMenu = inMenu || (menu->menu() && menu->menu()->actions().contains(view->SaveRangeAction));
    QVERIFY(inMenu);
    QCOMPARE(view->SaveRangeAction->text(), QString::fromUtf8("この範囲を印刷用に保存..."));

    // The command asks for the file name while trigger() runs, so the scripted answer is queued
    // beforehand.
    window->dialogs->files = { window->folder.filePath(QStringLiteral("range.png")) };
    window->dialogs->nameFilters = { QStringLiteral("PNG (*.png)") };
    std::optional<orvane::PageOptions> asked;
    // Set up before the trigger, as the dialog is answered while the command runs. The options are
    // copied first, so the region can be checked afterwards, and a range other than the zoom
    // view's is not accepted.
    const WhenShown<PageDialog> accept([&](PageDialog& dialog) {
        asked = dialog.Options();
        if (dialog.RangeBox->currentText() != QString::fromUtf8("拡大表示の範囲"))
            return false;
        // 72 dpi gives the page size checked at the end: 210 mm / 25.4 * 72 = 595.3 and 297 mm /
        // 25.4 * 72 = 841.9, rounded to 595 x 842.
        dialog.DpiBox->setValue(72);
        QTest::mouseClick(dialog.Buttons->button(QDialogButtonBox::Save), Qt::LeftButton);
        return true;
    });
    view->SaveRangeAction->trigger();
    QVERIFY(accept.Answered());
    QVERIFY(asked && asked->region);
    QVERIFY(SameArea(*asked->region, sight));
    const QString saved = window->folder.filePath(QStringLiteral("range.png"));
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(saved); }, kPatienceMs));
    const QImage page(saved);
    QCOMPARE(page.size(), QSize(595, 842)); // A4 at 72 dpi
}

} // namespace

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// unnamed namespace is closed.
QTEST_MAIN(RegionWindowTest)
#include "window_region_test.moc"
