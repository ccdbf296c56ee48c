// What the program entry does to the application before the window exists: Japanese texts for
// Qt's own dialogs and buttons, and the window font.
#pragma once

#include <QFont>

#include <optional>
#include <string>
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

// Japanese numbers and dates for Qt's own dialogs, whose file lists write sizes and times in the
// system's locale (QLocale::system), which Qt reads from the environment at the first use of any
// locale. Made first, before the font preload and the application, it asks for Japanese there;
// Finish(), once the application is made and the font preload done, gives the environment and the
// C library's locale back as they were, so that only Qt's system locale is Japanese.
class JapaneseSystemLocale {
public:
    JapaneseSystemLocale();
    ~JapaneseSystemLocale() { Finish(); }
    JapaneseSystemLocale(const JapaneseSystemLocale&) = delete;
    JapaneseSystemLocale& operator=(const JapaneseSystemLocale&) = delete;

    void Finish();

private:
    bool m_asked { false };
    std::optional<std::string> m_lcAll; // as it was
};

// Loads Qt's Japanese translations (qtbase_ja) from Qt's translations folder into `app`, with the
// words of Qt's dialogs they lack, and makes Japanese the default locale. False when the
// translations are not installed; Qt's texts then stay in English.
bool InstallJapaneseTranslations(QCoreApplication& app);

// The window's font: Tahoma at 11 pixels (8 points at 96 dpi) where it is installed, with a
// Japanese family behind it for the characters Tahoma lacks, or that family alone.
[[nodiscard]] QFont WindowFont();
