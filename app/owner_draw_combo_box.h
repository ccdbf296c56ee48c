// A drop-down list whose rows its owner draws, all of one height: the platform's owner-drawn
// combo box. The picker readies the painter and draws the focus rectangle; the owner's drawing
// handler draws everything else of a row.
#pragma once

#include <QComboBox>

#include <functional>

// What a row is drawn for.
struct OwnerDrawState {
    bool selected { false };     // the row shows the selected item
    bool focused { false };      // the row has the keyboard focus
    bool comboBoxEdit { false }; // the row is the selection field of the closed picker
};

class OwnerDrawComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 16;
    static constexpr int kVisibleItems = 8;

    using DrawItemHandler = std::function<void(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state)>;

    explicit OwnerDrawComboBox(QWidget* parent = nullptr);

    void SetOnDrawItem(DrawItemHandler handler);

    // Draws row `index` into `rect` as the picker does for the open list and the selection
    // field: the painter gets the picker's font, the highlight colours for a selected row and
    // the base colours otherwise; then the item is drawn, then the focus rectangle.
    void DrawRow(QPainter& painter, int index, const QRect& rect, OwnerDrawState state) const;
    // The row of the selection field of the closed picker, in the picker's own pixels.
    [[nodiscard]] QRect FieldRowRect() const;
    // Opens the list, which is made ready for the picker's rows the first time: building a
    // list costs about a millisecond a picker, which a closed picker need not pay at start-up.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Draws one item: the handler when there is one, else a plain fill of the row.
    virtual void DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) const;

private:
    void PrepareList();

    DrawItemHandler m_onDrawItem;
    bool m_listPrepared { false };
};
