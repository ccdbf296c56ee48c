// The caption of every message box and error box, taken from the executable's file name.
#pragma once

#include <QString>

// The file name without its folder, cut before its first ".", every character after the first
// in lower case: "/opt/ORVANE.EXE" gives "Orvane".
[[nodiscard]] QString ProgramTitleOf(const QString& executablePath);

// The title of the running program.
[[nodiscard]] QString ProgramTitle();
