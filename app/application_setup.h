// What the program entry does to the application before the window exists: Japanese texts for
// Qt's own dialogs and buttons, and the window font.
#pragma once

#include <QFont>

class QCoreApplication;

// Loads Qt's Japanese translations (qtbase_ja) from Qt's translations folder into `app`, and
// makes Japanese the default locale. False when the translations are not installed; Qt's texts
// then stay in English.
bool InstallJapaneseTranslations(QCoreApplication& app);

// The window's font: Tahoma at 11 pixels (8 points at 96 dpi) where it is installed, with a
// Japanese family behind it for the characters Tahoma lacks, or that family alone.
[[nodiscard]] QFont WindowFont();
