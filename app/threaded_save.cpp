#include "threaded_save.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace {

constexpr int kProgressSteps = 100;
// QProgressDialog's own rule: the dialog shows once the work is expected to take this long.
constexpr int kShowAfterMs = 500;
// How often the window looks at the work while it waits.
constexpr int kPollMs = 25;

SavePhaseHook& PhaseHook()
{
    static SavePhaseHook hook;
    return hook;
}

void EnterPhase(SavePhase phase, const std::stop_token& stop)
{
    if (const SavePhaseHook& hook = PhaseHook())
        hook(phase, stop);
}

} // namespace

// What the save's thread tells the window.
struct SaveState {
    std::atomic<int> drawn { 0 }; // steps of kProgressSteps
    std::atomic<bool> encoding { false };
    // The file is ready to be written, and the window has let it be: a Cancel clicked while the
    // dialog says the file is being written must still find it unwritten.
    std::atomic<bool> encoded { false };
    std::atomic<bool> writeAllowed { false };
    std::atomic<bool> finished { false };
    // Written by the save's thread before `finished`, read by the window after it.
    bool cancelled { false };
    std::exception_ptr error;
};

namespace {

// The save's thread.
void RunWork(const std::function<void(SaveTask&)>& work, std::stop_token stop, SaveState& state)
{
    try {
        SaveTask task(std::move(stop), state);
        work(task);
    } catch (const SaveCancelled&) {
        state.cancelled = true;
    } catch (...) {
        state.error = std::current_exception();
    }
    state.finished = true;
}

// Brings the dialog up to date with the work; nothing more once it has been cancelled, which
// would show it again.
class ProgressView {
public:
    ProgressView(QProgressDialog& progress, QString writingLabel)
        : m_progress(progress)
        , m_writingLabel(std::move(writingLabel))
    {
    }
    void Update(SaveState& state)
    {
        if (m_progress.wasCanceled())
            return;
        if (m_encoding) {
            // Written only after the dialog has said so for a look at least.
            if (state.encoded)
                state.writeAllowed = true;
            return;
        }
        if (state.encoding) {
            m_encoding = true;
            m_progress.setLabelText(m_writingLabel);
            m_progress.setRange(0, 0); // no measure of the encoder's progress: the bar only moves
            return;
        }
        // The dialog takes a value at its minimum as a new start, so it only ever gets more.
        if (const int drawn = state.drawn; drawn > m_drawn) {
            m_drawn = drawn;
            m_progress.setValue(drawn);
        }
    }

private:
    QProgressDialog& m_progress;
    QString m_writingLabel;
    int m_drawn { 0 };
    bool m_encoding { false };
};

} // namespace

void SetSavePhaseHook(SavePhaseHook hook) { PhaseHook() = std::move(hook); }

bool SaveTask::Drawn(double share)
{
    if (!std::exchange(m_drawing, true))
        EnterPhase(SavePhase::kDrawing, m_stop);
    m_state.drawn = static_cast<int>(share * kProgressSteps);
    return !m_stop.stop_requested();
}

void SaveTask::Encoding()
{
    m_state.encoding = true;
    EnterPhase(SavePhase::kWriting, m_stop);
}

void SaveTask::WaitUntilWriteAllowed()
{
    m_state.encoded = true;
    while (!m_state.writeAllowed) {
        if (m_stop.stop_requested())
            throw SaveCancelled {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PrepareSaveProgress(QProgressDialog& progress, const QString& label)
{
    if (const QWidget* owner = progress.parentWidget())
        progress.setWindowTitle(owner->window()->windowTitle());
    progress.setLabelText(label);
    progress.setCancelButtonText(QString::fromUtf8("キャンセル"));
    progress.setRange(0, kProgressSteps);
    progress.setMinimumDuration(kShowAfterMs);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
}

SaveResult RunSave(QProgressDialog& progress, const QString& writingLabel, const std::function<void(SaveTask&)>& work)
{
    SaveState state;
    std::stop_source cancel;
    if (progress.wasCanceled())
        cancel.request_stop();
    else
        progress.setValue(0); // the half second before the dialog shows starts here
    ProgressView view(progress, writingLabel);
    std::jthread thread([&, stop = cancel.get_token()] { RunWork(work, stop, state); });
    // Whichever way this is left, the work is stopped before it is waited for.
    const auto stopWork = qScopeGuard([&cancel] { cancel.request_stop(); });
    while (!state.finished) {
        QEventLoop wait;
        QTimer::singleShot(kPollMs, &wait, &QEventLoop::quit);
        // Until the dialog shows and, modal, shuts the window off, the window's input waits, so
        // that nothing changes the map under the work.
        wait.exec(progress.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (progress.wasCanceled())
            cancel.request_stop();
        view.Update(state);
    }
    thread.join();
    progress.reset(); // hidden, and its timer to show it stopped
    if (state.error)
        std::rethrow_exception(state.error);
    return state.cancelled ? SaveResult::kCancelled : SaveResult::kSaved;
}
