// Palette files dragged from a file manager onto the window: the drag shows as a copy for local
// files only, and a drop imports the file into the group it lands on (the land group anywhere
// but on the sea group) exactly as that group's 色画像選択 would import it, message boxes included.
#include "colour_box.h"
#include "main_form.h"
#include "paint_box.h"
#include "window_test_support.h"

#include "map/palette.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QWindow>
#include <QtTest>

#include <map>

namespace {

// What file managers offer: a copy by default, a move with Shift, a link with Alt.
constexpr Qt::DropActions kFileManagerActions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
const QString kOneFileOnly = QStringLiteral("パレットのファイルは一つずつドロップしてください。");

struct DragOutcome {
    bool shownAsPossible; // the window took the drag over the point
    bool dropped;         // and the drop there
    Qt::DropAction action;
};

// Drags `data` over the window to `at`, in its coordinates, and drops it there, through the window
// as the window system hands a drag to it: Qt finds the control under the point and brings the
// events to the control that takes drops. The drop follows even a refused drag, as a careless
// window system might send it.
DragOutcome DragAndDrop(TOrvaneMainForm& form, QPoint at, const QMimeData& data,
                        Qt::DropActions actions = kFileManagerActions, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWindow* window = form.windowHandle();
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(window, &move);
    QDropEvent drop(QPointF(at), actions, &data, Qt::NoButton, modifiers);
    QApplication::sendEvent(window, &drop);
    return { enter.isAccepted() && move.isAccepted(), drop.isAccepted(), drop.dropAction() };
}

std::unique_ptr<QMimeData> FilesData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// The names of a picker's items, with the current one marked.
QStringList Items(const OwnerDrawComboBox& picker)
{
    QStringList items;
    for (int i = 0; i < picker.count(); ++i)
        items << (i == picker.currentIndex() ? u'*' + picker.itemText(i) : picker.itemText(i));
    return items;
}

QList<orvane::PaletteEntries> Entries(const orvane::PaletteList& list)
{
    QList<orvane::PaletteEntries> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries << orvane::EntriesOf(list.Item(i).image);
    return entries;
}

QWidget* TargetOf(TOrvaneMainForm& form, const QString& name)
{
    const std::map<QString, QWidget*> targets = {
        { "land group", form.GroupBox1 },  { "land list", form.ComboBox1 },   { "land button", form.Button1 },
        { "land colour", form.ColorBox1 }, { "sea group", form.GroupBox2 },   { "sea list", form.ComboBox2 },
        { "sea button", form.Button2 },    { "sea colour", form.ColorBox2 },  { "map", form.PaintBox1 },
        { "band", form.StatusLabel },      { "create button", form.Button3 }, { "borders", form.CheckBox1 },
    };
    return targets.at(name);
}

// A point of the target in the window's coordinates: on a group, a spot of its own below its
// controls; on any other control, its middle.
QPoint PointOn(TOrvaneMainForm& form, QWidget* target)
{
    const bool group = target == form.GroupBox1 || target == form.GroupBox2;
    return target->mapTo(&form, group ? QPoint(20, target->height() - 10) : target->rect().center());
}

// The files of the table, made in `folder`: palettes of each kind the import knows, and files
// that are none.
void WriteFiles(const QTemporaryDir& folder)
{
    const auto ramp = [](int x) { return qRgb(x, 255 - x, x / 2); };
    WritePng(folder.filePath(QStringLiteral("palette.png")), 256, 12, ramp);
    WritePng(folder.filePath(QStringLiteral("wide.png")), 300, 12, ramp);
    const auto write = [&](const char* name, const char* content) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write("relief.cpt", "-8000 0/0/128 0 0/128/255\n0 0/128/0 4000 255/255/255\n");
    write("relief.txt", "-8000 0 0 128\n0 0 128 0\n4000 255 255 255\n");
    write("relief", "-8000 0 0 128\n0 0 128 0\n4000 255 255 255\n"); // gdaldem's, by its content
    write("nonsense.txt", "mountains are tall\nand the sea is deep\n");
    write("nonsense.png", "mountains are tall\n");
    write("nonsense", "mountains are tall\n");
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("folder.png")));
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT

