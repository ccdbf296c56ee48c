#include "page/pdf_image.h"

#include "png/parallel_png_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane {
namespace {

std::string_view Text(std::span<const std::uint8_t> bytes)
{
    return { reinterpret_cast<const char*>(bytes.data()), bytes.size() };
}

// What the update needs of the file before it: the placeholder's object, the last cross-reference
// section and what the trailer names.
struct PdfTail {
    int imageObject { 0 };
    int linesObject { 0 }; // 0 where the lines' placeholder is not in the file
    std::string root, info, id;
    int size { 0 };
    std::size_t startXref { 0 };
};

std::string Match(const std::string& text, const std::regex& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

[[noreturn]] void Unshaped() { throw std::runtime_error("the page's PDF has not the shape its writer gives it"); }

// The number of the one image XObject of a placeholder's size, or 0 where there is none: its
// object's header stands before its dictionary.
int PlaceholderObject(std::string_view pdf, int width, int height)
{
    const std::string placeholder =
        "/Subtype /Image\n/Width " + std::to_string(width) + "\n/Height " + std::to_string(height) + "\n";
    const std::size_t image = pdf.find(placeholder);
    if (image == std::string_view::npos)
        return 0;
    if (pdf.find(placeholder, image + 1) != std::string_view::npos)
        Unshaped();
    const std::size_t header = pdf.rfind(" 0 obj", image);
    if (header == std::string_view::npos)
        Unshaped();
    std::size_t digits = header;
    while (digits > 0 && pdf[digits - 1] >= '0' && pdf[digits - 1] <= '9')
        --digits;
    return std::stoi(std::string(pdf.substr(digits, header - digits)));
}

PdfTail ReadTail(std::string_view pdf)
{
    PdfTail tail;
    tail.imageObject = PlaceholderObject(pdf, 3, 2);
    if (tail.imageObject == 0)
        Unshaped();
    tail.linesObject = PlaceholderObject(pdf, 2, 3);
    const std::size_t trailer = pdf.rfind("trailer");
    const std::size_t startXref = pdf.rfind("startxref");
    if (trailer == std::string_view::npos || startXref == std::string_view::npos || startXref < trailer)
        Unshaped();
    const std::string dictionary(pdf.substr(trailer, startXref - trailer));
    tail.root = Match(dictionary, std::regex(R"(/Root\s+(\d+\s+\d+\s+R))"));
    tail.info = Match(dictionary, std::regex(R"(/Info\s+(\d+\s+\d+\s+R))"));
    tail.id = Match(dictionary, std::regex(R"(/ID\s*(\[[^\]]*\]))"));
    const std::string size = Match(dictionary, std::regex(R"(/Size\s+(\d+))"));
    const std::string offset = Match(std::string(pdf.substr(startXref)), std::regex(R"(startxref\s+(\d+))"));
    if (tail.root.empty() || size.empty() || offset.empty())
        Unshaped();
    tail.size = std::stoi(size);
    tail.startXref = std::stoull(offset);
    return tail;
}

// A cross-reference entry, 20 bytes (PDF 1.7, 7.5.4).
std::string XrefEntry(std::size_t offset)
{
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    return entry;
}

} // namespace

QImage PdfImagePlaceholder()
{
    QImage placeholder(3, 2, QImage::Format_RGB32);
    placeholder.fill(QColor(255, 0, 255));
    return placeholder;
}

QImage PdfLinesPlaceholder()
{
    QImage placeholder(2, 3, QImage::Format_RGB32);
    placeholder.fill(QColor(0, 255, 255));
    return placeholder;
}

std::vector<std::uint8_t> CompressPdfLines(std::string_view content)
{
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    if (!compressor)
        throw std::bad_alloc();
    std::vector<std::uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), content.size()));
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), content.data(), content.size(), stream.data(), stream.size());
    if (size == 0)
        throw std::runtime_error("the page's lines could not be compressed");
    stream.resize(size);
    return stream;
}

std::vector<std::uint8_t> CompressPdfImage(int width, int height, const PdfImageRows& rows)
{
    std::vector<std::uint8_t> stream;
    const ByteSink collect = [&stream](std::span<const std::uint8_t> bytes) {
        stream.insert(stream.end(), bytes.begin(), bytes.end());
    };
    ParallelPngWriter writer(width, height, PngColourType::Truecolour, collect, { .zlibOnly = true });
    rows([&writer](std::span<const std::uint32_t> row) { writer.WriteRow(row); });
    writer.Finish();
    return stream;
}

void WritePdfWithImage(std::span<const std::uint8_t> pdf, int width, int height,
                       std::span<const std::uint8_t> compressed, std::optional<std::span<const std::uint8_t>> lines,
                       const ByteSink& sink)
{
    const PdfTail tail = ReadTail(Text(pdf));
    if (lines.has_value() != (tail.linesObject != 0))
        Unshaped();
    std::size_t written = 0;
    const auto write = [&](std::string_view text) {
        sink(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        written += text.size();
    };
    sink(pdf);
    written = pdf.size();
    if (!pdf.empty() && pdf.back() != '\n')
        write("\n");

    // Each object redefined or added, by number, where it starts.
    std::vector<std::pair<int, std::size_t>> offsets;
    int nextObject = tail.size;
    // A stream object with the given dictionary entries, its length an object after it.
    const auto writeStream = [&](int object, const std::string& dictionary, std::span<const std::uint8_t> stream) {
        const int lengthObject = nextObject++;
        offsets.emplace_back(object, written);
        write(std::to_string(object) + " 0 obj\n<<\n" + dictionary + "/Length " + std::to_string(lengthObject)
              + " 0 R\n>>\nstream\n");
        sink(stream);
        written += stream.size();
        write("\nendstream\nendobj\n");
        offsets.emplace_back(lengthObject, written);
        write(std::to_string(lengthObject) + " 0 obj\n" + std::to_string(stream.size()) + "\nendobj\n");
    };
    writeStream(tail.imageObject,
                "/Type /XObject\n/Subtype /Image\n/Width " + std::to_string(width) + "\n/Height "
                    + std::to_string(height)
                    + "\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /FlateDecode\n/DecodeParms << "
                      "/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns "
                    + std::to_string(width) + " >>\n",
                compressed);
    if (lines)
        writeStream(tail.linesObject,
                    "/Type /XObject\n/Subtype /Form\n/BBox [0 0 1 1]\n/Resources << >>\n/Filter /FlateDecode\n",
                    *lines);

    const std::size_t xref = written;
    std::ranges::sort(offsets);
    std::string update = "xref\n";
    for (const auto& [object, offset] : offsets)
        update += std::to_string(object) + " 1\n" + XrefEntry(offset);
    update += "trailer\n<<\n/Size " + std::to_string(nextObject) + "\n/Root " + tail.root + "\n";
    if (!tail.info.empty())
        update += "/Info " + tail.info + "\n";
    if (!tail.id.empty())
        update += "/ID " + tail.id + "\n";
    update += "/Prev " + std::to_string(tail.startXref) + "\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    write(update);
}

} // namespace orvane
