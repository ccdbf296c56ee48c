// What the program entry does to the application before the window exists: Japanese texts for
// Qt's own dialogs and buttons, and the window font.
#pragma once

#include <QFont>

#include <thread>

class QCoreApplication;

// Reads the system's font configuration on a thread of its own, begun before the application
// object exists: the first font the window resolves needs it, and reading it (some 5 ms) then
// overlaps Qt's connection to the display instead of following it. Finish() waits for it; the
// destructor too. Where the program is built without fontconfig it does nothing.
class FontConfigurationPreload {
public:
    FontConfigurationPreload();
    ~FontConfigurationPreload() { Finish(); }
    FontConfigurationPreload(const FontConfigurationPreload&) = delete;
    FontConfigurationPreload& operator=(const FontConfigurationPreload&) = delete;

    void Finish();

private:
    std::thread m_thread;
};

// Loads Qt's Japanese translations (qtbase_ja) from Qt's translations folder into `app`, and
// makes Japanese the default locale. False when the translations are not installed; Qt's texts
// then stay in English.
bool InstallJapaneseTranslations(QCoreApplication& app);

// The window's font: Tahoma at 11 pixels (8 points at 96 dpi) where it is installed, with a
// Japanese family behind it for the characters Tahoma lacks, or that family alone.
[[nodiscard]] QFont WindowFont();
