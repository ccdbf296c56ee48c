// The program's one window: every control through which the user sets up a map, the buttons
// that create and save it, and the map view. The window computes nothing itself; its handlers
// hand the controls' state to the map engine it owns.
#pragma once

#include "dialogs.h"
#include "owner_draw_combo_box.h"

#include "png/background_encoder.h"
#include "core/file_io.h"
#include "map/orvane_map.h"

#include <QWidget>

#include <memory>
#include <string>

class ColourBox;
class PaintBox;
class QCheckBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TOrvaneMainForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClientWidth = 702;
    static constexpr int kClientHeight = 528;
    static constexpr const char* kCaption = "Orvane";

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
    // The file dialogs, made when first needed (each costs tens of milliseconds to build) and
    // kept from then on, so that they remember where they were.
    QFileDialog& OpenFileDialog();
    QFileDialog& SaveFileDialog();
    // Encodes each new map while the user looks at it, so that 地図保存 only writes the file.
    [[nodiscard]] orvane::BackgroundEncoder& Encoder() { return m_encoder; }

    // The controls, owned by the window through Qt's parents.
    QFrame* Panel1 { nullptr };
    QWidget* Panel2 { nullptr };
    QGroupBox* GroupBox1 { nullptr };
    ColourBox* ColorBox1 { nullptr };
    QRadioButton* RadioButton1 { nullptr };
    QRadioButton* RadioButton2 { nullptr };
    OwnerDrawComboBox* ComboBox1 { nullptr };
    QPushButton* Button1 { nullptr };
    QGroupBox* GroupBox2 { nullptr };
    ColourBox* ColorBox2 { nullptr };
    QRadioButton* RadioButton3 { nullptr };
    QRadioButton* RadioButton4 { nullptr };
    OwnerDrawComboBox* ComboBox2 { nullptr };
    QPushButton* Button2 { nullptr };
    QCheckBox* CheckBox1 { nullptr };
    QPushButton* Button3 { nullptr };
    QPushButton* Button4 { nullptr };
    QFileDialog* OpenDialog1 { nullptr };
    QFrame* Panel3 { nullptr };
    PaintBox* PaintBox1 { nullptr };
    QLabel* Label1 { nullptr };
    ColourBox* ColorBox3 { nullptr };
    QLabel* Label2 { nullptr };
    ColourBox* ColorBox4 { nullptr };

    // Beyond the design, all in the empty top band: what became of the grid or of the last
    // save, Save As with its dialog, and the About box.
    QLabel* StatusLabel { nullptr };
    QCheckBox* ShadeCheckBox { nullptr };
    QPushButton* SaveAsButton { nullptr };
    QPushButton* AboutButton { nullptr };
    QFileDialog* SaveDialog1 { nullptr };
    QCheckBox* WorldFileCheckBox { nullptr }; // in SaveDialog1, made with it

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
    void FormDestroy();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void PaintBox1Paint(QPainter& canvas);
    void ComboBox1DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state);
    void ComboBox2DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state);

    void SaveAsClick();
    void AboutClick();

    // The settings as the controls hold them now.
    [[nodiscard]] orvane::MapSettings ReadSettings() const;
    // Where 地図保存 puts UserMap.png: beside the program as designed, or where the program's
    // folder may not be written, the user's pictures folder.
    [[nodiscard]] std::string UserMapFile() const;
    void SaveMapAs(const std::string& path, orvane::MapSize size, bool worldFiles = false);
    void ShowStatus(const QString& text);
    void ReportMissingGrid();
    void ReportNamedGridMissing();
    void ReportMisshapenGrid();
    void ImportPalette(OwnerDrawComboBox& picker, orvane::PaletteKind kind);

    template <class Body>
    void Guarded(Body&& body) noexcept;

    std::unique_ptr<Dialogs> m_dialogs;
    std::string m_appDir;
    std::string m_gridPath;
    QString m_saveAsFolder; // where Save As opens next: the last folder saved to
    MessageReporter m_reporter;
    // The map state: 1.8 MB of grid alone, so it lives on the heap.
    std::unique_ptr<orvane::OrvaneMap> m_map;
    orvane::BackgroundEncoder m_encoder;
};
