// 拡大表示: the map in a window of its own, fitted when it opens, zoomed about the pointer by the
// wheel and the keys from the fit up to 8 pixels a cell, dragged about, fitted again by Home, the
// place under the pointer in its status bar; it follows 地図作成, and from a finer grid it shows
// the map at that grid's print size; names over the map, placed anew for each zoom, hidden by N.
#include "bitmap_image.h"
#include "colour_box.h"
#include "main_form.h"
#include "map_view.h"
#include "window_place_support.h"
#include "window_test_support.h"

#include "map/scaled_map.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineF>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

namespace {

using orvane::projection::Cell;

const double kStep = std::pow(2.0, 0.25); // a notch of the wheel, or a key
const QSize kViewSize(800, 600);

// Opens 拡大表示 from the band's menu, at kViewSize.
MapView* OpenView(TOrvaneMainForm& form)
{
    form.ZoomAction->trigger();
    MapView* view = form.Commands().ZoomView;
    if (!view || !QTest::qWaitForWindowExposed(view, kPatienceMs))
        return nullptr;
    view->resize(kViewSize);
    return QTest::qWaitFor([&] { return view->Canvas->height() > kViewSize.height() - 100; }, kPatienceMs) ? view
                                                                                                           : nullptr;
}

void Wheel(MapCanvas& canvas, QPoint at, int notches)
{
    QWheelEvent wheel(at, canvas.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&canvas, &wheel);
}

// Where a longitude and latitude is in the view now.
QPoint ViewPointOf(const MapCanvas& canvas, double lon, double lat)
{
    const orvane::projection::CellPoint cell = orvane::projection::CellPointOf(lon, lat);
    return canvas.Zoom().ViewPointOf(QPointF(cell.x, cell.y)).toPoint();
}

QPoint ViewPointOf(const MapCanvas& canvas, Cell cell)
{
    return canvas.Zoom().ViewPointOf(QPointF(cell.x + 0.5, cell.y + 0.5)).toPoint();
}

// What is wrong with how a square of the view around `centre` is painted, against the image's
// pixels the view has under each of its pixels' centres; empty when nothing is. Pixels within a
// quarter pixel of an image pixel's edge, which rounding may give either, are not compared. The
// square must show several colours, or a misplaced image would pass. The names over the map are
// left out of it: they have tests of their own.
QString MispaintedAround(MapCanvas& canvas, QPoint centre, const QImage& image, int perCell, QPointF origin = {})
{
    const QRect area(centre - QPoint(40, 40), QSize(80, 80));
    const bool named = canvas.LabelsShown();
    canvas.SetLabelsShown(false);
    const QImage painted = canvas.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    canvas.SetLabelsShown(named);
    const double viewPixelsAPixel = canvas.Zoom().Scale() / perCell;
    const auto nearEdge = [&](double at) {
        return std::min(at - std::floor(at), std::ceil(at) - at) * viewPixelsAPixel < 0.25;
    };
    int compared = 0;
    int wrong = 0;
    QSet<QRgb> colours;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPointF under =
                (canvas.Zoom().MapPointAt(area.topLeft() + QPointF(x + 0.5, y + 0.5)) - origin) * perCell;
            colours.insert(painted.pixel(x, y));
            if (nearEdge(under.x()) || nearEdge(under.y()))
                continue;
            ++compared;
            wrong += painted.pixel(x, y)
                != image.pixel(static_cast<int>(std::floor(under.x())), static_cast<int>(std::floor(under.y())));
        }
    if (wrong == 0 && compared > area.width() * area.height() / 2 && colours.size() > 1)
        return {};
    return QStringLiteral("%1 of %2 pixels wrong, %3 colours").arg(wrong).arg(compared).arg(colours.size());
}

