// Our own deflate encoder for PNG image data. It writes, byte for byte, the zlib stream that zlib
// 1.2.13 writes with deflateInit2(level 7, Z_DEFLATED, window bits 15, memory level 8,
// Z_DEFAULT_STRATEGY) and deflate(Z_NO_FLUSH) once per Write, then deflate(Z_FINISH): same
// matches, same blocks, same Huffman trees. Saved maps therefore stay identical to those the
// zlib-based writer produced, only sooner.
#pragma once

#include "core/file_io.h"

#include <cstdint>
#include <memory>
#include <span>

namespace orvane {

// Writes the zlib stream that zlib's deflate writes at level 7, window 15, memory level 8, default
// strategy.
//
// zlib's output depends, in rare cases, on how the input is cut into deflate calls (its window
// slides at a position that depends on how much input it holds), so the stream equals zlib's when
// zlib is given the same pieces: one Write per deflate call. One encoder per stream and per
// thread; there is no shared state.
class ZlibEncoder {
public:
    // Allocates all state, once; throws only std::bad_alloc.
    explicit ZlibEncoder(ByteSink sink);
    ~ZlibEncoder();
    ZlibEncoder(const ZlibEncoder&) = delete;
    ZlibEncoder& operator=(const ZlibEncoder&) = delete;

    // Compresses `input` (any size, including none). Output goes to the sink each time the
    // internal buffer of some KB fills; exceptions of the sink reach the caller.
    void Write(std::span<const std::uint8_t> input);

    // Writes the last block and the Adler-32 trailer and hands over everything left. Write and
    // Finish do nothing once the stream is finished.
    void Finish();

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

} // namespace orvane
