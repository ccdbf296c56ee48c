// The map of a PDF page as an image of our own: Qt's PDF writer keeps an image whole and compresses
// it on one thread, so the page is written by Qt with a placeholder in the map's place, and the
// file is followed by an incremental update (PDF 1.7, 7.5.6) that gives the placeholder's object
// the map's pixels: RGB, 8 bits a sample, Flate with PNG's Up filter on every row (its
// /Predictor 15), the rows compressed on every core as they are drawn, never held whole but
// compressed, so that the map is drawn while Qt paints the rest of the page.
#pragma once

#include "core/file_io.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace orvane {

// The image Qt is given in the map's place: 3 x 2 pixels, a size no other image of a page has.
[[nodiscard]] QImage PdfImagePlaceholder();

// The image Qt is given in the place of the map's lines: 2 x 3 pixels. The update makes it a form
// (PDF 1.7, 8.10) whose content draws them in the map's pixels.
[[nodiscard]] QImage PdfLinesPlaceholder();

// The compressed content stream of the lines' form, from PdfLinePaths' text.
[[nodiscard]] std::vector<std::uint8_t> CompressPdfLines(std::string_view content);

// Calls back with each row of the image, top to bottom, `width` pixels (red << 16 | green << 8 |
// blue; the fourth byte ignored).
using PdfImageRows = std::function<void(const std::function<void(std::span<const std::uint32_t>)>& row)>;

// The image stream of `width` x `height` pixels whose rows `rows` gives: its filtered rows,
// compressed on every core as they come, held only compressed.
[[nodiscard]] std::vector<std::uint8_t> CompressPdfImage(int width, int height, const PdfImageRows& rows);

// Writes `pdf`, a file Qt wrote whose one image is the placeholder, then the update that makes it
// the image of `width` x `height` whose stream CompressPdfImage made, and where `lines` are given,
// the lines' placeholder their form. Raises std::runtime_error when `pdf` is not such a file.
void WritePdfWithImage(std::span<const std::uint8_t> pdf, int width, int height,
                       std::span<const std::uint8_t> compressed, std::optional<std::span<const std::uint8_t>> lines,
                       const ByteSink& sink);

} // namespace orvane