// The same where the image is scaled smoothly: each painted pixel within the colours of the 2 x 2
// pixels of `image` around the point it shows, the names again left out.
QString MisplacedAround(MapCanvas& canvas, QPoint centre, const QImage& image, int perCell, QPointF origin)
{
    const QRect area(centre - QPoint(40, 40), QSize(80, 80));
    const bool named = canvas.LabelsShown();
    canvas.SetLabelsShown(false);
    const QImage painted = canvas.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    canvas.SetLabelsShown(named);
    int wrong = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x) {
            const QPointF under =
                (canvas.Zoom().MapPointAt(area.topLeft() + QPointF(x + 0.5, y + 0.5)) - origin) * perCell;
            const int left = static_cast<int>(std::floor(under.x() - 0.5)),
                      top = static_cast<int>(std::floor(under.y() - 0.5));
            const QRgb shown = painted.pixel(x, y);
            for (const int shift : { 0, 8, 16 }) {
                int low = 255, high = 0;
                for (const QPoint corner : { QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1) }) {
                    const QPoint at(std::clamp(left + corner.x(), 0, image.width() - 1),
                                    std::clamp(top + corner.y(), 0, image.height() - 1));
                    const int value = static_cast<int>(image.pixel(at) >> shift & 0xFF);
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
                const int value = static_cast<int>(shown >> shift & 0xFF);
                if (value < low - 1 || value > high + 1) {
                    ++wrong;
                    break;
                }
            }
        }
    return wrong == 0 ? QString()
                      : QStringLiteral("%1 of %2 pixels out of place").arg(wrong).arg(area.width() * area.height());
}

QString MispaintedAround(MapCanvas& canvas, QPoint centre)
{
    return MispaintedAround(canvas, centre, canvas.Picture().Image(), canvas.Picture().PixelsPerCell());
}

bool Near(QPointF a, QPointF b) { return QLineF(a, b).length() <= 1.0; }

QString Text(QPointF point) { return QStringLiteral("(%1, %2)").arg(point.x()).arg(point.y()); }

enum class Zoom { kWheel, kPlusKey, kMinusKey };

} // namespace

Q_DECLARE_METATYPE(Zoom)

class ZoomTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void opensFittedOnTheMapOfTheWindow();
    void zoomKeepsThePointUnderThePointer_data();
    void zoomKeepsThePointUnderThePointer();
    void dragMovesTheMapWithThePointer();
    void zoomGoesFromTheFitToEightPixelsACell();
    void statusBarReadsTheCellUnderThePointer();
    void followsTheNextMap();
    void showsTheMapAtTheFinerGridsPrintSize();
    void holdsTheFinestMapInBoundedMemoryAndDrawsThePartInSight();
    void namesArePlacedAnewForEachZoomAndHiddenByN();
    void namesArePaintedOnlyInTheirBoxes();

private:
    QTemporaryDir m_folder;
    QString m_grid; // a grid whose cells tell where they are
};

void ZoomTest::initTestCase()
{
    m_grid = m_folder.filePath(QStringLiteral("cells.dat"));
    QVERIFY(WriteCellsGrid(m_grid));
}

// Ctrl+L with no map yet draws it as 地図作成 would, then shows it whole, as large as the view
// takes and centred; Home fits it so again after zooming and dragging.
void ZoomTest::opensFittedOnTheMapOfTheWindow()
{
    const auto window = OpenWindow({}, {}, m_grid);
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form, kPatienceMs));
    QVERIFY(!form.Map().Repaint_OK);
    QTest::keyClick(form.ComboBox1, Qt::Key_L, Qt::ControlModifier);
    QVERIFY(form.Map().Repaint_OK);
    MapView* view = form.Commands().ZoomView;
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view, kPatienceMs));
    QVERIFY(view->isWindow());
    QVERIFY(view->windowTitle().startsWith(QStringLiteral("拡大表示")));
    MapCanvas& canvas = *view->Canvas;
    QCOMPARE(canvas.Picture().Image(), ToQImage(form.Map().WorkBitmap));
    QCOMPARE(canvas.Picture().PixelsPerCell(), 1);
    QCOMPARE(view->DetailLabel->text(), QStringLiteral("原寸 960 × 970"));

    for (const QSize size : { QSize(900, 500), QSize(500, 900) }) {
        view->resize(size);
        QTRY_VERIFY_WITH_TIMEOUT(canvas.width() == size.width(), kPatienceMs);
        const QRectF map = canvas.Zoom().MapRect();
        const QRectF room = canvas.rect();
        const QString placed =
            Text(map.topLeft()) + Text(map.bottomRight()) + QStringLiteral(" in ") + Text(room.bottomRight());
        QVERIFY2(room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(map), qPrintable(placed));
        QVERIFY2(Near(map.center(), room.center()), qPrintable(placed));
        QVERIFY2(std::max(map.width() - room.width(), map.height() - room.height()) > -1,
                 qPrintable(placed)); // it fills one way
        QCOMPARE(view->ZoomLabel->text(), QStringLiteral("%1%").arg(std::lround(canvas.Zoom().Scale() * 100)));
        // The fit is drawn: the map's middle shows the image's colours there.
        QVERIFY(canvas.grab().toImage().pixel(room.center().toPoint()) != canvas.palette().color(QPalette::Mid).rgb());

        const QRectF fitted = canvas.Zoom().MapRect();
        const QPoint at = room.center().toPoint() + QPoint(40, 30);
        QTest::mouseMove(&canvas, at);
        Wheel(canvas, at, 5);
        QTest::mousePress(&canvas, Qt::LeftButton, {}, at);
        QTest::mouseMove(&canvas, at + QPoint(-30, 20));
        QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at + QPoint(-30, 20));
        QVERIFY(canvas.Zoom().MapRect() != fitted);
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(canvas.Zoom().MapRect(), fitted);
    }
}

