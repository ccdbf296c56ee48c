// Qt is not exception-safe, so every handler of the window runs inside Guarded: an error that
// escapes it ends the handler there and is shown in the error box, and the program carries on
// with whatever state the handler had reached.
#pragma once

#include "dialogs.h"

#include <exception>

class QWidget;

// Shows an escaped error's message in the error box. Never raises: if even that fails, there
// is nothing left to tell the user with.
void ShowEscapedError(Dialogs& dialogs, QWidget* owner, const char* message) noexcept;

template <class Body>
void Guarded(Dialogs& dialogs, QWidget* owner, Body&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& error) {
        ShowEscapedError(dialogs, owner, error.what());
    } catch (...) {
        ShowEscapedError(dialogs, owner, "");
    }
}
