#include "png/parallel_png_writer.h"

#include "core/processors.h"
#include "png/deflate_pieces.h"
#include "png/png_chunks.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace orvane {
namespace {

unsigned ThreadsFor(const ParallelPngOptions& options)
{
    return options.threads != 0 ? options.threads : UsableProcessors();
}

} // namespace

ParallelPngWriter::ParallelPngWriter(int width, int height, PngColourType colourType, const ByteSink& sink,
                                     ParallelPngOptions options)
    : m_width(width)
    , m_height(height)
    , m_colourType(colourType)
    , m_sink(sink)
    , m_options(options)
    , m_idat(sink)
{
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("a PNG image has at least one row and column");
    // An unknown level is refused before anything is written.
    const auto header = DeflatePieceCompressor(options.level).ZlibHeader();
    m_options.threads = ThreadsFor(options);
    if (options.zlibOnly) {
        WriteData(header);
        return;
    }
    WritePngHeader(sink, width, height, colourType);
    if (options.pixelsPerMetre > 0) {
        std::vector<std::uint8_t> phys;
        AppendBigEndian32(phys, options.pixelsPerMetre);
        AppendBigEndian32(phys, options.pixelsPerMetre);
        phys.push_back(1); // the unit is the metre
        std::vector<std::uint8_t> chunk;
        AppendPngChunk(chunk, "pHYs", phys);
        sink(chunk);
    }
    m_idat.Write(header);
}

void ParallelPngWriter::WriteData(std::span<const std::uint8_t> bytes)
{
    if (m_options.zlibOnly)
        m_sink(bytes);
    else
        m_idat.Write(bytes);
}

ParallelPngWriter::~ParallelPngWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_jobsChanged.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ParallelPngWriter::Work()
{
    std::unique_ptr<DeflatePieceCompressor> compressor;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        Piece piece;
        try {
            if (!compressor)
                compressor = std::make_unique<DeflatePieceCompressor>(m_options.level);
            compressor->Compress(job.data, job.last, piece.deflated);
            piece.adler = libdeflate_adler32(1, job.data.data(), job.data.size());
        } catch (...) {
            piece.error = std::current_exception();
        }
        piece.data = std::move(job.data);
        {
            const std::lock_guard lock(m_mutex);
            m_done.emplace(job.index, std::move(piece));
        }
        m_piecesChanged.notify_all();
    }
}

std::span<std::uint8_t> ParallelPngWriter::NextScanline(PngColourType colourType, std::size_t size)
{
    if (m_finished || m_rows == m_height || colourType != m_colourType || size != static_cast<std::size_t>(m_width))
        throw std::logic_error("a PNG row of the wrong kind or size, or one too many");
    const std::size_t bytes = 1 + size * (colourType == PngColourType::Grey ? 1 : 3);
    if (m_filling.capacity() == 0) {
        if (m_spare.empty()) {
            m_filling.reserve(m_options.pieceBytes + bytes);
        } else {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
            m_filling.clear();
        }
    }
    m_filling.resize(m_filling.size() + bytes);
    ++m_rows;
    return std::span(m_filling).last(bytes);
}

void ParallelPngWriter::WriteRow(std::span<const std::uint32_t> pixels)
{
    AddRow(pixels, m_above, PngColourType::Truecolour, FilterRowUp);
}

void ParallelPngWriter::WriteRow(std::span<const std::uint8_t> grey)
{
    AddRow(grey, m_greyAbove, PngColourType::Grey, FilterGreyRowUp);
}

template <class Pixel, class Filter>
void ParallelPngWriter::AddRow(std::span<const Pixel> pixels, std::vector<Pixel>& above, PngColourType colourType,
                               Filter filter)
{
    const std::span<std::uint8_t> scanline = NextScanline(colourType, pixels.size());
    above.resize(pixels.size());
    filter(pixels, above, scanline);
    std::ranges::copy(pixels, above.begin());
    if (m_filling.size() >= m_options.pieceBytes && m_rows < m_height)
        Submit(false);
}

void ParallelPngWriter::Submit(bool last)
{
    // Once as many pieces are being compressed as there are threads, the oldest is waited for.
    WriteFinished(m_options.threads - 1);
    Job job { m_submitted++, std::move(m_filling), last };
    m_filling = {};
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // A worker for each piece compressed at once, started as they are first needed.
        if (m_workers.size() < m_options.threads && m_workers.size() < m_submitted - m_written)
            m_workers.emplace_back([this] { Work(); });
    }
    m_jobsChanged.notify_one();
}

void ParallelPngWriter::WriteFinished(std::size_t keepInFlight)
{
    while (m_submitted - m_written > keepInFlight) {
        Piece piece;
        {
            std::unique_lock lock(m_mutex);
            m_piecesChanged.wait(lock, [this] { return m_done.contains(m_written); });
            auto found = m_done.find(m_written);
            piece = std::move(found->second);
            m_done.erase(found);
        }
        ++m_written;
        if (piece.error)
            std::rethrow_exception(piece.error);
        WriteData(piece.deflated);
        m_adler =
            static_cast<std::uint32_t>(adler32_combine(m_adler, piece.adler, static_cast<z_off_t>(piece.data.size())));
        m_spare.push_back(std::move(piece.data));
    }
}

void ParallelPngWriter::Finish()
{
    if (m_finished)
        return;
    if (m_rows != m_height)
        throw std::logic_error("a PNG image finished before its last row");
    Submit(true);
    WriteFinished(0);
    m_finished = true;
    const std::uint8_t trailer[4] = { static_cast<std::uint8_t>(m_adler >> 24),
                                      static_cast<std::uint8_t>(m_adler >> 16), static_cast<std::uint8_t>(m_adler >> 8),
                                      static_cast<std::uint8_t>(m_adler) };
    WriteData(trailer);
    if (m_options.zlibOnly)
        return;
    m_idat.Finish();
    WritePngEnd(m_sink);
}

} // namespace orvane
