// What the window tests share: dialogs answered from a script, the sample data folder, and
// PNG files made on the spot.
#pragma once

#include "dialogs.h"
#include "main_form.h"
#include "shared_data.h"
#include "threaded_save.h"

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// How long a test waits for what the window system or a background thread does: waits end as soon
// as the awaited thing happens, so this only bounds a failure, and is long enough that a machine
// busy with other builds and tests does not fail a sound window.
inline constexpr int kPatienceMs = 60'000;

// Answers every dialog from queued answers (cancel once they run out) and records every box.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        bool ownerShown; // the window the box belongs to was on screen
    };

    void ShowMessage(QWidget* parent, const QString& text) override { messages.push_back({ text, IsShown(parent) }); }
    void ShowErrorBox(QWidget* parent, const QString& text) override { errors.push_back({ text, IsShown(parent) }); }

    std::optional<QString> ChooseFile(QFileDialog& dialog) override
    {
        ++fileDialogsOpened;
        dialogFolders.push_back(dialog.directory().absolutePath());
        if (!nameFilters.empty()) {
            dialog.selectNameFilter(nameFilters.front());
            nameFilters.pop_front();
        }
        return Next(files);
    }

    std::optional<QColor> ChooseColour(QWidget*, const QColor& initial) override
    {
        colourPresets.push_back(initial);
        return Next(colours);
    }

    [[nodiscard]] QString PicturesFolder() const override { return pictures.path(); }

    void ShowAbout(QWidget*, const QString& title, const QString& text) override
    {
        abouts.push_back({ title + u'\n' + text, true });
    }

    [[nodiscard]] QStringList MessageTexts() const { return Texts(messages); }
    [[nodiscard]] QStringList ErrorTexts() const { return Texts(errors); }

    std::vector<Shown> messages;
    std::vector<Shown> errors;
    std::deque<std::optional<QString>> files;
    std::deque<std::optional<QColor>> colours;
    std::vector<QColor> colourPresets;
    int fileDialogsOpened { 0 };
    std::deque<QString> nameFilters; // chosen in the next file dialogs, in turn
    QStringList dialogFolders;       // the folder each file dialog opened on
    std::vector<Shown> abouts;
    QTemporaryDir picturesParent;
    // The user's pictures folder: not there until a save makes it.
    QDir pictures { picturesParent.filePath(QStringLiteral("Pictures")) };

private:
    static bool IsShown(const QWidget* owner) { return owner && owner->window()->isVisible(); }

    template <class T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers)
    {
        if (answers.empty())
            return std::nullopt;
        const bool given = answers.front().has_value();
        const T value = given ? *answers.front() : T();
        answers.pop_front();
        return given ? std::optional<T>(value) : std::nullopt;
    }

    static QStringList Texts(const std::vector<Shown>& shown)
    {
        QStringList texts;
        for (const Shown& box : shown)
            texts << box.text;
        return texts;
    }
};

// The sample elevation grid, or an empty string when it is not there.
inline QString SampleMapData()
{
    const auto path = orvane::test::SharedDataFile("JapanMap.dat");
    return path ? QString::fromStdString(*path) : QString();
}

// Writes a PNG file of the given size whose column x has colour columnColour(x).
template <class ColumnColour>
QString WritePng(const QString& path, int width, int height, ColumnColour columnColour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, columnColour(x));
    }
    return image.save(path, "PNG") ? path : QString();
}

// Every name in a folder, hidden ones included, with each file's bytes: what a cancelled save
// must leave as it found it.
inline QMap<QString, QByteArray> FolderContents(const QString& path)
{
    QMap<QString, QByteArray> contents;
    const QDir folder(path);
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(folder.filePath(name));
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return contents;
}

// A window on its own program folder, with its dialogs answered by the test: `mapData` linked
// there as JapanMap.dat, or `appDir` as the program's folder, or `gridPath` named as --grid names it.
struct TestWindow {
    QTemporaryDir folder;
    ScriptedDialogs* dialogs { nullptr };
    std::unique_ptr<TOrvaneMainForm> form;
};

inline std::unique_ptr<TestWindow> OpenWindow(const QString& mapData = {}, const QString& appDir = {},
                                              const QString& gridPath = {})
{
    auto window = std::make_unique<TestWindow>();
    if (!mapData.isEmpty())
        QFile::link(mapData, window->folder.filePath(QStringLiteral("JapanMap.dat")));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    window->dialogs = dialogs.get();
    const QString dir = appDir.isEmpty() ? window->folder.path() : appDir;
    window->form = std::make_unique<TOrvaneMainForm>(std::move(dialogs), QFile::encodeName(dir).toStdString(),
                                                     QFile::encodeName(gridPath).toStdString());
    // What the window completes once its event loop runs, before its first paint.
    QCoreApplication::sendPostedEvents();
    return window;
}

// Holds every save at `phase` until it is cancelled, for as long as it lives, so that a test
// acts on a save in progress however fast the machine draws and encodes it. A save never
// cancelled is let go after kPatienceMs, and the test then fails on what it finds.
class SaveHeldAt {
public:
    explicit SaveHeldAt(SavePhase phase)
    {
        SetSavePhaseHook([phase](SavePhase entered, const std::stop_token& stop) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
            while (entered == phase && !stop.stop_requested() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~SaveHeldAt() { SetSavePhaseHook({}); }
    SaveHeldAt(const SaveHeldAt&) = delete;
    SaveHeldAt& operator=(const SaveHeldAt&) = delete;
};

// Answers the first dialog of type Dialog that shows while the window runs its commands: `answer`
// is called each few milliseconds until it returns true. A dialog still open after kPatienceMs is
// rejected, so that a fault fails the test instead of hanging it.
template <class Dialog>
class WhenShown {
public:
    explicit WhenShown(std::function<bool(Dialog&)> answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    [[nodiscard]] bool Answered() const { return m_answered; }

private:
    void Poll()
    {
        Dialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<Dialog*>(widget); shown && shown->isVisible())
                dialog = shown;
        if (!dialog)
            return;
        if (!m_since.isValid())
            m_since.start();
        if (m_answer(*dialog)) {
            m_answered = true;
            m_timer.stop();
        } else if (m_since.hasExpired(kPatienceMs)) {
            m_timer.stop();
            dialog->reject();
        }
    }

    std::function<bool(Dialog&)> m_answer;
    QTimer m_timer;
    QElapsedTimer m_since;
    bool m_answered { false };
};
