// The first step of 印刷用に保存: the paper, which way it is turned, its resolution, the title
// and what the page shows beside the map. The window keeps one, so that it remembers the last
// choices.
#pragma once

#include "grid/frame_view.h"
#include "page/page_layout.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class PageDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr orvane::Paper kPapers[] = { orvane::Paper::kA4, orvane::Paper::kA3, orvane::Paper::kA2,
                                                 orvane::Paper::kB4, orvane::Paper::kB5 };

    explicit PageDialog(QWidget* parent = nullptr);

    // The page as the controls hold it now: with its region when 範囲 names one.
    [[nodiscard]] orvane::PageOptions Options() const;

    // 範囲 offers the zoom view's area while there is one (拡大表示の範囲), the part of the frame in
    // sight there; none takes the choice away.
    void SetZoomArea(std::optional<orvane::FrameRect> area);
    // 範囲 set to the zoom view's area, as the zoom view's own command opens the dialog.
    void ChooseZoomArea();

    QComboBox* RangeBox { nullptr }; // 範囲: 全体, 拡大表示の範囲, then the regions and prefectures by name
    QComboBox* PaperBox { nullptr }; // the papers, each carrying its orvane::Paper as item data
    QRadioButton* PortraitButton { nullptr };
    QRadioButton* LandscapeButton { nullptr };
    QSpinBox* DpiBox { nullptr };
    QLabel* PixelSizeLabel { nullptr }; // the page in pixels, as the PNG file has them
    QLineEdit* TitleEdit { nullptr };
    QCheckBox* LegendCheckBox { nullptr };
    QCheckBox* ScaleBarCheckBox { nullptr };
    QCheckBox* GraticuleCheckBox { nullptr };
    QCheckBox* CreditsCheckBox { nullptr };
    QCheckBox* LabelsCheckBox { nullptr }; // 地名: names on the map
    QDialogButtonBox* Buttons { nullptr }; // 保存... and キャンセル

    static constexpr const char* kWholeRange = "全体";
    static constexpr const char* kZoomRange = "拡大表示の範囲";

private:
    void ShowPixelSize();
    // The title follows the range while it is the title a range gives: 長野県の地形 for 長野県.
    void RangeChosen();
    [[nodiscard]] QString TitleOfRange() const;

    std::optional<orvane::FrameRect> m_zoomArea;
    QString m_rangeTitle; // the title the last range gave
};
