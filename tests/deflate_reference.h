// zlib and our encoder side by side, as the PNG writer drives a compressor: one call a piece of
// the input, then the end of the stream. The deflate tests and the differential fuzz target
// compare the two through these.
#pragma once

#include "png/deflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace orvane::test {

using Bytes = std::vector<std::uint8_t>;
using Pieces = std::vector<std::size_t>; // sizes of consecutive calls

// zlib at `level`, window 15, memory level 8, default strategy: deflate(Z_NO_FLUSH) a piece, then
// Z_FINISH. Its output does not depend on how much room each call has, so one buffer of the
// stream's bound takes it all.
inline Bytes ZlibCompress(std::span<const std::uint8_t> data, const Pieces& pieces, int level = kMapDeflateLevel)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    Bytes out(deflateBound(&stream, data.size()) + 1024);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    for (const std::size_t size : pieces) {
        stream.next_in = const_cast<std::uint8_t*>(data.data() + at);
        stream.avail_in = static_cast<uInt>(size);
        deflate(&stream, Z_NO_FLUSH); // Z_BUF_ERROR for an empty piece changes nothing
        at += size;
    }
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Our encoder, one Write a piece, then Finish.
inline Bytes OurCompress(std::span<const std::uint8_t> data, const Pieces& pieces, int level = kMapDeflateLevel)
{
    Bytes out;
    ZlibEncoder encoder(
        [&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }, level);
    std::size_t at = 0;
    for (const std::size_t size : pieces) {
        encoder.Write(data.subspan(at, size));
        at += size;
    }
    encoder.Finish();
    return out;
}

// Our encoder given the whole input at once, cut into pieces of `piece` bytes, with the later part
// parsed ahead from `aheadFrom` (0: where the encoder chooses).
inline Bytes OurCompressAll(std::span<const std::uint8_t> data, std::size_t piece, std::size_t aheadFrom,
                            int level = kMapDeflateLevel)
{
    Bytes out;
    ZlibEncoder encoder(
        [&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }, level);
    encoder.WriteAll(data, piece, aheadFrom);
    return out;
}

// Pieces of `piece` bytes each, the last one shorter.
inline Pieces EvenPieces(std::size_t size, std::size_t piece)
{
    Pieces pieces(size / piece, piece);
    if (size % piece != 0)
        pieces.push_back(size % piece);
    return pieces;
}

// zlib compressing one piece of a raw stream after `history`, as DeflatePiece promises to.
inline Bytes ZlibDeflatePiece(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece, bool last,
                              int level)
{
    z_stream stream {};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    if (!history.empty() && deflateSetDictionary(&stream, history.data(), static_cast<uInt>(history.size())) != Z_OK)
        std::abort();
    Bytes out(deflateBound(&stream, piece.size()) + 1024);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = const_cast<std::uint8_t*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    deflate(&stream, Z_NO_FLUSH);
    const int status = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (status != (last ? Z_STREAM_END : Z_OK))
        std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline Bytes OurDeflatePiece(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece, bool last,
                             int level)
{
    Bytes out;
    DeflatePiece(history, piece, last, level,
                 [&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    return out;
}

} // namespace orvane::test
