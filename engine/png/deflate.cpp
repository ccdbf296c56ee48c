// The encoder behind ZlibEncoder: zlib's deflate_slow over a sliding window. Its parts live beside
// it: the code tables (deflate_format.h), the match finder (deflate_hash_chains.h), the blocks
// (deflate_block_encoder.h, with the Huffman codes of deflate_huffman.h and the output of
// deflate_bit_writer.h) and the checksum (deflate_adler32.h).
#include "png/deflate.h"

#include "png/deflate_adler32.h"
#include "png/deflate_block_encoder.h"
#include "png/deflate_format.h"
#include "png/deflate_hash_chains.h"
#include "png/deflate_heap_array.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvane {

using namespace deflate_internal;

namespace {

// The match compare reads whole words, possibly a few bytes past the 258 it can use.
constexpr unsigned kWindowPadding = 512;

// zlib's configuration_table for the levels that use deflate_slow.
struct LevelLimits {
    unsigned good;        // a previous match this long quarters the search
    unsigned lazy;        // a previous match this long is taken without a search
    unsigned nice;        // a match this long ends the search
    unsigned chain;       // candidates a search visits at most
    unsigned headerFlags; // the zlib header's FLEVEL
};

LevelLimits LimitsOf(int level)
{
    switch (level) {
    case 4: return { 4, 4, 16, 16, 1 };
    case 5: return { 8, 16, 32, 32, 1 };
    case 6: return { 8, 16, 128, 128, 2 };
    case 7: return { 8, 32, 128, 256, 3 };
    case 8: return { 32, 128, 258, 1024, 3 };
    case 9: return { 32, 258, 258, 4096, 3 };
    default: throw std::invalid_argument("deflate level " + std::to_string(level) + " is not one of 4 to 9");
    }
}

enum class Framing : std::uint8_t { kZlib, kRaw };

} // namespace

// zlib's deflate_slow with its window handling. Positions are window indexes as in zlib, and 0
// doubles as "none".
class ZlibEncoder::Engine {
public:
    Engine(ByteSink sink, int level, Framing framing)
        : m_limits(LimitsOf(level))
        , m_framing(framing)
        , m_block(std::move(sink))
    {
        if (framing == Framing::kZlib)
            m_block.Output().PutBytes(ZlibHeader(level));
    }

    // zlib's deflateSetDictionary on a new raw stream: the last window's worth of `history` goes
    // into the window as input already sent. Its strings join the hash chains once the input after
    // it arrives, since the chains hash more bytes than zlib's three.
    void SetDictionary(std::span<const std::uint8_t> history)
    {
        if (history.size() > kWindowSize)
            history = history.last(kWindowSize);
        std::memcpy(m_window.Data(), history.data(), history.size());
        m_strStart = static_cast<unsigned>(history.size());
        m_blockStart = m_strStart;
        m_dictionaryUninserted = m_strStart;
    }

    void Write(std::span<const std::uint8_t> input)
    {
        if (m_finished || input.empty())
            return;
        if (m_framing == Framing::kZlib)
            m_adler.Update(input);
        m_input = input;
        Compress(false);
    }

