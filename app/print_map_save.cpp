#include "print_map_save.h"

#include "core/atomic_file.h"
#include "grid/map_geometry.h"
#include "map/orvane_map.h"
#include "map/scaled_map.h"
#include "map/world_file.h"
#include "png/parallel_png_writer.h"

#include <vector>

namespace {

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
                                        SaveTask& task)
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
        map, settings, scale, options, [&writer](int, std::span<const std::uint32_t> row) { writer.WriteRow(row); },
        [&task](double done) { return task.Drawn(done); });
    if (!drawn)
        throw SaveCancelled {};
    task.Encoding(); // the last pieces
    writer.Finish();
    return png;
}

} // namespace

QString PrintMapFilter(int scale)
{
    return QString::fromUtf8("印刷用の地図 ×%1 %2 × %3 (*.png)")
        .arg(scale)
        .arg(orvane::kWorkWidth * scale)
        .arg(orvane::kWorkHeight * scale);
}

void PreparePrintSaveProgress(QProgressDialog& progress, int scale)
{
    PrepareSaveProgress(progress, DrawingText(scale));
}

// The file is written only once it is encoded in full: the writers leave nothing behind when they
// fail, but where a folder refuses new files they write over the old file in place, which a
// cancel halfway would leave cut short.
SaveResult SavePrintMap(QProgressDialog& progress, const orvane::OrvaneMap& map, const orvane::MapSettings& settings,
                        const PrintSave& save)
{
    return RunSave(progress, QString::fromUtf8("PNG ファイルに書き出しています..."), [&](SaveTask& task) {
        const std::vector<std::uint8_t> png = DrawAndEncode(map, settings, save.scale, task);
        task.WaitUntilWriteAllowed();
        const auto write = [&png](const orvane::ByteSink& sink) { sink(png); };
        if (save.worldFiles)
            orvane::WriteWithWorldFiles(save.path, 1, write, save.scale);
        else
            orvane::WriteFileAtomically(save.path, write);
    });
}
