#include "dialogs.h"

#include "program_title.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QCompleter>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace {

// A box for a window that is not shown yet, as at start-up, stands on its own in the middle of
// the screen rather than at the hidden window's corner.
QWidget* ShownOwner(QWidget* parent) { return parent && parent->window()->isVisible() ? parent : nullptr; }

std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    auto box = std::make_unique<QMessageBox>(icon, ProgramTitle(), text, QMessageBox::Ok, ShownOwner(parent));
    // Error texts quote file names, which may hold anything that looks like markup.
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const QString& text)
{
    return MakeBox(parent, QMessageBox::NoIcon, text);
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text)
{
    return MakeBox(parent, QMessageBox::Critical, text);
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void QtDialogs::ShowMessage(QWidget* parent, const QString& text) { MakeMessageBox(parent, text)->exec(); }

void QtDialogs::ShowErrorBox(QWidget* parent, const QString& text) { MakeErrorBox(parent, text)->exec(); }

std::optional<QString> QtDialogs::ChooseFile(QFileDialog& dialog)
{
    const int result = dialog.exec();
    // A path typed with its completion list open and accepted with Enter closes the dialog but
    // not the list, which would stay over the window and take the next click.
    for (const QCompleter* completer : dialog.findChildren<QCompleter*>())
        completer->popup()->hide();
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::PicturesFolder() const { return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation); }

void QtDialogs::ShowAbout(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::about(ShownOwner(parent), title, text);
}

std::optional<QColor> QtDialogs::ChooseColour(QWidget* parent, const QColor& initial)
{
    // The colour in hand also fills the first custom-colour slot, as the system dialog is used.
    QColorDialog::setCustomColor(0, initial);
    QColorDialog dialog(initial, ShownOwner(parent));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}
