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

QColor QColorOf(orvane::TColor colour)
{
    return QColor(orvane::RedOf(colour), orvane::GreenOf(colour), orvane::BlueOf(colour));
}

orvane::TColor TColorOf(const QColor& colour)
{
    return orvane::ColourFromRgb(colour.red(), colour.green(), colour.blue());
}

ColourBox::ColourBox(Dialogs& dialogs, QWidget* parent)
    : OwnerDrawComboBox(parent)
    , m_dialogs(dialogs)
{
    // The custom entry is black until the user sets it.
    addItem(QString::fromUtf8(kCustomName), 0);
    for (const orvane::NamedColour& entry : orvane::kNamedColours)
        addItem(QString::fromUtf8(entry.japanese), entry.value);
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
    const QRect text(swatch.right() + 1 + kTextGap, rect.top(), rect.right() - swatch.right() - kTextGap,
                     rect.height());
    canvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(index));
}
