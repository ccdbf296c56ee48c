#include "remembered_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>

namespace {

// The program's folders are named "orvane" wherever it keeps files of the user's (the grid goes
// in ~/.local/share/orvane), so its settings are $XDG_CONFIG_HOME/orvane/orvane.ini.
constexpr const char* kSettingsName = "orvane";
constexpr std::array<const char*, 2> kKeys = { "Folders/PaletteImport", "Folders/Save" };

// The file holds two folders: one larger than this was not written by the program, and is not
// read (nor rewritten, which would read it first).
constexpr off_t kMaxSettingsBytes = 64 * 1024;

// Whether the settings file may be read and rewritten: absent, or a regular file of a settings
// file's size. A pipe would hold the window's start in its open, a device or a huge file its
// memory.
bool SettingsFileUsable()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/%1/%1.ini").arg(QString::fromLatin1(kSettingsName));
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode) && info.st_size <= kMaxSettingsBytes;
}

QSettings UserSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(kSettingsName),
                     QString::fromLatin1(kSettingsName));
}

QString KeyOf(RememberedFolders::Dialog dialog)
{
    return QString::fromLatin1(kKeys.at(static_cast<std::size_t>(dialog)));
}

} // namespace

RememberedFolders RememberedFolders::Load()
{
    RememberedFolders folders;
    if (!SettingsFileUsable())
        return folders;
    const QSettings settings = UserSettings();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        // A value written by hand or garbled may be of any type; only a path is taken.
        const QString folder = settings.value(QString::fromLatin1(kKeys[i])).toString();
        if (QDir::isAbsolutePath(folder))
            folders.m_folders[i] = QDir::cleanPath(folder);
    }
    return folders;
}

QString RememberedFolders::Folder(Dialog dialog) const
{
    const QString& folder = m_folders.at(static_cast<std::size_t>(dialog));
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void RememberedFolders::Remember(Dialog dialog, const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    m_folders.at(static_cast<std::size_t>(dialog)) = folder;
    if (!SettingsFileUsable())
        return; // kept for this run only
    QSettings settings = UserSettings();
    settings.setValue(KeyOf(dialog), folder);
    settings.sync();
}
