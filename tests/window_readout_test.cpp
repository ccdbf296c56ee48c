// The band's readout: with the pointer on the map, the band tells the full-size cell under it,
// where it is, its height and whether it is land or sea, as orvane-render --query tells it, in the
// place GDAL finds on the saved map; it gives the status text back when the pointer leaves.
#include "main_form.h"
#include "paint_box.h"
#include "window_place_support.h"
#include "window_test_support.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// A window on `grid` (none: no grid at all), shown, its map drawn.
std::unique_ptr<TestWindow> OpenMapWindow(const QString& grid)
{
    auto window = OpenWindow({}, {}, grid);
    TOrvaneMainForm& form = *window->form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, kPatienceMs))
        return nullptr;
    form.Button3->click();
    return window;
}

// The band's readout once the pointer is on `at` of the shown map, or empty when it shows none.
QString ReadoutAt(TOrvaneMainForm& form, QPoint at)
{
    QTest::mouseMove(form.PaintBox1, at);
    return form.ReadoutLabel->isVisible() ? form.ReadoutLabel->text() : QString();
}

// The same at a point between pixels, as the pointer reports on a screen of two device pixels a
// pixel, where each full-size cell of the map has a device pixel of its own.
QString ReadoutAtPoint(TOrvaneMainForm& form, QPointF at)
{
    PaintBox* box = form.PaintBox1;
    QMouseEvent move(QEvent::MouseMove, at, box->mapTo(box->window(), at), box->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    return form.ReadoutLabel->isVisible() ? form.ReadoutLabel->text() : QString();
}

// The shown pixel holding a full-size cell, and the point at the cell's centre.
QPoint ShownPixelOf(orvane::projection::Cell cell) { return { cell.x / 2, cell.y / 2 }; }
QPointF ShownPointOf(orvane::projection::Cell cell) { return { (cell.x + 0.5) / 2, (cell.y + 0.5) / 2 }; }

} // namespace

class ReadoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void bandReadsTheCellUnderThePointer();
    void leavingGivesTheStatusTextBack();
    void withoutAGridTheBandGivesThePositionAlone();

private:
    QTemporaryDir m_folder;
    QString m_grid; // a grid whose cells tell where they are
};

void ReadoutTest::initTestCase()
{
    m_grid = m_folder.filePath(QStringLiteral("cells.dat"));
    QVERIFY(WriteCellsGrid(m_grid));
}

// For each place: the pointer on the shown pixel over it reads a cell within one of the pixel GDAL
// finds for the place on the full-size map, with the grid's height there, in the words --query
// gives for that cell; and the pointer on the centre of the cell --query names for the place reads
// exactly --query's words.
void ReadoutTest::bandReadsTheCellUnderThePointer()
{
    const QString full = m_folder.filePath(QStringLiteral("full.png"));
    QVERIFY(RenderOutput({ "-q", "--grid", m_grid, "--world-file", "--full-size", "-o", full }, m_folder.path()));
    QVERIFY(QFile::exists(full));
    const auto window = OpenMapWindow(m_grid);
    QVERIFY(window);
    TOrvaneMainForm& form = *window->form;
    for (const GeoPlace& place : kPlaces) {
        const QString name = QString::fromUtf8(place.name);
        const auto asked = Query(m_grid, place.lon, place.lat, m_folder.path());
        QVERIFY2(asked, qPrintable(name));

        const QString text = ReadoutAt(form, ShownPixelOf(asked->cell));
        const auto position = PositionOf(text);
        QVERIFY2(position, qPrintable(name + u'\n' + text));
        QVERIFY2(text.endsWith(QString::fromUtf8(place.placeClass)), qPrintable(name + u'\n' + text));
        // The band's own position names its cell to --query; the words are the same.
        const auto named = Query(m_grid, position->x(), position->y(), m_folder.path());
        QVERIFY2(named, qPrintable(name));
        QCOMPARE(text, named->readout);
        QCOMPARE(HeightOf(text), std::optional(CellsGridHeight(named->cell.x, named->cell.y)));

        if (HaveGdalLocationInfo()) {
            const auto pixels = GdalPixelsOf(full, { QPointF(place.lon, place.lat), *position });
            QVERIFY2(pixels[0] && pixels[1], qPrintable(name));
            QVERIFY2(std::abs(pixels[1]->x - pixels[0]->x) <= 1 && std::abs(pixels[1]->y - pixels[0]->y) <= 1,
                     qPrintable(QStringLiteral("%1: the band reads pixel %2,%3, GDAL puts the place in %4,%5")
                                    .arg(name)
                                    .arg(pixels[1]->x)
                                    .arg(pixels[1]->y)
                                    .arg(pixels[0]->x)
                                    .arg(pixels[0]->y)));
            // GDAL finds the band's position in the cell whose height the band gives.
            QCOMPARE(HeightOf(text), std::optional(CellsGridHeight(pixels[1]->x, pixels[1]->y)));
        }

        QCOMPARE(ReadoutAtPoint(form, ShownPointOf(asked->cell)), asked->readout);
    }
}

// Until there is a map the band says nothing of the pointer. The readout lies over the status text,
// which stays as it was and shows again once the pointer leaves the map; news of a save shows at
// once, even with the pointer on the map.
void ReadoutTest::leavingGivesTheStatusTextBack()
{
    const auto window = OpenWindow({}, {}, m_grid);
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    // The window takes a move to where the pointer already is as no move at all.
    const QPoint onMap[] = { { 240, 240 }, { 241, 240 }, { 242, 240 }, { 243, 240 } };
    const QPoint offMap = form.Panel2->mapTo(&form, QPoint(form.GroupBox1->x(), 10));
    QCOMPARE(ReadoutAt(form, onMap[0]), QString());

    form.Button3->click();
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    const QString saved = form.StatusLabel->text();
    QVERIFY2(saved.startsWith(QStringLiteral("保存しました: ")), qPrintable(saved));
    QVERIFY(!ReadoutAt(form, onMap[1]).isEmpty());
    QVERIFY(form.ReadoutLabel->geometry() == form.StatusLabel->rect());
    QCOMPARE(form.StatusLabel->text(), saved);

    QTest::mouseMove(&form, offMap);
    QTRY_VERIFY_WITH_TIMEOUT(!form.ReadoutLabel->isVisible(), kPatienceMs);
    QVERIFY(form.StatusLabel->isVisible());
    QCOMPARE(form.StatusLabel->text(), saved);

    QVERIFY(!ReadoutAt(form, onMap[2]).isEmpty());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!form.ReadoutLabel->isVisible());
    QVERIFY(!ReadoutAt(form, onMap[3]).isEmpty());
}

// Without a grid there is no height to give, and no word of land or sea either: the position alone,
// as --query gives it for the same cell with a grid.
void ReadoutTest::withoutAGridTheBandGivesThePositionAlone()
{
    const auto window = OpenMapWindow(QString());
    QVERIFY(window);
    TOrvaneMainForm& form = *window->form;
    QVERIFY(form.Map().MapDataFile.empty());
    for (const GeoPlace& place : kPlaces) {
        const auto asked = Query(m_grid, place.lon, place.lat, m_folder.path());
        QVERIFY(asked);
        const QString position = asked->readout.section(QStringLiteral("  "), 0, 0);
        QCOMPARE(ReadoutAtPoint(form, ShownPointOf(asked->cell)), position);
        QVERIFY(PositionOf(position));
    }
}

QTEST_MAIN(ReadoutTest)
#include "window_readout_test.moc"
