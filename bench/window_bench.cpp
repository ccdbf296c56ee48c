// The window's save latency: from a click on 地図保存 to the file written, when the map was encoded
// in the background after 地図作成, beside what the click cost when it encoded the map itself; and
// 拡大表示: from the command to its first frame, and a step of its zoom to the next frame.
// Headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "dialogs.h"
#include "main_form.h"
#include "map_view.h"
#include "shared_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

struct Window {
    QTemporaryDir folder;
    std::unique_ptr<TOrvaneMainForm> form;
    Window()
    {
        const auto grid = orvane::test::SharedDataFile("JapanMap.dat");
        form = std::make_unique<TOrvaneMainForm>(std::make_unique<QtDialogs>(), folder.path().toStdString(),
                                                 grid ? *grid : std::string());
        // The designed defaults with both gradients: the costliest of the maps to encode.
        form->RadioButton2->setChecked(true);
        form->Button3->click();
        (void)form->Encoder().FileOf(form->Map().BaseBitmap); // waits for the encode
    }
};

Window& Shared()
{
    static Window window;
    return window;
}

void SaveClickWithTheFileReady(benchmark::State& state)
{
    Window& window = Shared();
    for (auto _ : state)
        window.form->Button4->click();
}
BENCHMARK(SaveClickWithTheFileReady)->Unit(benchmark::kMillisecond);

// The same save as the click made it before: encode, then write.
void SaveEncodingOnTheClick(benchmark::State& state)
{
    Window& window = Shared();
    const std::string path = window.folder.filePath(QStringLiteral("UserMap.png")).toStdString();
    for (auto _ : state)
        window.form->Map().SaveMap(path, orvane::MapSize::kShown);
}
BENCHMARK(SaveEncodingOnTheClick)->Unit(benchmark::kMillisecond);

// A frame of the zoom view's map, painted as the screen would get it.
void PaintFrame(MapCanvas& canvas)
{
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
}

// 拡大表示 with the map made: the full-size image handed over with its reduced copies, the window
// laid out and its first frame painted. The view is closed between runs, which lets its images go.
void OpenZoomView(benchmark::State& state)
{
    Window& window = Shared();
    for (auto _ : state) {
        window.form->ZoomAction->trigger();
        QCoreApplication::processEvents();
        PaintFrame(*window.form->Commands().ZoomView->Canvas);
        state.PauseTiming();
        window.form->Commands().ZoomView->close();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenZoomView)->Unit(benchmark::kMillisecond);

// The same the first time, when the view's window is made too.
void OpenZoomViewFirstTime(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<Window>();
        state.ResumeTiming();
        window->form->ZoomAction->trigger();
        QCoreApplication::processEvents();
        PaintFrame(*window->form->Commands().ZoomView->Canvas);
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenZoomViewFirstTime)->Unit(benchmark::kMillisecond);

// A notch of the wheel in the zoom view and the frame after it, in turn in and out, from the fit
// (state.range(0) = 0) or from 4 pixels a cell (1): the map is only drawn from its image again.
void ZoomViewStep(benchmark::State& state)
{
    Window& window = Shared();
    window.form->ZoomAction->trigger();
    MapView& view = *window.form->Commands().ZoomView;
    view.resize(1000, 800);
    QCoreApplication::processEvents();
    MapCanvas& canvas = *view.Canvas;
    canvas.Fit();
    if (state.range(0) == 1)
        canvas.ZoomBy(4 / canvas.Zoom().Scale());
    const double step = std::pow(2.0, 0.25);
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    bool in = true;
    for (auto _ : state) {
        canvas.ZoomBy(in ? step : 1 / step);
        canvas.render(&frame);
        in = !in;
    }
    view.close();
    QCoreApplication::processEvents();
}
BENCHMARK(ZoomViewStep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
