// A save too long to run on the window's thread: its drawing and encoding run on a thread of
// their own while the window waits, and a progress dialog, shown once the save has taken more than
// a moment, lets the user cancel it. The file is encoded in full in memory before anything is
// written, so a cancelled save leaves the folder as it was.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <stop_token>
#include <utility>

class QProgressDialog;

// What becomes of a save.
enum class SaveResult : std::uint8_t { kSaved, kCancelled };

// Raised by a save's work to stop where it is; the save then ends cancelled.
struct SaveCancelled {};

struct SaveState;

// The phases of a save's work, as its dialog tells them.
enum class SavePhase : std::uint8_t { kDrawing, kWriting };

// For tests: called on the save's thread as its work enters each phase, with the save's stop
// token, so that a test can hold the work there (until it is cancelled, say) and act on a save in
// progress however fast the machine. Empty by default.
using SavePhaseHook = std::function<void(SavePhase, const std::stop_token&)>;
void SetSavePhaseHook(SavePhaseHook hook);

// The work's side of a save, used on the save's thread only.
class SaveTask {
public:
    SaveTask(std::stop_token stop, SaveState& state)
        : m_stop(std::move(stop))
        , m_state(state)
    {
    }

    // Tells the share drawn so far, 0 to 1; false once the save has been cancelled, as the
    // drawing's progress callbacks answer.
    [[nodiscard]] bool Drawn(double share);
    // The drawing is done and the file is being encoded: the dialog says so, its bar only moving.
    void Encoding();
    // The file is encoded in full: waits until the window lets it be written, which it does only
    // once the dialog has said so for a look. Raises SaveCancelled when the save is cancelled first.
    void WaitUntilWriteAllowed();

private:
    std::stop_token m_stop;
    SaveState& m_state;
    bool m_drawing { false }; // the drawing has begun
};

// Sets up `progress` for a save: the owner window's title, `label`, a Cancel button, shown only
// once the save has run for half a second, and then modal to its window.
void PrepareSaveProgress(QProgressDialog& progress, const QString& label);

// Runs `work` on a thread of its own, showing how far it has come in `progress` and, once it
// encodes, `writingLabel`. A Cancel of `progress`, even before this is called, stops the work.
// Until it returns the window takes no input, so what the work reads stays as it was; the work's
// errors are raised here.
[[nodiscard]] SaveResult RunSave(QProgressDialog& progress, const QString& writingLabel,
                                 const std::function<void(SaveTask&)>& work);
