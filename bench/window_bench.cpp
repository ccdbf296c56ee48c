// The window's save latency: from a click on 地図保存 to the file written, when the map was encoded
// in the background after 地図作成, beside what the click cost when it encoded the map itself; and
// 拡大表示: from the command to its first frame, a step of its zoom and of a drag to the next
// frame, with the names over the map and without.
// Headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "dialogs.h"
#include "main_form.h"
#include "map_view.h"
#include "shared_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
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
// (state.range(0) = 0) or from 4 pixels a cell (1), with the names over the map (state.range(1) =
// 1, placed anew at each notch) or without (0): the map is only drawn from its image again.
void ZoomViewStep(benchmark::State& state)
{
    Window& window = Shared();
    window.form->ZoomAction->trigger();
    MapView& view = *window.form->Commands().ZoomView;
    view.resize(1000, 800);
    QCoreApplication::processEvents();
    MapCanvas& canvas = *view.Canvas;
    canvas.SetLabelsShown(state.range(1) == 1);
    canvas.Fit();
    if (state.range(0) == 1)
        canvas.ZoomBy(4 / canvas.Zoom().Scale());
    const double step = std::pow(2.0, 0.25);
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
    bool in = true;
    for (auto _ : state) {
        canvas.ZoomBy(in ? step : 1 / step);
        canvas.render(&frame);
        in = !in;
    }
    canvas.SetLabelsShown(true);
    view.close();
    QCoreApplication::processEvents();
}
BENCHMARK(ZoomViewStep)
    ->ArgsProduct({ { 0, 1 }, { 0, 1 } })
    ->ArgNames({ "from", "names" })
    ->Unit(benchmark::kMillisecond);

// A step of a drag in the zoom view and the frame after it, 40 pixels to and fro, at 2 pixels a
// cell, with the names (state.range(0) = 1) or without (0): the names move with the map.
void ZoomViewDrag(benchmark::State& state)
{
    Window& window = Shared();
    window.form->ZoomAction->trigger();
    MapView& view = *window.form->Commands().ZoomView;
    view.resize(1000, 800);
    QCoreApplication::processEvents();
    MapCanvas& canvas = *view.Canvas;
    canvas.SetLabelsShown(state.range(0) == 1);
    canvas.Fit();
    canvas.ZoomBy(2 / canvas.Zoom().Scale());
    QImage frame(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.render(&frame);
    const QPointF middle(500, 380);
    bool right = true;
    for (auto _ : state) {
        const QPointF from = middle;
        const QPointF to = middle + QPointF(right ? 40 : -40, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, canvas.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent move(QEvent::MouseMove, to, canvas.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, to, canvas.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &press);
        QCoreApplication::sendEvent(&canvas, &move);
        QCoreApplication::sendEvent(&canvas, &release);
        canvas.render(&frame);
        right = !right;
    }
    canvas.SetLabelsShown(true);
    view.close();
    QCoreApplication::processEvents();
}
BENCHMARK(ZoomViewDrag)->Arg(0)->Arg(1)->ArgName("names")->Unit(benchmark::kMillisecond);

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
