// The program's one window: every control through which the user sets up a map, the buttons
// that create and save it, and the map view. The window computes nothing itself; its handlers
// hand the controls' state to the map engine it owns.
#pragma once

#include "dialogs.h"
#include "menu_commands.h"
#include "owner_draw_combo_box.h"
#include "remembered_folders.h"

#include "core/file_io.h"
#include "grid/projection.h"
#include "map/orvane_map.h"
#include "png/background_encoder.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class ColourBox;
class MapView;
class PageDialog;
class PaintBox;
class QAction;
class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QPrinter;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace orvane {
struct PageLayout;
struct PageOptions;
} // namespace orvane

class TOrvaneMainForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 702;
    static constexpr int kClientHeight = 528;
    static constexpr const char* kCaption = "Orvane";
    // What the band says until the first map is drawn, where nothing else needs saying.
    static constexpr const char* kFirstMapHint = "地図作成を押すと地図を描きます。";

    // The window as the program runs it: Qt's dialogs, and the executable's folder as the
    // program folder. `gridPath` names the elevation grid when it is not to be searched for.
    explicit TOrvaneMainForm(std::string gridPath = {});
    // Builds every control in its designed state, then runs FormCreate on `appDir`; messages
    // and errors of the start-up are shown before the window is.
    TOrvaneMainForm(std::unique_ptr<Dialogs> dialogs, std::string appDir, std::string gridPath = {},
                    QWidget* parent = nullptr);
    ~TOrvaneMainForm() override;

    TOrvaneMainForm(const TOrvaneMainForm&) = delete;
    TOrvaneMainForm& operator=(const TOrvaneMainForm&) = delete;

    [[nodiscard]] const orvane::OrvaneMap& Map() const { return *m_map; }
    // 色画像選択's file dialog, made when first needed (it costs tens of milliseconds to build) and
    // kept from then on, so that it remembers where it was.
    QFileDialog& OpenFileDialog();
    // The menu's commands, with the dialogs they keep.
    [[nodiscard]] MenuCommands& Commands() { return m_commands; }
    // Encodes each new map while the user looks at it, so that 地図保存 only writes the file.
    [[nodiscard]] orvane::BackgroundEncoder& Encoder() { return m_encoder; }

    // The controls, owned by the window through Qt's parents, under their designed names.
    QFrame* Panel1 { nullptr };               // the top band
    QWidget* Panel2 { nullptr };              // everything below the band: the map and its settings
    QGroupBox* GroupBox1 { nullptr };         // 陸地: the land settings
    ColourBox* ColorBox1 { nullptr };         // Japan's single colour
    QRadioButton* RadioButton1 { nullptr };   // land in single colours
    QRadioButton* RadioButton2 { nullptr };   // land by height, from the land palette
    OwnerDrawComboBox* ComboBox1 { nullptr }; // the land palettes
    QPushButton* Button1 { nullptr };         // 色画像選択 for the land palettes
    QGroupBox* GroupBox2 { nullptr };         // 海: the sea settings
    ColourBox* ColorBox2 { nullptr };         // the sea's single colour
    QRadioButton* RadioButton3 { nullptr };   // sea in one colour
    QRadioButton* RadioButton4 { nullptr };   // sea by depth, from the sea palette
    OwnerDrawComboBox* ComboBox2 { nullptr }; // the sea palettes
    QPushButton* Button2 { nullptr };         // 色画像選択 for the sea palettes
    QCheckBox* CheckBox1 { nullptr };         // 県境: dot the prefecture borders
    QPushButton* Button3 { nullptr };         // 地図作成: draw the map
    QPushButton* Button4 { nullptr };         // 地図保存: save it as UserMap.png
    QFileDialog* OpenDialog1 { nullptr };     // the palette import's file dialog
    QFrame* Panel3 { nullptr };               // the frame around the map
    PaintBox* PaintBox1 { nullptr };          // the map, 480 x 485
    QLabel* Label1 { nullptr };               // 国内: caption of ColorBox1
    ColourBox* ColorBox3 { nullptr };         // foreign land's single colour
    QLabel* Label2 { nullptr };               // 国外: caption of ColorBox3
    ColourBox* ColorBox4 { nullptr };         // the borders' colour

    // Beyond the design, all in the empty top band: what became of the grid or of the last
    // save, 陰影, and a menu of the commands: Save As with its dialog, the printed page saved or
    // printed, and the About box. The commands' shortcuts work from anywhere in the window.
    QLabel* StatusLabel { nullptr };
    QCheckBox* ShadeCheckBox { nullptr };
    QToolButton* MenuButton { nullptr };
    QAction* SaveAsAction { nullptr };   // 名前を付けて保存... (Ctrl+Shift+S)
    QAction* PageSaveAction { nullptr }; // 印刷用に保存...: the page as a PDF or a PNG file
    QAction* PrintAction { nullptr };    // 印刷... (Ctrl+P): the page in the print preview
    QAction* AboutAction { nullptr };    // バージョン情報...
    QAction* ZoomAction { nullptr };     // 拡大表示... (Ctrl+L): the map in a window to zoom into
    // Laid over the status text while the pointer is on the map: what lies under the pointer. The
    // status text stays as it is beneath it.
    QLabel* ReadoutLabel { nullptr };

