// The window's save latency: from a click on 地図保存 to the file written, when the map was encoded
// in the background after 地図作成, beside what the click cost when it encoded the map itself.
// Headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "dialogs.h"
#include "main_form.h"
#include "shared_data.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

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