// The wheel zooms about the pointer and + and - about the pointer too; the map point under the
// pointer stays there to within a pixel, near the map's middle and near its edge alike.
void ZoomTest::zoomKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<Zoom>("zoom");
    QTest::addColumn<int>("notches");      // of the wheel; in for more than 0
    QTest::addColumn<int>("zoomedBefore"); // notches in first
    QTest::addColumn<QPointF>("place");    // longitude, latitude
    const QPointF kanto(139.7, 35.7);
    const QPointF korea(127.0, 40.0);
    QTest::newRow("wheel in, Kanto") << Zoom::kWheel << 1 << 0 << kanto;
    QTest::newRow("wheel in 3, Kanto, zoomed") << Zoom::kWheel << 3 << 4 << kanto;
    QTest::newRow("wheel in, Korea") << Zoom::kWheel << 1 << 0 << korea;
    QTest::newRow("wheel out, Kanto") << Zoom::kWheel << -1 << 8 << kanto;
    QTest::newRow("wheel out 2, Korea") << Zoom::kWheel << -2 << 8 << korea;
    QTest::newRow("+, Kanto") << Zoom::kPlusKey << 1 << 0 << kanto;
    QTest::newRow("+, Korea, zoomed") << Zoom::kPlusKey << 1 << 6 << korea;
    QTest::newRow("-, Kanto") << Zoom::kMinusKey << -1 << 8 << kanto;
}

void ZoomTest::zoomKeepsThePointUnderThePointer()
{
    QFETCH(Zoom, zoom);
    QFETCH(int, notches);
    QFETCH(int, zoomedBefore);
    QFETCH(QPointF, place);
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    QPoint at = ViewPointOf(canvas, place.x(), place.y());
    QTest::mouseMove(&canvas, at);
    if (zoomedBefore > 0) {
        Wheel(canvas, at, zoomedBefore);
        at = ViewPointOf(canvas, place.x(), place.y());
        QTest::mouseMove(&canvas, at);
    }
    QVERIFY(canvas.rect().contains(at));
    const QPointF under = canvas.Zoom().MapPointAt(at);
    const double scale = canvas.Zoom().Scale();

    switch (zoom) {
    case Zoom::kWheel: Wheel(canvas, at, notches); break;
    case Zoom::kPlusKey: QTest::keyClick(view, Qt::Key_Plus); break;
    case Zoom::kMinusKey: QTest::keyClick(view, Qt::Key_Minus); break;
    }
    QVERIFY(!canvas.Zoom().IsFitted());
    QVERIFY2(std::abs(canvas.Zoom().Scale() / scale - std::pow(kStep, notches)) < 1e-9,
             qPrintable(QString::number(canvas.Zoom().Scale() / scale)));
    const QPointF now = canvas.Zoom().ViewPointOf(under);
    QVERIFY2(Near(now, at), qPrintable(Text(now) + QStringLiteral(" for ") + Text(at)));
}

