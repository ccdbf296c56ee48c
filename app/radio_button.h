// A radio button of which, within its group, only the checked one is a tab stop: Tab enters a
// group at its choice, and the arrow keys move between the choices.
#pragma once

#include <QRadioButton>

class RadioButton final : public QRadioButton {
    Q_OBJECT

public:
    explicit RadioButton(const QString& text, QWidget* parent = nullptr);

private:
    void UpdateTabStop(bool checked);
};
