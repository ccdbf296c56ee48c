// Our own deflate encoder for PNG image data. It writes, byte for byte, the zlib stream that zlib
// 1.2.13 writes with deflateInit2(level, Z_DEFLATED, window bits 15, memory level 8,
// Z_DEFAULT_STRATEGY) and deflate(Z_NO_FLUSH) once per Write, then deflate(Z_FINISH), for the
// levels that search lazily (4 to 9): same matches, same blocks, same Huffman trees. Saved maps,
// at level 7, therefore stay identical to those the zlib-based writer produced, only sooner.
#pragma once

#include "core/file_io.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace orvane {

// The level of the saved maps' bytes.
constexpr int kMapDeflateLevel = 7;
// The levels the encoder knows: zlib's own that search lazily.
constexpr int kMinDeflateLevel = 4;
constexpr int kMaxDeflateLevel = 9;

// Writes the zlib stream that zlib's deflate writes at `level` (4 to 9; anything else raises
// std::invalid_argument), window 15, memory level 8, default strategy.
//
// zlib's output depends, in rare cases, on how the input is cut into deflate calls (its window
// slides at a position that depends on how much input it holds), so the stream equals zlib's when
// zlib is given the same pieces: one Write per deflate call. One encoder per stream and per
// thread; there is no shared state.
class ZlibEncoder {
public:
    // Allocates all state, once; throws only std::bad_alloc (and std::invalid_argument for a
    // level it does not know).
    explicit ZlibEncoder(ByteSink sink, int level = kMapDeflateLevel);
    ~ZlibEncoder();
    ZlibEncoder(const ZlibEncoder&) = delete;
    ZlibEncoder& operator=(const ZlibEncoder&) = delete;

    // Compresses `input` (any size, including none). Output goes to the sink each time the
    // internal buffer of some KB fills; exceptions of the sink reach the caller.
    void Write(std::span<const std::uint8_t> input);

    // Writes the last block and the Adler-32 trailer and hands over everything left. Write and
    // Finish do nothing once the stream is finished.
    void Finish();

    // The stream of `data` as Write calls of `piece` bytes each (the last one shorter) and Finish
    // would write it, on two threads where the process may use two processors: a second one
    // parses the later half ahead, and this one writes what it found from where their parses
    // agree. `aheadFrom`, a multiple of 32768 at least 32768 into the data, says where the second
    // one starts (0: a little past the middle, or nowhere for data too short to gain). After
    // earlier Writes, it is those Writes' stream continued, on this thread alone.
    void WriteAll(std::span<const std::uint8_t> data, std::size_t piece, std::size_t aheadFrom = 0);

private:
    friend class DeflatePieceEncoder;
    class Engine;
    std::unique_ptr<Engine> m_engine;
};

// The two bytes that start a zlib stream of `level` (RFC 1950 2.2): deflate with a 32 KiB window,
// the level's flags as zlib sets them, and check bits.
[[nodiscard]] std::array<std::uint8_t, 2> ZlibHeader(int level);

// Compresses `piece` as one stretch of a raw deflate stream (RFC 1951) that pieces compressed
// apart, on as many threads, join into: its matches may reach back into `history`, the input just
// before it (only its last 32 KiB count), and unless it is the `last`, the piece ends on a byte
// boundary with an empty stored block, so that the next one can start a block of its own. The
// bytes are zlib's for deflateInit2(level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY),
// deflateSetDictionary(history) when there is any, deflate(piece, Z_NO_FLUSH), then
// deflate(Z_SYNC_FLUSH), or Z_FINISH for the last piece.
void DeflatePiece(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece, bool last, int level,
                  const ByteSink& sink);

// DeflatePiece for a thread that compresses many pieces: the encoder's half a megabyte of state is
// set up anew in the same memory for each, not allocated and faulted in again.
class DeflatePieceEncoder {
public:
    explicit DeflatePieceEncoder(int level); // std::invalid_argument for a level it does not know
    ~DeflatePieceEncoder();
    DeflatePieceEncoder(const DeflatePieceEncoder&) = delete;
    DeflatePieceEncoder& operator=(const DeflatePieceEncoder&) = delete;

    void Compress(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece, bool last,
                  const ByteSink& sink);

private:
    struct State;
    int m_level;
    std::unique_ptr<State> m_state;
};

} // namespace orvane