// A drag with the left button carries the map point under the pointer along with it.
void ZoomTest::dragMovesTheMapWithThePointer()
{
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    const QPoint from = ViewPointOf(canvas, 139.7, 35.7);
    QTest::mouseMove(&canvas, from);
    Wheel(canvas, from, 6);
    const QPointF grabbed = canvas.Zoom().MapPointAt(from);
    const QPoint to = from + QPoint(-150, 90);
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&canvas, from + (to - from) * step / 10);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
    QVERIFY2(Near(canvas.Zoom().ViewPointOf(grabbed), to), qPrintable(Text(canvas.Zoom().ViewPointOf(grabbed))));
    // Without a button the pointer only reads; the map stays.
    const QRectF placed = canvas.Zoom().MapRect();
    QTest::mouseMove(&canvas, from);
    QCOMPARE(canvas.Zoom().MapRect(), placed);
}

// + stops at 8 view pixels a full-size cell, where each cell is a block of its own colour; - stops
// at the fit, where the map is fitted again.
void ZoomTest::zoomGoesFromTheFitToEightPixelsACell()
{
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    const QRectF fitted = canvas.Zoom().MapRect();
    const double fit = canvas.Zoom().Scale();
    // The Pacific south of Shikoku, where the grid's depths change colour every few cells.
    const QPoint at = ViewPointOf(canvas, 142.0, 33.0);
    QTest::mouseMove(&canvas, at);
    int presses = 0;
    while (canvas.Zoom().Scale() < MapZoom::kMaxPixelsPerCell && presses < 100) {
        QTest::keyClick(view, Qt::Key_Plus);
        ++presses;
    }
    QCOMPARE(canvas.Zoom().Scale(), MapZoom::kMaxPixelsPerCell);
    QCOMPARE(presses, static_cast<int>(std::ceil(std::log(8 / fit) / std::log(kStep))));
    QCOMPARE(view->ZoomLabel->text(), QStringLiteral("800%"));
    const QRectF closest = canvas.Zoom().MapRect();
    QTest::keyClick(view, Qt::Key_Plus);
    Wheel(canvas, at, 2);
    QCOMPARE(canvas.Zoom().MapRect(), closest);
    const QString mispainted = MispaintedAround(canvas, at);
    QVERIFY2(mispainted.isEmpty(), qPrintable(mispainted));

    for (int press = 0; press < presses; ++press)
        QTest::keyClick(view, Qt::Key_Minus);
    QVERIFY(canvas.Zoom().IsFitted());
    QCOMPARE(canvas.Zoom().MapRect(), fitted);
    QTest::keyClick(view, Qt::Key_Minus);
    QCOMPARE(canvas.Zoom().MapRect(), fitted);
}

// The status bar reads the full-size cell under the pointer in the band's words, which --query
// gives for the place; off the map and off the view it reads nothing.
void ZoomTest::statusBarReadsTheCellUnderThePointer()
{
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    for (const GeoPlace& place : kPlaces) {
        const auto asked = Query(m_grid, place.lon, place.lat, m_folder.path());
        QVERIFY(asked);
        QTest::keyClick(view, Qt::Key_Home);
        QPoint at = ViewPointOf(canvas, asked->cell);
        QTest::mouseMove(&canvas, at);
        Wheel(canvas, at, 20);
        at = ViewPointOf(canvas, asked->cell);
        QTest::mouseMove(&canvas, at);
        QCOMPARE(view->ReadoutLabel->text(), asked->readout);
    }
    QTest::keyClick(view, Qt::Key_Home);
    const QRectF map = canvas.Zoom().MapRect();
    QVERIFY(map.left() > 2); // kViewSize is wider than the map
    QTest::mouseMove(&canvas, QPoint(1, canvas.height() / 2));
    QCOMPARE(view->ReadoutLabel->text(), QString());
    QTest::mouseMove(&canvas, map.center().toPoint());
    QVERIFY(!view->ReadoutLabel->text().isEmpty());
    QTest::mouseMove(view->StatusBar, QPoint(5, 5));
    QTRY_COMPARE_WITH_TIMEOUT(view->ReadoutLabel->text(), QString(), kPatienceMs);
}

