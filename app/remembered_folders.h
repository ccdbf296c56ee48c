// The folders that the file dialogs last took a file from, kept from one run of the program to
// the next in the user's configuration folder ($XDG_CONFIG_HOME/orvane/orvane.ini), so that each
// dialog opens where the user left it. Only the folders are kept: the window itself starts with
// its designed settings every time.
#pragma once

#include <QString>

#include <array>
#include <cstddef>

class RememberedFolders {
public:
    enum class Dialog : std::size_t {
        kPaletteImport, // 色画像選択, for both groups
        kSave,          // 名前を付けて保存 and 印刷用に保存
    };

    // The folders the last run kept. A missing, unreadable or garbled file keeps none, as does
    // anything but a regular file of at most 64 KiB (a pipe, a device, a file grown huge), and a
    // value that is not an absolute path is passed over.
    [[nodiscard]] static RememberedFolders Load();

    // The folder kept for `dialog` while it is still a folder; empty when none is kept or it has
    // gone since.
    [[nodiscard]] QString Folder(Dialog dialog) const;
    // Keeps the folder of `file` for `dialog`, for this run and the next ones. A file that cannot
    // be written loses only the next runs' memory of it, and is not worth a box.
    void Remember(Dialog dialog, const QString& file);

private:
    std::array<QString, 2> m_folders;
};
