#include "print_map_save.h"

#include "core/atomic_file.h"
#include "grid/map_geometry.h"
#include "map/orvane_map.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "png/parallel_png_writer.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <exception>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

constexpr int kProgressSteps = 100;
// QProgressDialog's own rule: the dialog shows once the work is expected to take this long.
constexpr int kShowAfterMs = 500;
// How often the window looks at the work while it waits.
constexpr int kPollMs = 25;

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

// Raised on the save's thread when the save is cancelled, and caught where the work ends.
struct SaveCancelled {};

QString DrawingText(int scale)
{
    return QString::fromUtf8("印刷用の地図 ×%1 (%2 × %3) を描いています...")
        .arg(scale)
        .arg(orvane::kWorkWidth * scale)
        .arg(orvane::kWorkHeight * scale);
}

// The map drawn a band at a time straight into the PNG writer, whose pieces compress on the
// other cores while the next bands are drawn.
std::vector<std::uint8_t> DrawAndEncode(const orvane::OrvaneMap& map, const orvane::MapSettings& settings, int scale,
                                        std::stop_token stop, SaveState& state)
{
    // Shaded when 陰影 is on, as the map in the window is.
    const orvane::ScaledMapOptions options { .lineWidth = orvane::DefaultBorderWidth(scale), .hillshade = true };
    std::vector<std::uint8_t> png;
    const orvane::ByteSink collect = [&png](std::span<const std::uint8_t> bytes) {
        png.insert(png.end(), bytes.begin(), bytes.end());
    };
    orvane::ParallelPngWriter writer(orvane::kWorkWidth * scale, orvane::kWorkHeight * scale,
                                     orvane::PngColourType::Truecolour, collect);
    const bool drawn = orvane::DrawScaledMapRows(
        map, settings, scale, options,
        [&writer](int, std::span<const std::uint32_t> row) { writer.WriteRow(row); },
        [&](double done) {
            state.drawn = static_cast<int>(done * kProgressSteps);
            return !stop.stop_requested();
        });
    if (!drawn)
        throw SaveCancelled {};
    state.encoding = true; // the last pieces
    writer.Finish();
    return png;
}

// The save's thread. The file is written only once it is encoded in full: the writers leave
// nothing behind when they fail, but where a folder refuses new files they write over the old
// file in place, which a cancel halfway would leave cut short.
void RunSave(const orvane::OrvaneMap& map, const orvane::MapSettings& settings, const PrintSave& save,
             std::stop_token stop, SaveState& state)
{
    try {
        const std::vector<std::uint8_t> png = DrawAndEncode(map, settings, save.scale, stop, state);
        state.encoded = true;
        while (!state.writeAllowed) {
            if (stop.stop_requested())
                throw SaveCancelled {};
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto write = [&png](const orvane::ByteSink& sink) { sink(png); };
        if (save.worldFiles)
            orvane::WriteWithWorldFiles(save.path, 1, write, save.scale);
        else
            orvane::WriteFileAtomically(save.path, write);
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
    explicit ProgressView(QProgressDialog& progress)
        : m_progress(progress)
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
            m_progress.setLabelText(QString::fromUtf8("PNG ファイルに書き出しています..."));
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
    int m_drawn { 0 };
    bool m_encoding { false };
};

} // namespace

QString PrintMapFilter(int scale)
{
    return QString::fromUtf8("印刷用の地図 ×%1 %2 × %3 (*.png)")
        .arg(scale)
        .arg(orvane::kWorkWidth * scale)
        .arg(orvane::kWorkHeight * scale);
}

void PrepareSaveProgress(QProgressDialog& progress, int scale)
{
    if (const QWidget* owner = progress.parentWidget())
        progress.setWindowTitle(owner->window()->windowTitle());
    progress.setLabelText(DrawingText(scale));
    progress.setCancelButtonText(QString::fromUtf8("キャンセル"));
    progress.setRange(0, kProgressSteps);
    progress.setMinimumDuration(kShowAfterMs);
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoReset(false);
}

PrintSaveResult SavePrintMap(QProgressDialog& progress, const orvane::OrvaneMap& map,
                             const orvane::MapSettings& settings, const PrintSave& save)
{
    SaveState state;
    std::stop_source cancel;
    if (progress.wasCanceled())
        cancel.request_stop();
    else
        progress.setValue(0); // the half second before the dialog shows starts here
    ProgressView view(progress);
    std::jthread work([&, stop = cancel.get_token()] { RunSave(map, settings, save, stop, state); });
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
    work.join();
    progress.reset(); // hidden, and its timer to show it stopped
    if (state.error)
        std::rethrow_exception(state.error);
    return state.cancelled ? PrintSaveResult::kCancelled : PrintSaveResult::kSaved;
}