// Each 地図作成 shows its map in the open view, which keeps its zoom and position; a view closed
// meanwhile shows the latest map when it opens again.
void ZoomTest::followsTheNextMap()
{
    const auto window = OpenWindow({}, {}, m_grid);
    TOrvaneMainForm& form = *window->form;
    MapView* view = OpenView(form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    // Hokkaido, where the grid's heights change colour every few cells once the land is by height.
    const QPoint at = ViewPointOf(canvas, 142.5, 43.5);
    QTest::mouseMove(&canvas, at);
    Wheel(canvas, at, 12);
    const QRectF placed = canvas.Zoom().MapRect();
    const QImage first = canvas.Picture().Image();

    form.RadioButton2->setChecked(true);
    form.Button3->click();
    const QImage second = ToQImage(form.Map().WorkBitmap);
    QVERIFY(second != first);
    QCOMPARE(canvas.Picture().Image(), second);
    QCOMPARE(canvas.Zoom().MapRect(), placed);
    const QString mispainted = MispaintedAround(canvas, at);
    QVERIFY2(mispainted.isEmpty(), qPrintable(mispainted));

    view->close();
    QVERIFY(canvas.Picture().IsNull());
    form.CheckBox1->setChecked(true);
    form.Button3->click();
    QVERIFY(canvas.Picture().IsNull());
    form.ZoomAction->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(view, kPatienceMs));
    QCOMPARE(form.Commands().ZoomView, view);
    QCOMPARE(canvas.Picture().Image(), ToQImage(form.Map().WorkBitmap));
    QVERIFY(canvas.Picture().Image() != second);
    QCOMPARE(canvas.Zoom().MapRect(), placed);
}

// From a grid of 2 x 2 cells a map cell, the view shows the full-size map at once, then the map
// Save As draws at ×2 once it is drawn, each of its pixels half a cell; a new map while it is drawn
// starts it again from the new settings, and the window closes while it draws.
void ZoomTest::showsTheMapAtTheFinerGridsPrintSize()
{
    const QString fine = m_folder.filePath(QStringLiteral("fine.dat"));
    QVERIFY(WriteCellsGrid(fine, 2));
    auto window = OpenWindow({}, {}, fine);
    TOrvaneMainForm& form = *window->form;
    form.RadioButton2->setChecked(true);
    form.CheckBox1->setChecked(true);
    form.ShadeCheckBox->setChecked(true);
    orvane::MapSettings settings { .landSingleColour = false,
                                   .seaSingleColour = false,
                                   .borders = true,
                                   .borderColour = form.ColorBox4->Selected(),
                                   .landPalette = 0,
                                   .seaPalette = 0,
                                   .shading = { .enabled = true } };
    const auto printMap = [&] {
        return ToQImage(orvane::DrawScaledMap(form.Map(), settings, 2,
                                              { .lineWidth = orvane::DefaultBorderWidth(2), .hillshade = true }));
    };

    form.ZoomAction->trigger();
    MapView* view = form.Commands().ZoomView;
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    QCOMPARE(canvas.Picture().Image(), ToQImage(form.Map().WorkBitmap));
    QVERIFY(view->IsDrawing());
    QCOMPARE(view->DetailLabel->text(), QStringLiteral("印刷用 ×2 を描いています..."));
    QVERIFY(QTest::qWaitForWindowExposed(view, kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsDrawing(), kPatienceMs);
    QCOMPARE(canvas.Picture().PixelsPerCell(), 2);
    QCOMPARE(canvas.Picture().Image().size(), QSize(1920, 1940));
    QCOMPARE(canvas.Picture().Image(), printMap());
    QCOMPARE(view->DetailLabel->text(), QStringLiteral("印刷用 ×2 1920 × 1940"));
    QVERIFY(window->dialogs->errors.empty());

    // At 8 view pixels a cell, each pixel of the map takes 4 x 4 of the view, where it belongs; the
    // readout is of the full-size cell holding it.
    QPoint at = ViewPointOf(canvas, 140.5, 39.5); // Tohoku, in cell 651, 312
    QTest::mouseMove(&canvas, at);
    Wheel(canvas, at, 20);
    const QString mispainted = MispaintedAround(canvas, at);
    QVERIFY2(mispainted.isEmpty(), qPrintable(mispainted));
    for (const QPointF quarter : { QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75) }) {
        at = canvas.Zoom().ViewPointOf(QPointF(651, 312) + quarter).toPoint();
        QTest::mouseMove(&canvas, at);
        QCOMPARE(HeightOf(view->ReadoutLabel->text()), std::optional(CellsGridHeight(651, 312)));
    }

    form.CheckBox1->setChecked(false);
    form.Button3->click();
    QVERIFY(view->IsDrawing());
    QCOMPARE(canvas.Picture().PixelsPerCell(), 1);
    settings.borders = false;
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsDrawing(), kPatienceMs);
    QCOMPARE(canvas.Picture().Image(), printMap());

    form.Button3->click();
    QVERIFY(view->IsDrawing());
    window.reset();
}

