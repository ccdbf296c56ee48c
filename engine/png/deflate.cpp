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
#include <utility>

namespace orvane {

using namespace deflate_internal;

namespace {

// The match compare reads whole words, possibly a few bytes past the 258 it can use.
constexpr unsigned kWindowPadding = 512;

} // namespace

// zlib's deflate_slow with its window handling. Positions are window indexes as in zlib, and 0
// doubles as "none".
class ZlibEncoder::Engine {
public:
    explicit Engine(ByteSink sink)
        : m_block(std::move(sink))
    {
        // The zlib header (RFC 1950 2.2): deflate with a 32 KiB window, the level flags zlib gives
        // levels 7 to 9, and check bits that make the pair a multiple of 31.
        constexpr unsigned kMethodAndWindow = 8 | ((15 - 8) << 4);
        constexpr unsigned kLevelFlags = 3 << 6;
        constexpr unsigned kHeader = (kMethodAndWindow << 8) | kLevelFlags;
        m_block.Output().PutBytes(std::array<std::uint8_t, 2> { kHeader >> 8, (kHeader + 31 - kHeader % 31) & 0xFF });
    }

    void Write(std::span<const std::uint8_t> input)
    {
        if (m_finished || input.empty())
            return;
        m_adler.Update(input);
        m_input = input;
        Compress(false);
    }

    void Finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Compress(true);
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
    [[gnu::flatten]] void Compress(bool finishing)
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
            if (hashHead != 0 && m_prevLength < kMaxLazy && m_strStart - hashHead <= kMaxDistance) {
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
        FlushBlock(true);
    }

    // zlib's longest_match: sets the match start only when it finds a match longer than the
    // previous one, and never claims more than the lookahead.
    unsigned LongestMatch(unsigned hashHead)
    {
        const SearchRequest request { m_window.Data(),
                                      m_strStart,
                                      hashHead,
                                      m_strStart > kMaxDistance ? m_strStart - kMaxDistance : 0,
                                      m_prevLength >= kGoodLength ? kMaxChain / 4 : kMaxChain,
                                      std::min(kNiceLength, m_lookahead),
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
        } while (m_lookahead < kMinLookahead && !m_input.empty());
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
};

ZlibEncoder::ZlibEncoder(ByteSink sink)
    : m_engine(std::make_unique<Engine>(std::move(sink)))
{
}

ZlibEncoder::~ZlibEncoder() = default;

void ZlibEncoder::Write(std::span<const std::uint8_t> input) { m_engine->Write(input); }

void ZlibEncoder::Finish() { m_engine->Finish(); }

} // namespace orvane