private:
    // The engine's messages, each in a plain message box.
    class MessageReporter final : public orvane::Reporter {
    public:
        MessageReporter(Dialogs& dialogs, QWidget& owner)
            : m_dialogs(dialogs)
            , m_owner(owner)
        {
        }
        void ShowMessage(std::string_view text) override;

    private:
        Dialogs& m_dialogs;
        QWidget& m_owner;
    };

    void BuildControls();
    void BuildTopBand();
    void BuildLandGroup();
    void BuildSeaGroup();
    void SetTabOrder();
    void ConnectHandlers();
    void ConnectShortcuts();

    void FormCreate();
    void FinishForFirstFrame();
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void PaintBox1Paint(QPainter& canvas);
    void ComboBox1DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state);
    void ComboBox2DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state);

    void PaintBox1MouseMove(const QPointF& at);
    void PaintBox1MouseLeave();

    // The settings as the controls hold them now.
    [[nodiscard]] orvane::MapSettings ReadSettings() const;
    // The same with the palettes they name selected in the map, as CreateMap selects them, for the
    // maps drawn apart from the map passes. Raises the list-index error where a gradient has no
    // palette selected.
    [[nodiscard]] orvane::MapSettings SelectPrintSettings();
    // The map passes, and the view and the background encode of their map.
    void DrawMap(const orvane::MapSettings& settings);
    // Where 色画像選択 opens: the last folder a palette was chosen from, in this run or an earlier
    // one, while it is there; else the pictures folder, else the home folder.
    [[nodiscard]] QString PaletteFolder() const;
    // Where 地図保存 puts UserMap.png: beside the program as designed, or where the program's
    // folder may not be written, the user's pictures folder.
    [[nodiscard]] std::string UserMapFile() const;
    void SaveMapAs(const std::string& path, orvane::MapSize size, bool worldFiles = false,
                   orvane::ExistingFile existing = orvane::ExistingFile::kReplaceWritable);
    void ShowStatus(const QString& text);
    void ReportMissingGrid();
    void ReportNamedGridMissing();
    void ReportMisshapenGrid();
    void ImportPalette(OwnerDrawComboBox& picker, orvane::PaletteKind kind);
    // The import of a file chosen or dropped: the reader's or the checks' message in a box, else
    // the palette added to `picker` and selected.
    void ImportPaletteFrom(OwnerDrawComboBox& picker, orvane::PaletteKind kind, const QString& path);
    // Local files dropped on the window at `at`, in its coordinates.
    void FilesDropped(const QStringList& files, QPoint at);

    template <class Body>
    void Guarded(Body&& body) noexcept;

    std::unique_ptr<Dialogs> m_dialogs;
    std::string m_appDir;
    std::string m_gridPath;
    // Where the file dialogs open: the folders last taken from, kept between runs.
    RememberedFolders m_folders { RememberedFolders::Load() };
    MessageReporter m_reporter;
    // The map state, which the window's handlers drive; made with the window and kept for its life.
    std::unique_ptr<orvane::OrvaneMap> m_map;
    orvane::BackgroundEncoder m_encoder;
    MenuCommands m_commands;
    bool m_showsFirstMapHint { false };
};
