#include "owner_draw_combo_box.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace {

// Some styles open a non-editable list over the picker, centred on the current item, and then
// ignore the number of visible rows. A drop-down list opens below the picker.
class DropDownListStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// One style for every picker, owned by the application so that it outlives them all.
QStyle* SharedDropDownListStyle()
{
    static QPointer<QStyle> shared;
    if (!shared) {
        auto* style = new DropDownListStyle(QStyleFactory::create(QApplication::style()->name()));
        style->setParent(QCoreApplication::instance());
        shared = style;
    }
    return shared;
}

// Hands each row of the open list to the picker's drawing.
class RowDelegate final : public QAbstractItemDelegate {
public:
    explicit RowDelegate(OwnerDrawComboBox* picker)
        : QAbstractItemDelegate(picker)
        , m_picker(picker)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const OwnerDrawState state { .selected = option.state.testFlag(QStyle::State_Selected),
                                     .focused = option.state.testFlag(QStyle::State_HasFocus),
                                     .comboBoxEdit = false };
        m_picker->DrawRow(*painter, index.row(), option.rect, state);
    }

    // Rows take the list's full width; only their height is the picker's to say.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return { 0, OwnerDrawComboBox::kItemHeight };
    }

private:
    OwnerDrawComboBox* m_picker;
};

// The dotted frame that marks the row with the keyboard focus.
void DrawFocusRect(QPainter& painter, const QRect& rect, const QColor& colour)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace

OwnerDrawComboBox::OwnerDrawComboBox(QWidget* parent)
    : QComboBox(parent)
{
    setMaxVisibleItems(kVisibleItems);
}

void OwnerDrawComboBox::showPopup()
{
    PrepareList();
    QComboBox::showPopup();
}

// The style only changes how the list opens, so it comes with the list; setting either makes Qt
// build the list.
void OwnerDrawComboBox::PrepareList()
{
    if (m_listPrepared)
        return;
    m_listPrepared = true;
    setStyle(SharedDropDownListStyle());
    setItemDelegate(new RowDelegate(this));
    if (auto* list = qobject_cast<QListView*>(view()))
        list->setUniformItemSizes(true);
}

void OwnerDrawComboBox::SetOnDrawItem(DrawItemHandler handler)
{
    m_onDrawItem = std::move(handler);
    update();
}

void OwnerDrawComboBox::DrawRow(QPainter& painter, int index, const QRect& rect, OwnerDrawState state) const
{
    const QPalette& colours = palette();
    painter.save();
    painter.setFont(font());
    painter.setBrush(state.selected ? colours.highlight() : colours.base());
    painter.setPen(state.selected ? colours.highlightedText().color() : colours.text().color());
    painter.setBrushOrigin(0, 0);
    try {
        DrawItem(painter, index, rect, state);
    } catch (...) {
        // Dropped: a row that fails to draw stays as far as it got, and the list stays usable.
    }
    painter.restore();
    if (state.focused)
        DrawFocusRect(painter, rect, state.selected ? colours.highlightedText().color() : colours.text().color());
}

QRect OwnerDrawComboBox::FieldRowRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return { field.left(), (height() - kItemHeight) / 2, field.width(), kItemHeight };
}

void OwnerDrawComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);

    // The field is readied with the picker's background; with no selected item that is all.
    const QRect row = FieldRowRect();
    painter.fillRect(row, palette().base());
    if (currentIndex() < 0)
        return;
    const bool focused = hasFocus();
    DrawRow(painter, currentIndex(), row, { .selected = focused, .focused = focused, .comboBoxEdit = true });
}

void OwnerDrawComboBox::DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) const
{
    if (m_onDrawItem)
        m_onDrawItem(canvas, index, rect, state);
    else
        canvas.fillRect(rect, canvas.brush());
}
