#include "radio_button.h"

RadioButton::RadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent)
{
    UpdateTabStop(isChecked());
    connect(this, &QAbstractButton::toggled, this, &RadioButton::UpdateTabStop);
}

void RadioButton::UpdateTabStop(bool checked) { setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); }