    // Z_FINISH, or with `last` false Z_SYNC_FLUSH, after which the engine takes no more input.
    void Finish(bool last = true)
    {
        if (m_finished)
            return;
        m_finished = true;
        Compress(true, last);
        if (m_framing == Framing::kRaw) {
            m_block.Output().Drain();
            return;
        }
        const std::uint32_t adler = m_adler.Value();
        const std::array<std::uint8_t, 4> trailer { static_cast<std::uint8_t>(adler >> 24),
                                                    static_cast<std::uint8_t>(adler >> 16),
                                                    static_cast<std::uint8_t>(adler >> 8),
                                                    static_cast<std::uint8_t>(adler) };
        m_block.Output().PutBytes(trailer);
        m_block.Output().Drain();
    }

private:
    // deflate_slow: each position is inserted in the hash chains, then a match found at one
    // position is only taken if the next position has no longer one. Flattened, so that the match
    // finder runs inside this loop instead of being called at nearly every byte.
    [[gnu::flatten]] void Compress(bool finishing, bool last = true)
    {
        for (;;) {
            if (m_lookahead < kMinLookahead) {
                FillWindow();
                if (m_lookahead < kMinLookahead && !finishing)
                    return;
                if (m_lookahead == 0)
                    break;
            }
            unsigned hashHead = 0;
            if (m_lookahead >= kMinMatch)
                hashHead = m_chains.Insert(m_window.Data(), m_strStart);
            m_prevLength = m_matchLength;
            m_prevMatch = m_matchStart;
            m_matchLength = kMinMatch - 1;
            if (hashHead != 0 && m_prevLength < m_limits.lazy && m_strStart - hashHead <= kMaxDistance) {
                m_matchLength = LongestMatch(hashHead);
                if (m_matchLength == kMinMatch && m_strStart - m_matchStart > kTooFar)
                    m_matchLength = kMinMatch - 1;
            }
            if (m_prevLength >= kMinMatch && m_matchLength <= m_prevLength) {
                EmitPreviousMatch();
            } else if (m_matchAvailable) {
                if (m_block.AddLiteral(m_window[m_strStart - 1]))
                    FlushBlock(false);
                ++m_strStart;
                --m_lookahead;
            } else {
                m_matchAvailable = true;
                ++m_strStart;
                --m_lookahead;
            }
        }
        if (m_matchAvailable) {
            m_block.AddLiteral(m_window[m_strStart - 1]);
            m_matchAvailable = false;
        }
        if (last) {
            FlushBlock(true);
            return;
        }
        // A sync flush: the block so far, if it holds anything, then an empty stored block.
        if (!m_block.Empty())
            FlushBlock(false);
        m_block.AlignWithEmptyStoredBlock();
    }

    // zlib's longest_match: sets the match start only when it finds a match longer than the
    // previous one, and never claims more than the lookahead.
    unsigned LongestMatch(unsigned hashHead)
    {
        const SearchRequest request { m_window.Data(),
                                      m_strStart,
                                      hashHead,
                                      m_strStart > kMaxDistance ? m_strStart - kMaxDistance : 0,
                                      m_prevLength >= m_limits.good ? m_limits.chain / 4 : m_limits.chain,
                                      std::min(m_limits.nice, m_lookahead),
                                      m_prevLength };
        const SearchResult result = m_chains.Search(request);
        if (result.improved)
            m_matchStart = result.start;
        return std::min(result.length, m_lookahead);
    }

    void EmitPreviousMatch()
    {
        // The strings at the match's last two positions lack the bytes to hash near the end.
        const unsigned maxInsert = m_strStart + m_lookahead - kMinMatch;
        const bool full = m_block.AddMatch(m_strStart - 1 - m_prevMatch, m_prevLength - kMinMatch);
        m_lookahead -= m_prevLength - 1;
        // strstart - 1 and strstart are in already; the rest of the match goes in but for the
        // positions too close to the end of the input to hash.
        const unsigned last = std::min(m_strStart + m_prevLength - 2, maxInsert);
        if (m_strStart + 1 <= last)
            m_chains.InsertRange(m_window.Data(), m_strStart + 1, last);
        m_strStart += m_prevLength - 1;
        m_matchAvailable = false;
        m_matchLength = kMinMatch - 1;
        if (full)
            FlushBlock(false);
    }

    void FlushBlock(bool last)
    {
        const std::uint8_t* stored = m_blockStart >= 0 ? m_window.Data() + m_blockStart : nullptr;
        m_block.Flush(stored, static_cast<std::uint64_t>(static_cast<std::int64_t>(m_strStart) - m_blockStart), last);
        m_blockStart = m_strStart;
    }

    // Reads input while the lookahead is short, sliding the window down by 32 KiB first when the
    // search position nears its end. When the window slides depends on how much input had arrived,
    // which is why zlib's output depends a little on the size of its deflate calls.
    //
    // zlib zeroes the 258 bytes past the data that were never written (high_water); starting from
    // a zeroed window gives the same bytes there.
    void FillWindow()
    {
        do {
            unsigned more = kBufferSize - m_lookahead - m_strStart;
            if (m_strStart >= kWindowSize + kMaxDistance) {
                SlideWindow(more);
                more += kWindowSize;
            }
            if (m_input.empty())
                break;
            const std::size_t n = std::min<std::size_t>(m_input.size(), more);
            std::memcpy(m_window.Data() + m_strStart + m_lookahead, m_input.data(), n);
            m_input = m_input.subspan(n);
            m_lookahead += static_cast<unsigned>(n);
            if (m_dictionaryUninserted > 0)
                InsertDictionary();
        } while (m_lookahead < kMinLookahead && !m_input.empty());
    }

