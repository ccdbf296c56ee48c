#include "page_save.h"

#include "core/atomic_file.h"
#include "page/page.h"

#include <QFileInfo>
#include <QProgressDialog>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

constexpr const char* kPdfFilter = "PDF (*.pdf)";
constexpr const char* kPngFilter = "PNG (*.png)";

QString DrawingText(const PageSave& save)
{
    return QString::fromUtf8("印刷用のページ %1 %2 %3 dpi (%4 × %5) を描いています...")
        .arg(QString::fromLatin1(orvane::PaperName(save.options.paper)),
             QString::fromUtf8(save.options.landscape ? "横" : "縦"))
        .arg(save.layout.dpi)
        .arg(save.layout.width)
        .arg(save.layout.height);
}

// The whole file, in memory: it is written only once it is complete (threaded_save.h).
std::vector<std::uint8_t> EncodePage(orvane::PageFormat format, const PageSave& save,
                                     const orvane::PageContent& content)
{
    if (format == orvane::PageFormat::kPdf) {
        const QByteArray pdf = orvane::PagePdf(save.layout, save.options, content);
        return { pdf.begin(), pdf.end() };
    }
    std::vector<std::uint8_t> png;
    orvane::WritePagePng(save.layout, save.options, content, [&png](std::span<const std::uint8_t> bytes) {
        png.insert(png.end(), bytes.begin(), bytes.end());
    });
    return png;
}

} // namespace

QStringList PageFileFilters() { return { QString::fromUtf8(kPdfFilter), QString::fromUtf8(kPngFilter) }; }

QString PageSuffixOf(const QString& filter)
{
    return filter == QString::fromUtf8(kPngFilter) ? QStringLiteral("png") : QStringLiteral("pdf");
}

QString PagePathFor(const QString& path, const QString& filter)
{
    if (orvane::PageFormatOfPath(QFileInfo(path).fileName().toStdString()))
        return path;
    return path + u'.' + PageSuffixOf(filter);
}

void PreparePageSaveProgress(QProgressDialog& progress, const PageSave& save)
{
    PrepareSaveProgress(progress, DrawingText(save));
}

SaveResult SavePageFile(QProgressDialog& progress, const orvane::OrvaneMap& map, const orvane::MapSettings& settings,
                        const PageSave& save)
{
    const auto format = orvane::PageFormatOfPath(save.path);
    if (!format)
        throw std::invalid_argument("a page is saved as a .pdf or a .png file");
    const QString writing = QString::fromUtf8("%1 ファイルに書き出しています...")
                                .arg(QString::fromLatin1(*format == orvane::PageFormat::kPdf ? "PDF" : "PNG"));
    return RunSave(progress, writing, [&](SaveTask& task) {
        // The map as 名前を付けて保存 draws it at print size: shaded when 陰影 is on.
        const orvane::PageContent content =
            orvane::MakePageContent(map, settings, save.layout, {}, [&task](double done) { return task.Drawn(done); });
        if (content.map.isNull())
            throw SaveCancelled {};
        task.Encoding();
        const std::vector<std::uint8_t> file = EncodePage(*format, save, content);
        task.WaitUntilWriteAllowed();
        orvane::WriteFileAtomically(save.path, [&file](const orvane::ByteSink& sink) { sink(file); });
    });
}
