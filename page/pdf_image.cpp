#include "page/pdf_image.h"

#include "png/parallel_png_writer.h"

#include <cstdio>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>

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
    std::string root, info, id;
    int size { 0 };
    std::size_t startXref { 0 };
};

std::string Match(const std::string& text, const std::regex& pattern)
{
    std::smatch match;
    return std::regex_search(text, match, pattern) ? match[1].str() : std::string();
}

PdfTail ReadTail(std::string_view pdf)
{
    PdfTail tail;
    const auto fail = [] { throw std::runtime_error("the page's PDF has not the shape its writer gives it"); };
    // The one image XObject of the placeholder's size: its object's header stands before its
    // dictionary.
    constexpr std::string_view kPlaceholder = "/Subtype /Image\n/Width 3\n/Height 2\n";
    const std::size_t image = pdf.find(kPlaceholder);
    if (image == std::string_view::npos || pdf.find(kPlaceholder, image + 1) != std::string_view::npos)
        fail();
    const std::size_t header = pdf.rfind(" 0 obj", image);
    if (header == std::string_view::npos)
        fail();
    std::size_t digits = header;
    while (digits > 0 && pdf[digits - 1] >= '0' && pdf[digits - 1] <= '9')
        --digits;
    tail.imageObject = std::stoi(std::string(pdf.substr(digits, header - digits)));
    const std::size_t trailer = pdf.rfind("trailer");
    const std::size_t startXref = pdf.rfind("startxref");
    if (trailer == std::string_view::npos || startXref == std::string_view::npos || startXref < trailer)
        fail();
    const std::string dictionary(pdf.substr(trailer, startXref - trailer));
    tail.root = Match(dictionary, std::regex(R"(/Root\s+(\d+\s+\d+\s+R))"));
    tail.info = Match(dictionary, std::regex(R"(/Info\s+(\d+\s+\d+\s+R))"));
    tail.id = Match(dictionary, std::regex(R"(/ID\s*(\[[^\]]*\]))"));
    const std::string size = Match(dictionary, std::regex(R"(/Size\s+(\d+))"));
    const std::string offset = Match(std::string(pdf.substr(startXref)), std::regex(R"(startxref\s+(\d+))"));
    if (tail.root.empty() || size.empty() || offset.empty())
        fail();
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
                       std::span<const std::uint8_t> compressed, const ByteSink& sink)
{
    const PdfTail tail = ReadTail(Text(pdf));
    std::size_t written = 0;
    const auto write = [&](std::string_view text) {
        sink(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        written += text.size();
    };
    sink(pdf);
    written = pdf.size();
    if (!pdf.empty() && pdf.back() != '\n')
        write("\n");

    const int lengthObject = tail.size;
    const std::size_t imageOffset = written;
    write(std::to_string(tail.imageObject) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width "
          + std::to_string(width) + "\n/Height " + std::to_string(height)
          + "\n/BitsPerComponent 8\n/ColorSpace /DeviceRGB\n/Filter /FlateDecode\n/DecodeParms << /Predictor 15 "
            "/Colors 3 /BitsPerComponent 8 /Columns "
          + std::to_string(width) + " >>\n/Length " + std::to_string(lengthObject) + " 0 R\n>>\nstream\n");
    const std::size_t streamLength = compressed.size();
    sink(compressed);
    written += streamLength;
    write("\nendstream\nendobj\n");
    const std::size_t lengthOffset = written;
    write(std::to_string(lengthObject) + " 0 obj\n" + std::to_string(streamLength) + "\nendobj\n");

    const std::size_t xref = written;
    std::string update = "xref\n" + std::to_string(tail.imageObject) + " 1\n" + XrefEntry(imageOffset)
        + std::to_string(lengthObject) + " 1\n" + XrefEntry(lengthOffset) + "trailer\n<<\n/Size "
        + std::to_string(lengthObject + 1) + "\n/Root " + tail.root + "\n";
    if (!tail.info.empty())
        update += "/Info " + tail.info + "\n";
    if (!tail.id.empty())
        update += "/ID " + tail.id + "\n";
    update += "/Prev " + std::to_string(tail.startXref) + "\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    write(update);
}

} // namespace orvane