    // The dictionary's strings, in zlib's order: all but the last two at once, those two as the
    // input after them arrives (zlib's s->insert), each once the two bytes after its start are in.
    void InsertDictionary()
    {
        const unsigned end = m_dictionaryUninserted; // the dictionary is the window's start
        if (end + m_lookahead < kMinMatch)
            return;
        const unsigned reach = std::min(end - 1, end + m_lookahead - kMinMatch);
        if (m_dictionaryInserted <= reach) {
            m_chains.InsertRange(m_window.Data(), m_dictionaryInserted, reach);
            m_dictionaryInserted = reach + 1;
        }
        if (m_dictionaryInserted >= end)
            m_dictionaryUninserted = 0;
    }

    // Copies only the valid part of the upper half, so the bytes past the data stay as zlib has
    // them.
    void SlideWindow(unsigned more)
    {
        std::memcpy(m_window.Data(), m_window.Data() + kWindowSize, kWindowSize - more);
        m_matchStart -= kWindowSize;
        m_strStart -= kWindowSize;
        m_blockStart -= kWindowSize;
        m_chains.Slide();
    }

    LevelLimits m_limits;
    Framing m_framing;
    HeapArray<std::uint8_t> m_window { kBufferSize + kWindowPadding, Initially::Zero };
    HashChains m_chains;
    std::span<const std::uint8_t> m_input;
    unsigned m_strStart { 0 };
    unsigned m_lookahead { 0 };
    unsigned m_matchStart { 0 };
    unsigned m_prevMatch { 0 };
    unsigned m_matchLength { kMinMatch - 1 };
    unsigned m_prevLength { kMinMatch - 1 };
    bool m_matchAvailable { false };
    std::int64_t m_blockStart { 0 }; // negative once the block's start has slid out of the window
    BlockEncoder m_block;
    Adler32 m_adler;
    bool m_finished { false };
    unsigned m_dictionaryUninserted { 0 }; // the dictionary's end while some of it is not in the chains
    unsigned m_dictionaryInserted { 0 };   // its strings before this are in
};

std::array<std::uint8_t, 2> ZlibHeader(int level)
{
    // Check bits make the pair, read big-endian, a multiple of 31.
    constexpr unsigned kMethodAndWindow = 8 | ((15 - 8) << 4);
    const unsigned header = (kMethodAndWindow << 8) | (LimitsOf(level).headerFlags << 6);
    return { static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header + 31 - header % 31) };
}

ZlibEncoder::ZlibEncoder(ByteSink sink, int level)
    : m_engine(std::make_unique<Engine>(std::move(sink), level, Framing::kZlib))
{
}

ZlibEncoder::~ZlibEncoder() = default;

void ZlibEncoder::Write(std::span<const std::uint8_t> input) { m_engine->Write(input); }

void ZlibEncoder::Finish() { m_engine->Finish(); }

struct DeflatePieceEncoder::State {
    std::optional<ZlibEncoder::Engine> engine;
};

DeflatePieceEncoder::DeflatePieceEncoder(int level)
    : m_level(level)
    , m_state(std::make_unique<State>())
{
    (void)LimitsOf(level);
}

DeflatePieceEncoder::~DeflatePieceEncoder() = default;

void DeflatePieceEncoder::Compress(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece,
                                   bool last, const ByteSink& sink)
{
    auto& engine = m_state->engine;
    engine.reset();
    engine.emplace(sink, m_level, Framing::kRaw);
    if (!history.empty())
        engine->SetDictionary(history);
    engine->Write(piece);
    engine->Finish(last);
}

void DeflatePiece(std::span<const std::uint8_t> history, std::span<const std::uint8_t> piece, bool last, int level,
                  const ByteSink& sink)
{
    DeflatePieceEncoder(level).Compress(history, piece, last, sink);
}

} // namespace orvane
