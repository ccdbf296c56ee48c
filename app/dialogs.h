// The modal windows that the main window and its colour pickers open, behind one interface so
// that tests can answer them without a person at the keyboard.
#pragma once

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QMessageBox;
class QWidget;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A plain message box: the program title, the text, one "OK" button and no icon.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The error box: the program title, the error icon, the text as given and one "OK" button.
    // Callers pass the text already finished by ErrorBoxText.
    virtual void ShowErrorBox(QWidget* parent, const QString& text) = 0;
    // Runs the file-open dialog; the chosen file's full path, or nothing when cancelled.
    virtual std::optional<QString> ChooseFile(QFileDialog& dialog) = 0;
    // Runs the colour dialog preset to `initial`; the chosen colour, or nothing when cancelled.
    virtual std::optional<QColor> ChooseColour(QWidget* parent, const QColor& initial) = 0;
    // The user's pictures folder, where maps go that cannot go beside the program.
    [[nodiscard]] virtual QString PicturesFolder() const = 0;
    // The About box: version, licence and data credits.
    virtual void ShowAbout(QWidget* parent, const QString& title, const QString& text) = 0;
};

// The real dialogs of Qt.
class QtDialogs final : public Dialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    void ShowErrorBox(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFile(QFileDialog& dialog) override;
    std::optional<QColor> ChooseColour(QWidget* parent, const QColor& initial) override;
    [[nodiscard]] QString PicturesFolder() const override;
    void ShowAbout(QWidget* parent, const QString& title, const QString& text) override;
};

// The boxes that QtDialogs shows, made but not yet run.
[[nodiscard]] std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text);
[[nodiscard]] std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text);

// The text of the error box for an error's message: a "." goes after a non-empty text whose
// last character comes after "." (U+002E), so "。" gets one too and "." or ")" none.
[[nodiscard]] QString ErrorBoxText(const QString& message);