private slots:
    void dropImportsAsTheGroupsButtonWould_data();
    void dropImportsAsTheGroupsButtonWould();
    void dragShowsAsCopyOfLocalFilesOnly_data();
    void dragShowsAsCopyOfLocalFilesOnly();
    void severalFilesAreRefusedWithAMessage();
};

void DropTest::dropImportsAsTheGroupsButtonWould_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("sea");     // the group whose palettes the file goes to
    QTest::addColumn<bool>("palette"); // taken, else refused with the import's message
    const std::pair<const char*, bool> files[] = {
        { "palette.png", true }, { "relief.cpt", true },    { "relief.txt", true },    { "relief", true },
        { "wide.png", false },   { "nonsense.txt", false }, { "nonsense.png", false }, { "nonsense", false },
        { "folder.png", false }, { "gone.png", false },
    };
    for (const auto& [file, palette] : files) {
        for (const char* target : { "land group", "sea group", "map" }) {
            QTest::addRow("%s on the %s", file, target) << QString::fromLatin1(file) << QString::fromLatin1(target)
                                                        << (QLatin1String(target) == "sea group") << palette;
        }
    }
    for (const char* target : { "land list", "land button", "land colour", "band", "create button", "borders" })
        QTest::addRow("palette.png on the %s", target) << "palette.png" << QString::fromLatin1(target) << false << true;
    for (const char* target : { "sea list", "sea button", "sea colour" }) {
        QTest::addRow("palette.png on the %s", target) << "palette.png" << QString::fromLatin1(target) << true << true;
        QTest::addRow("wide.png on the %s", target) << "wide.png" << QString::fromLatin1(target) << true << false;
    }
}

void DropTest::dropImportsAsTheGroupsButtonWould()
{
    QFETCH(QString, file);
    QFETCH(QString, target);
    QFETCH(bool, sea);
    QFETCH(bool, palette);
    QTemporaryDir folder;
    WriteFiles(folder);
    const QString path = folder.filePath(file);

    // What 色画像選択 of the group makes of the file, in a window of its own.
    const auto chosen = OpenWindow();
    chosen->dialogs->files.push_back(path);
    QTest::mouseClick(sea ? chosen->form->Button2 : chosen->form->Button1, Qt::LeftButton);
    const TOrvaneMainForm& reference = *chosen->form;
    QCOMPARE(reference.Map().Palettes(sea ? orvane::PaletteKind::kSea : orvane::PaletteKind::kLand).Count(),
             palette ? 3 : 2);
    QCOMPARE(chosen->dialogs->MessageTexts().isEmpty(), palette);

    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    QWidget* const control = TargetOf(form, target);
    const QPoint at = PointOn(form, control);
    QCOMPARE(form.childAt(at), control);
    const auto data = FilesData({ path });

    const DragOutcome outcome = DragAndDrop(form, at, *data);

    QVERIFY(outcome.shownAsPossible);
    QVERIFY(outcome.dropped);
    QCOMPARE(outcome.action, Qt::CopyAction);
    // The import follows the drop.
    const auto settled = [&] {
        return !window->dialogs->messages.empty() || form.ComboBox1->count() != 2 || form.ComboBox2->count() != 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), kPatienceMs);
    QCOMPARE(window->dialogs->MessageTexts(), chosen->dialogs->MessageTexts());
    QVERIFY(window->dialogs->errors.empty());
    QCOMPARE(Items(*form.ComboBox1), Items(*reference.ComboBox1));
    QCOMPARE(Items(*form.ComboBox2), Items(*reference.ComboBox2));
    QVERIFY(Entries(form.Map().LandPalettes) == Entries(reference.Map().LandPalettes));
    QVERIFY(Entries(form.Map().SeaPalettes) == Entries(reference.Map().SeaPalettes));
    // As with 色画像選択, the radio buttons stay as they were, and no file dialog opens.
    QVERIFY(form.RadioButton1->isChecked());
    QVERIFY(form.RadioButton4->isChecked());
    QCOMPARE(window->dialogs->fileDialogsOpened, 0);
}

