#include "colour_box.h"

#include "dialogs.h"
#include "guarded.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int kColourRole = Qt::UserRole;
constexpr int kTextGap = 4; // between the swatch and the name

// Sets a flag for the length of a scope, whatever way the scope is left.
class FlagScope {
public:
    explicit FlagScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

const std::array<NamedColour, ColourBox::kCount - 1> ColourBox::kStandardColours = { {
    { "黒色", 0x000000 },
    { "栗色", 0x000080 },
    { "緑色", 0x008000 },
    { "オリーブ", 0x008080 },
    { "ネイビー", 0x800000 },
    { "紫色", 0x800080 },
    { "ティール", 0x808000 },
    { "灰色", 0x808080 },
    { "銀色", 0xC0C0C0 },
    { "赤色", 0x0000FF },
    { "ライム", 0x00FF00 },
    { "黄色", 0x00FFFF },
    { "青色", 0xFF0000 },
    { "赤紫色", 0xFF00FF },
    { "アクア", 0xFFFF00 },
    { "白色", 0xFFFFFF },
    { "マネー グリーン", 0xC0DCC0 },
    { "スカイ ブルー", 0xF0CAA6 },
    { "クリーム", 0xF0FBFF },
    { "ミディアム グレー", 0xA4A0A0 },
} };

QColor QColorOf(orvane::TColor colour)
{
    return QColor(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
}

orvane::TColor TColorOf(const QColor& colour)
{
    return colour.red() | colour.green() << 8 | colour.blue() << 16;
}

ColourBox::ColourBox(Dialogs& dialogs, QWidget* parent)
    : OwnerDrawComboBox(parent)
    , m_dialogs(dialogs)
{
    // The custom entry is black until the user sets it.
    addItem(QString::fromUtf8(kCustomName), 0);
    for (const NamedColour& entry : kStandardColours)
        addItem(QString::fromUtf8(entry.name), entry.colour);
    connect(this, &QComboBox::activated, this, &ColourBox::ItemActivated);
}

void ColourBox::SetDesignedColour(orvane::TColor colour)
{
    for (int index = kCustomIndex + 1; index < count(); ++index) {
        if (ColourAt(index) == colour) {
            setCurrentIndex(index);
            return;
        }
    }
    SetCustomColour(colour);
    setCurrentIndex(kCustomIndex);
}

orvane::TColor ColourBox::Selected() const { return ColourAt(currentIndex()); }

orvane::TColor ColourBox::CustomColour() const { return ColourAt(kCustomIndex); }

orvane::TColor ColourBox::ColourAt(int index) const { return itemData(index, kColourRole).toInt(); }

void ColourBox::SetCustomColour(orvane::TColor colour) { setItemData(kCustomIndex, colour, kColourRole); }

void ColourBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentIndex() == kCustomIndex) {
        Guarded(m_dialogs, this, [this] { PickCustomColour(); });
        event->accept();
        return;
    }
    const FlagScope inPlace(m_selectingInPlace);
    OwnerDrawComboBox::keyPressEvent(event);
}

void ColourBox::wheelEvent(QWheelEvent* event)
{
    const FlagScope inPlace(m_selectingInPlace);
    OwnerDrawComboBox::wheelEvent(event);
}

void ColourBox::ItemActivated(int index)
{
    // Only a choice made in the open list opens the dialog.
    if (index == kCustomIndex && !m_selectingInPlace)
        Guarded(m_dialogs, this, [this] { PickCustomColour(); });
}

void ColourBox::PickCustomColour()
{
    if (const std::optional<QColor> chosen = m_dialogs.ChooseColour(this, QColorOf(CustomColour()))) {
        SetCustomColour(TColorOf(*chosen));
        update();
    }
}

void ColourBox::DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState) const
{
    canvas.fillRect(rect, canvas.brush());
    const int side = rect.height() - 2;
    const QRect swatch(rect.left() + 1, rect.top() + 1, side, side);
    canvas.fillRect(swatch, QColorOf(ColourAt(index)));
    canvas.save();
    canvas.setPen(Qt::black);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(swatch.adjusted(0, 0, -1, -1));
    canvas.restore();
    const QRect text(swatch.right() + 1 + kTextGap, rect.top(), rect.right() - swatch.right() - kTextGap, rect.height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(index));
}
