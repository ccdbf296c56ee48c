#include "page_dialog.h"

#include "program_title.h"

#include "region/region_names.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <exception>

namespace {

QString PaperText(orvane::Paper paper)
{
    const orvane::PaperSize size = orvane::SizeOfPaper(paper, false);
    return QStringLiteral("%1 (%2 × %3 mm)")
        .arg(QString::fromLatin1(orvane::PaperName(paper)))
        .arg(size.widthMm)
        .arg(size.heightMm);
}

} // namespace

PageDialog::PageDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("印刷用に保存 - %1").arg(ProgramTitle()));
    setModal(true);

    RangeBox = new QComboBox(this);
    RangeBox->addItem(QString::fromUtf8(kWholeRange));
    for (const std::string& name : orvane::RegionNames())
        RangeBox->addItem(QString::fromStdString(name));
    RangeBox->setMaxVisibleItems(20);
    PaperBox = new QComboBox(this);
    for (const orvane::Paper paper : kPapers)
        PaperBox->addItem(PaperText(paper), static_cast<int>(paper));
    PortraitButton = new QRadioButton(QString::fromUtf8("縦"), this);
    LandscapeButton = new QRadioButton(QString::fromUtf8("横"), this);
    PortraitButton->setChecked(true);
    auto* orientation = new QButtonGroup(this);
    orientation->addButton(PortraitButton);
    orientation->addButton(LandscapeButton);
    DpiBox = new QSpinBox(this);
    DpiBox->setRange(orvane::kMinPageDpi, orvane::kMaxPageDpi);
    DpiBox->setValue(orvane::kDefaultPageDpi);
    DpiBox->setSuffix(QStringLiteral(" dpi"));
    PixelSizeLabel = new QLabel(this);
    TitleEdit = new QLineEdit(QString::fromUtf8(orvane::kDefaultPageTitle), this);
    LegendCheckBox = new QCheckBox(QString::fromUtf8("凡例"), this);
    ScaleBarCheckBox = new QCheckBox(QString::fromUtf8("縮尺"), this);
    GraticuleCheckBox = new QCheckBox(QString::fromUtf8("経緯線"), this);
    CreditsCheckBox = new QCheckBox(QString::fromUtf8("出典"), this);
    LabelsCheckBox = new QCheckBox(QString::fromUtf8("地名"), this);
    for (QCheckBox* box : { LegendCheckBox, ScaleBarCheckBox, GraticuleCheckBox, CreditsCheckBox, LabelsCheckBox })
        box->setChecked(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Save)->setText(QString::fromUtf8("保存..."));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));

    connect(RangeBox, &QComboBox::currentIndexChanged, this, &PageDialog::RangeChosen);
    connect(PaperBox, &QComboBox::currentIndexChanged, this, &PageDialog::ShowPixelSize);
    connect(LandscapeButton, &QRadioButton::toggled, this, &PageDialog::ShowPixelSize);
    connect(DpiBox, &QSpinBox::valueChanged, this, &PageDialog::ShowPixelSize);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* turns = new QHBoxLayout;
    turns->addWidget(PortraitButton);
    turns->addWidget(LandscapeButton);
    turns->addStretch();
    auto* resolution = new QHBoxLayout;
    resolution->addWidget(DpiBox);
    resolution->addWidget(PixelSizeLabel, 1);
    auto* extras = new QGridLayout;
    extras->addWidget(LegendCheckBox, 0, 0);
    extras->addWidget(ScaleBarCheckBox, 0, 1);
    extras->addWidget(GraticuleCheckBox, 1, 0);
    extras->addWidget(CreditsCheckBox, 1, 1);
    extras->addWidget(LabelsCheckBox, 2, 0);
    auto* form = new QFormLayout(this);
    form->addRow(QString::fromUtf8("範囲:"), RangeBox);
    form->addRow(QString::fromUtf8("用紙:"), PaperBox);
    form->addRow(QString::fromUtf8("向き:"), turns);
    form->addRow(QString::fromUtf8("解像度:"), resolution);
    form->addRow(QString::fromUtf8("題名:"), TitleEdit);
    form->addRow(QString::fromUtf8("載せるもの:"), extras);
    form->addRow(Buttons);
    form->setSizeConstraint(QLayout::SetFixedSize);
    m_rangeTitle = TitleEdit->text();
    ShowPixelSize();
}

void PageDialog::SetZoomArea(std::optional<orvane::FrameRect> area)
{
    m_zoomArea = area;
    const int at = RangeBox->findText(QString::fromUtf8(kZoomRange));
    if (area && at < 0)
        RangeBox->insertItem(1, QString::fromUtf8(kZoomRange));
    else if (!area && at >= 0)
        RangeBox->removeItem(at);
    ShowPixelSize();
}

void PageDialog::ChooseZoomArea()
{
    const int at = RangeBox->findText(QString::fromUtf8(kZoomRange));
    if (at >= 0)
        RangeBox->setCurrentIndex(at);
}

QString PageDialog::TitleOfRange() const
{
    const QString range = RangeBox->currentText();
    if (RangeBox->currentIndex() <= 0 || range == QString::fromUtf8(kZoomRange))
        return QString::fromUtf8(orvane::kDefaultPageTitle);
    return range + QString::fromUtf8("の地形");
}

void PageDialog::RangeChosen()
{
    if (TitleEdit->text() == m_rangeTitle)
        TitleEdit->setText(TitleOfRange());
    m_rangeTitle = TitleOfRange();
    ShowPixelSize();
}

orvane::PageOptions PageDialog::Options() const
{
    orvane::PageOptions options;
    options.paper = static_cast<orvane::Paper>(PaperBox->currentData().toInt());
    options.landscape = LandscapeButton->isChecked();
    options.dpi = DpiBox->value();
    options.title = TitleEdit->text().toStdString();
    options.legend = LegendCheckBox->isChecked();
    options.scaleBar = ScaleBarCheckBox->isChecked();
    options.graticule = GraticuleCheckBox->isChecked();
    options.credits = CreditsCheckBox->isChecked();
    options.labels = LabelsCheckBox->isChecked();
    const QString range = RangeBox->currentText();
    if (range == QString::fromUtf8(kZoomRange) && m_zoomArea)
        options.region = *m_zoomArea;
    else if (RangeBox->currentIndex() > 0)
        options.region = orvane::RegionNamed(range.toStdString()).area;
    return options;
}

// The PNG file's size, which grows with the square of the resolution: 1200 dpi on A2 is half a
// gigapixel.
void PageDialog::ShowPixelSize()
{
    try {
        const orvane::PageLayout layout = orvane::LayOutPage(Options());
        PixelSizeLabel->setText(QString::fromUtf8("%1 × %2 ピクセル").arg(layout.width).arg(layout.height));
    } catch (const std::exception&) {
        // Dropped: a page that cannot be laid out is told by the save itself.
        PixelSizeLabel->clear();
    }
}