void DropTest::dragShowsAsCopyOfLocalFilesOnly_data()
{
    QTest::addColumn<QStringList>("urls"); // "{palette}" stands for a palette file
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("taken");

    const int all = kFileManagerActions.toInt();
    const QStringList palette { "{palette}" };
    QTest::newRow("a file") << palette << "" << all << 0 << true;
    QTest::newRow("a file, a move proposed") << palette << "" << all << int(Qt::ShiftModifier) << true;
    QTest::newRow("a file, a link proposed") << palette << "" << all << int(Qt::AltModifier) << true;
    QTest::newRow("a file offered for a move only") << palette << "" << int(Qt::MoveAction) << 0 << false;
    QTest::newRow("its path as text") << QStringList() << "{palette}" << all << 0 << false;
    QTest::newRow("a web address") << QStringList { "https://example.org/palette.png" } << "" << all << 0 << false;
    QTest::newRow("a file and a web address")
        << QStringList { "{palette}", "https://example.org/palette.png" } << "" << all << 0 << false;
    QTest::newRow("a remote share") << QStringList { "smb://server/share/palette.png" } << "" << all << 0 << false;
    QTest::newRow("nothing") << QStringList() << "" << all << 0 << false;
}

void DropTest::dragShowsAsCopyOfLocalFilesOnly()
{
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(int, actions);
    QFETCH(int, modifiers);
    QFETCH(bool, taken);
    QTemporaryDir folder;
    const QString palette =
        WritePng(folder.filePath(QStringLiteral("palette.png")), 256, 12, [](int x) { return qRgb(x, x, 0); });
    QMimeData data;
    QList<QUrl> list;
    for (const QString& url : urls)
        list << (url == "{palette}" ? QUrl::fromLocalFile(palette) : QUrl(url));
    if (!list.isEmpty())
        data.setUrls(list);
    if (!text.isEmpty())
        data.setText(QString(text).replace(QStringLiteral("{palette}"), palette));

    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));
    const DragOutcome outcome =
        DragAndDrop(form, PointOn(form, form.GroupBox1), data, Qt::DropActions::fromInt(actions),
                    Qt::KeyboardModifiers::fromInt(modifiers));

    QCOMPARE(outcome.shownAsPossible, taken);
    QCOMPARE(outcome.dropped, taken);
    if (taken) {
        // Whatever the file manager proposes, the file is only read: a move would delete it.
        QCOMPARE(outcome.action, Qt::CopyAction);
        QTRY_COMPARE_WITH_TIMEOUT(form.ComboBox1->count(), 3, kPatienceMs);
        QVERIFY(QFile::exists(palette));
    } else {
        // Nothing is left to happen.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(form.ComboBox1->count(), 2);
    }
    QVERIFY(window->dialogs->messages.empty());
    QCOMPARE(form.ComboBox2->count(), 2);
}

// Files dropped together are refused together: some taken and others not would leave the user
// to find out which.
void DropTest::severalFilesAreRefusedWithAMessage()
{
    QTemporaryDir folder;
    const auto ramp = [](int x) { return qRgb(0, x, x); };
    const QString first = WritePng(folder.filePath(QStringLiteral("first.png")), 256, 12, ramp);
    const QString second = WritePng(folder.filePath(QStringLiteral("second.png")), 256, 12, ramp);
    const auto window = OpenWindow();
    TOrvaneMainForm& form = *window->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form, kPatienceMs));

    for (QWidget* group : { form.GroupBox1, form.GroupBox2 }) {
        const auto data = FilesData({ first, second });
        const DragOutcome outcome = DragAndDrop(form, PointOn(form, group), *data);
        QVERIFY(outcome.shownAsPossible);
        QVERIFY(outcome.dropped);
    }
    QTRY_COMPARE_WITH_TIMEOUT(window->dialogs->MessageTexts(), (QStringList { kOneFileOnly, kOneFileOnly }),
                              kPatienceMs);
    QVERIFY(window->dialogs->messages.back().ownerShown);
    QCOMPARE(form.ComboBox1->count(), 2);
    QCOMPARE(form.ComboBox2->count(), 2);

    // One file at a time is taken.
    const auto one = FilesData({ second });
    QVERIFY(DragAndDrop(form, PointOn(form, form.GroupBox2), *one).dropped);
    QTRY_COMPARE_WITH_TIMEOUT(form.ComboBox2->count(), 3, kPatienceMs);
    QCOMPARE(window->dialogs->messages.size(), std::size_t { 2 });
}

QTEST_MAIN(DropTest)
#include "window_drop_test.moc"