// From a grid of 6 x 6 cells a map cell, the view holds the map at 4 pixels a cell (60 MB, with its
// copies 80), not at 6 (134 MB, with its copies 179), and from 8 the same (238 and 317 MB): zoomed
// in past 4, the part in sight is drawn at the grid's own detail, the pixels Save As saves at ×6.
void ZoomTest::holdsTheFinestMapInBoundedMemoryAndDrawsThePartInSight()
{
    constexpr int kScale = 6;
    const QString fine = m_folder.filePath(QStringLiteral("fine6.dat"));
    QVERIFY(WriteCellsGrid(fine, kScale));
    auto window = OpenWindow({}, {}, fine);
    TOrvaneMainForm& form = *window->form;
    form.RadioButton2->setChecked(true);
    form.CheckBox1->setChecked(true);
    form.ShadeCheckBox->setChecked(true);
    const orvane::MapSettings settings { .landSingleColour = false,
                                         .seaSingleColour = false,
                                         .borders = true,
                                         .borderColour = form.ColorBox4->Selected(),
                                         .landPalette = 0,
                                         .seaPalette = 0,
                                         .shading = { .enabled = true } };
    form.ZoomAction->trigger();
    MapView* view = form.Commands().ZoomView;
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    QVERIFY(QTest::qWaitForWindowExposed(view, kPatienceMs));
    QTRY_VERIFY_WITH_TIMEOUT(!view->IsDrawing(), kPatienceMs);
    QCOMPARE(canvas.Picture().PixelsPerCell(), MapView::kHeldPixelsPerCell);
    QCOMPARE(canvas.Picture().Image().size(), QSize(3840, 3880));
    QVERIFY2(canvas.Picture().Bytes() < 81'000'000, qPrintable(QString::number(canvas.Picture().Bytes())));
    QCOMPARE(view->DetailLabel->text(), QStringLiteral("印刷用 ×6 5760 × 5820"));
    QVERIFY(canvas.DetailImage().isNull()); // not zoomed in yet

    const QPoint at = ViewPointOf(canvas, 138.7, 35.4); // Fuji
    QTest::mouseMove(&canvas, at);
    Wheel(canvas, at, 20);
    QTRY_VERIFY_WITH_TIMEOUT(!canvas.DetailImage().isNull() && !canvas.IsDrawingDetail(), kPatienceMs);
    const QRectF cells = canvas.DetailCells();
    const QImage& detail = canvas.DetailImage();
    QCOMPARE(detail.size(), (cells.size() * kScale).toSize());
    QVERIFY(detail.sizeInBytes() < 40'000'000);
    QVERIFY(cells.contains(canvas.Zoom().MapPointAt(QPointF(canvas.rect().center()))));

    // The map at ×6, drawn a row at a time as Save As writes it, against the part drawn in sight.
    const int left = static_cast<int>(cells.left()) * kScale, top = static_cast<int>(cells.top()) * kScale;
    int differing = 0, compared = 0;
    (void)orvane::DrawScaledMapRows(
        form.Map(), settings, kScale, { .lineWidth = orvane::DefaultBorderWidth(kScale), .hillshade = true },
        [&](int y, std::span<const std::uint32_t> row) {
            if (y < top || y >= top + detail.height())
                return;
            const auto* shown = reinterpret_cast<const QRgb*>(detail.constScanLine(y - top));
            for (int x = 0; x < detail.width(); ++x, ++compared)
                differing += (shown[x] & 0xFFFFFF) != (row[std::size_t(left + x)] & 0xFFFFFF);
        });
    QCOMPARE(compared, detail.width() * detail.height());
    QCOMPARE(differing, 0);
    // In sight, each of its pixels where it belongs.
    const QString mispainted = MisplacedAround(canvas, at, detail, kScale, cells.topLeft());
    QVERIFY2(mispainted.isEmpty(), qPrintable(mispainted));
    QVERIFY(window->dialogs->errors.empty());
    window.reset();
}

