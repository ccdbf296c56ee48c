// The first step of 印刷用に保存: the paper, which way it is turned, its resolution, the title
// and what the page shows beside the map. The window keeps one, so that it remembers the last
// choices.
#pragma once

#include "page/page_layout.h"

#include <QDialog>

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

    // The page as the controls hold it now.
    [[nodiscard]] orvane::PageOptions Options() const;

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

private:
    void ShowPixelSize();
};
