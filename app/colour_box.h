// The colour picker: a drop-down list of 21 named colours, each row a swatch and the name, whose
// first entry is a custom colour that the user sets in the colour dialog.
#pragma once

#include "owner_draw_combo_box.h"

#include "image/colour.h"

class Dialogs;

class ColourBox final : public OwnerDrawComboBox {
    Q_OBJECT

public:
    static constexpr int kCustomIndex = 0;
    // The custom entry, then the standard colours in the order the list shows them.
    static constexpr int kCount = 1 + static_cast<int>(orvane::kNamedColours.size());
    static constexpr const char* kCustomName = "カスタム...";

    ColourBox(Dialogs& dialogs, QWidget* parent = nullptr);

    // Selects the entry that holds `colour`; if none does, the custom entry takes it.
    void SetDesignedColour(orvane::TColor colour);
    // The colour of the selected entry.
    [[nodiscard]] orvane::TColor Selected() const;
    [[nodiscard]] orvane::TColor CustomColour() const;
    [[nodiscard]] orvane::TColor ColourAt(int index) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void DrawItem(QPainter& canvas, int index, const QRect& rect, OwnerDrawState state) const override;

private:
    void ItemActivated(int index);
    // Opens the colour dialog on the custom entry's colour; OK stores the new colour.
    void PickCustomColour();
    void SetCustomColour(orvane::TColor colour);

    Dialogs& m_dialogs;
    // Set while the closed picker changes its selection by key or wheel, which never opens the
    // colour dialog.
    bool m_selectingInPlace { false };
};

// Qt's colour for a colour value, and the reverse.
[[nodiscard]] QColor QColorOf(orvane::TColor colour);
[[nodiscard]] orvane::TColor TColorOf(const QColor& colour);
