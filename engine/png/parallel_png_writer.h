// A PNG writer for images too large to wait for one thread: the rows come in order, as they are
// drawn, each with the Up filter, and their image data is deflated in pieces on worker threads by
// libdeflate (deflate_pieces.h) and joined into one zlib stream.
// For images whose bytes nothing else fixes; the saved maps of the designed sizes keep
// EncodePng's.
#pragma once

#include "core/file_io.h"
#include "png/deflate_pieces.h"
#include "png/png_shared.h"
#include "png/png_writer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace orvane {

struct ParallelPngOptions {
    // libdeflate's level, or chosen by the content (kPieceLevelByContent: see there what it costs).
    int level { kPieceLevelByContent };
    // Pieces compressed at once; 0 takes one a processor.
    unsigned threads { 0 };
    // Image data a piece holds, at least: whole rows, so a piece ends on a row. Each is compressed
    // on its own, so larger pieces compress a little better.
    std::size_t pieceBytes { std::size_t { 1 } << 20 };
    // The pixels' size for printing, in a pHYs chunk; 0 writes none.
    std::uint32_t pixelsPerMetre { 0 };
    // Only the image data's zlib stream, without the file's signature and chunks around it: for a
    // PDF's image, whose Flate filter reads PNG's filtered rows with its PNG predictors.
    bool zlibOnly { false };
};

class ParallelPngWriter {
public:
    // Writes the signature and IHDR of an image of `width` × `height`, 8 bits a sample, as
    // truecolour or grey, at once.
    ParallelPngWriter(int width, int height, PngColourType colourType, const ByteSink& sink,
                      ParallelPngOptions options = {});
    // Stops the workers once the pieces they hold are done; writes nothing more.
    ~ParallelPngWriter();
    ParallelPngWriter(const ParallelPngWriter&) = delete;
    ParallelPngWriter& operator=(const ParallelPngWriter&) = delete;

    // The next row: 32-bit pixels (fourth byte dropped) for truecolour, bytes for grey; `width`
    // of them. Raises std::logic_error for a row too many, of the wrong size or kind.
    void WriteRow(std::span<const std::uint32_t> pixels);
    void WriteRow(std::span<const std::uint8_t> grey);

    // Compresses the last piece and writes the rest of the file; every row must have been given.
    void Finish();

private:
    struct Job {
        std::size_t index { 0 };
        std::vector<std::uint8_t> data;
        bool last { false };
    };
    struct Piece {
        std::vector<std::uint8_t> deflated;
        std::vector<std::uint8_t> data; // handed back to be filled again
        std::uint32_t adler { 0 };
        std::exception_ptr error;
    };

    [[nodiscard]] std::span<std::uint8_t> NextScanline(PngColourType colourType, std::size_t size);
    // The row Up-filtered against `above`, which then becomes it.
    template <class Pixel, class Filter>
    void AddRow(std::span<const Pixel> pixels, std::vector<Pixel>& above, PngColourType colourType, Filter filter);
    void Submit(bool last);
    void WriteFinished(std::size_t keepInFlight);
    void WriteData(std::span<const std::uint8_t> bytes);
    void Work();

    int m_width;
    int m_height;
    PngColourType m_colourType;
    const ByteSink& m_sink;
    ParallelPngOptions m_options;
    IdatWriter m_idat;
    int m_rows { 0 };
    std::vector<std::uint32_t> m_above; // the row before, zeros before the first
    std::vector<std::uint8_t> m_greyAbove;
    std::vector<std::uint8_t> m_filling;
    std::vector<std::vector<std::uint8_t>> m_spare; // buffers of pieces written, to fill again
    std::size_t m_submitted { 0 };
    std::size_t m_written { 0 };
    std::uint32_t m_adler { 1 };
    bool m_finished { false };

    std::mutex m_mutex;
    std::condition_variable m_jobsChanged;
    std::condition_variable m_piecesChanged;
    std::deque<Job> m_jobs;
    std::map<std::size_t, Piece> m_done; // by index
    bool m_stopping { false };
    std::vector<std::thread> m_workers;
};

} // namespace orvane
