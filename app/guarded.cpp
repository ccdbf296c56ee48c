#include "guarded.h"

#include <QString>

void ShowEscapedError(Dialogs& dialogs, QWidget* owner, const char* message) noexcept
{
    try {
        dialogs.ShowErrorBox(owner, ErrorBoxText(QString::fromUtf8(message)));
    } catch (...) {
        // Dropped: the error box itself failed, and no other way to report it is left.
    }
}