// The names over the map are placed for the zoom: at the fit a few, more the closer one zooms, the
// same while a drag moves them; N and the check box hide and show them.
void ZoomTest::namesArePlacedAnewForEachZoomAndHiddenByN()
{
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    QVERIFY(view->LabelsCheckBox->isChecked());
    QVERIFY(canvas.LabelsShown());
    (void)canvas.grab();
    QVERIFY(canvas.Labels().Layout());
    QCOMPARE(canvas.Labels().PlacedScale(), canvas.Zoom().Scale());
    const std::size_t atTheFit = canvas.Labels().Layout()->labels.size();
    QVERIFY(atTheFit > 10);

    const QPoint at = ViewPointOf(canvas, 139.7, 35.7);
    QTest::mouseMove(&canvas, at);
    Wheel(canvas, at, 8);
    (void)canvas.grab();
    QCOMPARE(canvas.Labels().PlacedScale(), canvas.Zoom().Scale());
    const std::size_t closer = canvas.Labels().Layout()->labels.size();
    QVERIFY2(closer > atTheFit, qPrintable(QStringLiteral("%1, then %2").arg(atTheFit).arg(closer)));

    const orvane::LabelBox first = canvas.Labels().Layout()->labels.front().box;
    QTest::mousePress(&canvas, Qt::LeftButton, {}, at);
    QTest::mouseMove(&canvas, at + QPoint(-60, 40));
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, at + QPoint(-60, 40));
    (void)canvas.grab();
    QCOMPARE(canvas.Labels().Layout()->labels.size(), closer);
    QCOMPARE(canvas.Labels().Layout()->labels.front().box.centre.x, first.centre.x);

    const QImage named = canvas.grab().toImage();
    QTest::keyClick(view, Qt::Key_N);
    QVERIFY(!view->LabelsCheckBox->isChecked());
    QVERIFY(!canvas.LabelsShown());
    QVERIFY(canvas.grab().toImage() != named);
    view->LabelsCheckBox->click();
    QVERIFY(canvas.LabelsShown());
    QCOMPARE(canvas.grab().toImage(), named);
}

// What the names paint over the map lies within the boxes the layout gave them, which do not
// overlap: the view with names differs from the view without only there.
void ZoomTest::namesArePaintedOnlyInTheirBoxes()
{
    const auto window = OpenWindow({}, {}, m_grid);
    MapView* view = OpenView(*window->form);
    QVERIFY(view);
    MapCanvas& canvas = *view->Canvas;
    for (const int notches : { 0, 6 }) {
        const QPoint at = ViewPointOf(canvas, 136.0, 35.0);
        QTest::mouseMove(&canvas, at);
        Wheel(canvas, at, notches);
        const QImage named = canvas.grab().toImage();
        canvas.SetLabelsShown(false);
        const QImage bare = canvas.grab().toImage();
        canvas.SetLabelsShown(true);
        const orvane::LabelLayout& labels = *canvas.Labels().Layout();
        std::vector<orvane::LabelBox> boxes;
        for (const orvane::PlacedLabel& label : labels.labels) {
            boxes.push_back(label.box);
            if (label.symbolBox)
                boxes.push_back(*label.symbolBox);
        }
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                QVERIFY(!orvane::Overlap(boxes[i], boxes[j]));
        const QPointF corner = canvas.Zoom().MapRect().topLeft();
        int changed = 0, strays = 0;
        for (int y = 0; y < named.height(); ++y)
            for (int x = 0; x < named.width(); ++x) {
                if (named.pixel(x, y) == bare.pixel(x, y))
                    continue;
                ++changed;
                const orvane::LabelPoint centre { x + 0.5 - corner.x(), y + 0.5 - corner.y() };
                // The view draws each name from an image of it made once and set on whole pixels,
                // so up to half a pixel from where the layout puts it, and antialiasing a pixel
                // past that.
                strays += std::ranges::none_of(
                    boxes, [&](const orvane::LabelBox& box) { return box.Grown(1.5).Contains(centre); });
            }
        QVERIFY(changed > 500);
        QCOMPARE(strays, 0);
    }
}

QTEST_MAIN(ZoomTest)
#include "window_zoom_test.moc"
