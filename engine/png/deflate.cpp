// The encoder behind ZlibEncoder: zlib's deflate_slow over a sliding window. Its parts live beside
// it: the code tables (deflate_format.h), the match finder (deflate_hash_chains.h), the blocks
// (deflate_block_encoder.h, with the Huffman codes of deflate_huffman.h and the output of
// deflate_bit_writer.h) and the checksum (deflate_adler32.h).
#include "png/deflate.h"

#include "core/processors.h"
#include "png/deflate_adler32.h"
#include "png/deflate_block_encoder.h"
#include "png/deflate_format.h"
#include "png/deflate_hash_chains.h"
#include "png/deflate_heap_array.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// A parse of the later part of the input made ahead on a second thread, from a position where
// its window lines up with the encoder's (a multiple of the window size): the symbols it chooses,
// handed over as it goes, and its state at each step it took soon after its start. Once the
// encoder reaches a step where its own state is the same, the two parses agree from there on, and
// the encoder writes the symbols found ahead instead of searching. Near the end of the input the
// search reads window bytes past the data, which depend on the window's history, so the parse
// ahead stops short of it and the encoder searches the last stretch itself.
struct Symbol {
    std::uint16_t distance; // 0 for a literal
    std::uint16_t value;    // the literal, or the match's length - 3
};

struct Step {
    std::uint32_t symbols; // chosen before this step
    std::uint32_t state;   // the parse's state as PackedState writes it; 0 where no step began
};

enum class AheadOutcome : std::uint8_t { kRunning, kReachedTail, kStopped };

struct AheadParse {
    AheadParse(std::uint64_t start, std::uint64_t end, std::size_t meetWithin)
        : from(start)
        , tail(end)
        , symbols(std::make_unique_for_overwrite<Symbol[]>(end - start + 2 * kMaxMatch))
        , steps(std::make_unique<Step[]>(meetWithin))
        , stepCount(meetWithin)
    {
    }

    // Written before the thread starts.
    const std::uint64_t from; // where it starts
    const std::uint64_t tail; // it stops at its first step at or past this
    // Written by the parse ahead only; read by the encoder once `published` or `outcome` says so.
    const std::unique_ptr<Symbol[]> symbols; // at most one a byte, and its last match may pass the tail
    const std::unique_ptr<Step[]> steps;     // by position - from
    const std::size_t stepCount;
    Step tailStep {};
    std::uint64_t tailPosition { 0 };
    // What the parse ahead writes on a cache line, what the encoder writes on another, so that
    // neither thread's writes slow the other's work.
    alignas(64) std::atomic<std::size_t> published { 0 }; // symbols handed over
    std::atomic<std::uint64_t> reached { 0 };             // its steps before this are recorded
    std::atomic<AheadOutcome> outcome { AheadOutcome::kRunning };
    alignas(64) std::atomic<bool> cancelled { false }; // the encoder no longer needs it
    char padding[64 - sizeof(std::atomic<bool>)] {};
};

// Waits a short while on the other thread: it is on a processor of its own.
template <class Ready>
void WaitUntil(Ready ready)
{
    while (!ready())
        std::this_thread::yield();
}

// How soon after its start the parse ahead must meet the encoder's; parses of map data meet
// within a few dozen bytes, runs of one repeated byte may never.
constexpr std::size_t kMeetWithin = 16384;
// How far before the end the parse ahead stops: beyond the longest match and its lookahead.
constexpr std::size_t kTailLength = 2048;
// The parse ahead's first call takes at least this much input.
constexpr std::size_t kFirstCall = 512;
// How often the parse ahead hands over what it has, in steps.
constexpr unsigned kPublishEvery = 256;

enum class Found : std::uint8_t { kWaiting, kDone, kMet };

} // namespace

// zlib's deflate_slow with its window handling. Positions are window indexes as in zlib, and 0
// doubles as "none".
class ZlibEncoder::Engine {
public:
    Engine(ByteSink sink, int level, Framing framing)
        : m_level(level)
        , m_limits(LimitsOf(level))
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

    // Nothing written yet: positions in the input are positions in the stream.
    [[nodiscard]] bool Fresh() const { return m_strStart == 0 && m_lookahead == 0 && m_slid == 0 && !m_finished; }

    // Write calls of `piece` bytes each (the last one shorter), then Finish.
    void WriteInPieces(std::span<const std::uint8_t> data, std::size_t piece)
    {
        for (std::size_t at = 0; at < data.size(); at += piece)
            Write(data.subspan(at, std::min(piece, data.size() - at)));
        Finish();
    }

    // Writes `data` as Write calls of `piece` bytes each and Finish would, with the later part
    // parsed ahead on a second thread from `aheadFrom`, a multiple of the window size.
    void WriteAllWithParseAhead(std::span<const std::uint8_t> data, std::size_t piece, std::size_t aheadFrom)
    {
        AheadParse ahead(aheadFrom, data.size() - kTailLength, kMeetWithin);
        const auto parse = [&] {
            try {
                Engine later({}, m_level, Framing::kRaw);
                later.m_recording = &ahead;
                later.m_origin = aheadFrom - kWindowSize;
                later.SetDictionary(data.subspan(aheadFrom - kWindowSize, kWindowSize));
                // The same cutting as this engine's, so that both windows slide at the same steps;
                // only the first call takes at least the bytes that the dictionary's last strings
                // hash, since the chains hash more bytes than zlib's three (the window slides 32506
                // bytes later).
                for (std::size_t at = aheadFrom; at < data.size() && !later.m_finished;) {
                    const std::size_t least = at == aheadFrom ? at + kFirstCall : at;
                    const std::size_t end = std::min(data.size(), (least / piece + 1) * piece);
                    later.Write(data.subspan(at, end - at));
                    at = end;
                }
            } catch (...) {
            }
            if (ahead.outcome.load(std::memory_order_relaxed) == AheadOutcome::kRunning)
                ahead.outcome.store(AheadOutcome::kStopped, std::memory_order_release);
        };
        std::thread parser;
        try {
            parser = std::thread(parse);
        } catch (const std::system_error&) {
            // No thread to be had: the encoder alone, as without one.
            WriteInPieces(data, piece);
            return;
        }
        StartBesideCaller(parser);
        m_ahead = &ahead;
        m_meetFrom = aheadFrom;
        std::exception_ptr failure;
        try {
            WriteInPieces(data, piece);
        } catch (...) {
            failure = std::current_exception();
        }
        ahead.cancelled = true;
        parser.join();
        m_ahead = nullptr;
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    // The search position in the input as a whole.
    [[nodiscard]] std::uint64_t Absolute() const { return m_origin + m_slid + m_strStart; }

    // What decides the rest of the parse at the top of a step: whether a literal is pending, and
    // the match found at the position before (its distance only matters if it is one).
    [[nodiscard]] std::uint32_t PackedState() const
    {
        const unsigned distance = m_matchLength >= kMinMatch ? m_strStart - 1 - m_matchStart : 0;
        return 1u << 31 | (m_matchAvailable ? 1u << 30 : 0u) | m_matchLength << 16 | distance;
    }

    void Compress(bool finishing, bool last = true)
    {
        if (m_recording) {
            (void)Search<true>(finishing);
            return;
        }
        for (;;) {
            if (m_replaying && !Replay(finishing))
                return;
            const Found found = Search<false>(finishing);
            if (found == Found::kWaiting)
                return;
            if (found == Found::kDone)
                break;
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

    // deflate_slow: each position is inserted in the hash chains, then a match found at one
    // position is only taken if the next position has no longer one. Flattened, so that the match
    // finder runs inside this loop instead of being called at nearly every byte. Recording, the
    // parse ahead keeps its symbols and steps instead of writing blocks.
    template <bool kRecording>
    [[gnu::flatten]] Found Search(bool finishing)
    {
        for (;;) {
            if (m_lookahead < kMinLookahead) {
                FillWindow();
                if (m_lookahead < kMinLookahead && !finishing)
                    return Found::kWaiting;
                if (m_lookahead == 0)
                    return Found::kDone;
            }
            if constexpr (kRecording) {
                if (Record())
                    return Found::kDone;
            } else if (Absolute() >= m_meetFrom) [[unlikely]] {
                if (Meet())
                    return Found::kMet;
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
                EmitPreviousMatch<kRecording>();
            } else if (m_matchAvailable) {
                if constexpr (kRecording)
                    RecordSymbol({ 0, m_window[m_strStart - 1] });
                else if (m_block.AddLiteral(m_window[m_strStart - 1]))
                    FlushBlock(false);
                ++m_strStart;
                --m_lookahead;
            } else {
                m_matchAvailable = true;
                ++m_strStart;
                --m_lookahead;
            }
        }
    }

    // The parse ahead's record of a step; true at its end.
    bool Record()
    {
        AheadParse& ahead = *m_recording;
        const std::uint64_t position = Absolute();
        const Step step { static_cast<std::uint32_t>(m_recorded), PackedState() };
        if (position >= ahead.tail || ahead.cancelled.load(std::memory_order_relaxed)) {
            ahead.tailStep = step;
            ahead.tailPosition = position;
            ahead.published.store(m_recorded, std::memory_order_release);
            ahead.outcome.store(position >= ahead.tail ? AheadOutcome::kReachedTail : AheadOutcome::kStopped,
                                std::memory_order_release);
            m_finished = true;
            return true;
        }
        if (position - ahead.from < ahead.stepCount)
            ahead.steps[position - ahead.from] = step;
        if (++m_stepsSincePublished == kPublishEvery) {
            m_stepsSincePublished = 0;
            ahead.published.store(m_recorded, std::memory_order_release);
            ahead.reached.store(position, std::memory_order_release);
        }
        return false;
    }

    void RecordSymbol(Symbol symbol) { m_recording->symbols[m_recorded++] = symbol; }

    // At a step past the parse ahead's start: true once this parse is in the state that one had at
    // the same step. Where they have not met within kMeetWithin, or the parse ahead stopped, this
    // engine goes on alone.
    [[gnu::noinline]] bool Meet()
    {
        AheadParse& ahead = *m_ahead;
        const std::uint64_t position = Absolute();
        WaitUntil([&] {
            return ahead.reached.load(std::memory_order_acquire) > position
                || ahead.outcome.load(std::memory_order_acquire) != AheadOutcome::kRunning;
        });
        const std::uint64_t offset = position - ahead.from;
        if (ahead.outcome.load(std::memory_order_acquire) == AheadOutcome::kStopped || offset >= ahead.stepCount) {
            ahead.cancelled = true;
            m_meetFrom = UINT64_MAX;
            return false;
        }
        const Step& step = ahead.steps[offset];
        if (step.state != PackedState())
            return false;
        m_meetFrom = UINT64_MAX;
        m_cursor = step.symbols;
        m_handedOver = ahead.published.load(std::memory_order_acquire);
        m_replaying = true;
        return true;
    }

    // Writes the symbols parsed ahead, step by step as the search would have taken them, so that
    // the window fills and slides and the blocks end where they would. False while it waits for
    // input; true at the parse ahead's end, where the search takes over with that parse's state
    // and chains of the window's last 32 KiB.
    bool Replay(bool finishing)
    {
        AheadParse& ahead = *m_ahead;
        for (;;) {
            if (m_lookahead < kMinLookahead) {
                FillWindow();
                if (m_lookahead < kMinLookahead && !finishing)
                    return false;
            }
            if (Absolute() >= ahead.tail) {
                ResumeSearchAfter(ahead);
                return true;
            }
            if (!m_matchAvailable) {
                m_matchAvailable = true;
                ++m_strStart;
                --m_lookahead;
                continue;
            }
            if (m_cursor == m_handedOver) [[unlikely]]
                WaitUntil([&] {
                    m_handedOver = ahead.published.load(std::memory_order_acquire);
                    return m_cursor < m_handedOver;
                });
            const Symbol symbol = ahead.symbols[m_cursor++];
            if (symbol.distance == 0) {
                if (m_block.AddLiteral(m_window[m_strStart - 1]))
                    FlushBlock(false);
                ++m_strStart;
                --m_lookahead;
            } else {
                const bool full = m_block.AddMatch(symbol.distance, symbol.value);
                m_lookahead -= symbol.value + kMinMatch - 1;
                m_strStart += symbol.value + kMinMatch - 1;
                m_matchAvailable = false;
                if (full)
                    FlushBlock(false);
            }
        }
    }

    // At the parse ahead's last step, which is this one: its state, and chains as new ones would be
    // after the window's last 32 KiB, which find what the chains of the whole input would.
    void ResumeSearchAfter(AheadParse& ahead)
    {
        WaitUntil([&] { return ahead.outcome.load(std::memory_order_acquire) != AheadOutcome::kRunning; });
        if (ahead.outcome.load(std::memory_order_acquire) != AheadOutcome::kReachedTail
            || Absolute() != ahead.tailPosition || m_cursor != ahead.published.load(std::memory_order_acquire)
            || ahead.tailStep.state >> 30 != (m_matchAvailable ? 3u : 2u))
            throw std::logic_error("deflate: the parse ahead does not join the encoder's");
        m_matchLength = ahead.tailStep.state >> 16 & 0x3FFF;
        m_matchStart = m_strStart - 1 - (ahead.tailStep.state & 0xFFFF);
        m_chains.Clear();
        const unsigned first = m_strStart > kWindowSize ? m_strStart - kWindowSize : 0;
        if (first < m_strStart)
            m_chains.InsertRange(m_window.Data(), first, m_strStart - 1);
        m_replaying = false;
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

    template <bool kRecording>
    void EmitPreviousMatch()
    {
        // The strings at the match's last two positions lack the bytes to hash near the end.
        const unsigned maxInsert = m_strStart + m_lookahead - kMinMatch;
        bool full = false;
        if constexpr (kRecording)
            RecordSymbol({ static_cast<std::uint16_t>(m_strStart - 1 - m_prevMatch),
                           static_cast<std::uint16_t>(m_prevLength - kMinMatch) });
        else
            full = m_block.AddMatch(m_strStart - 1 - m_prevMatch, m_prevLength - kMinMatch);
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
        m_slid += kWindowSize;
        m_chains.Slide();
    }

    int m_level;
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

    std::uint64_t m_origin { 0 };        // the input's position at window index 0 before any slide
    std::uint64_t m_slid { 0 };          // how far the window has slid
    AheadParse* m_recording { nullptr }; // the parse ahead records into this
    std::size_t m_recorded { 0 };        // symbols it has recorded
    unsigned m_stepsSincePublished { 0 };
    AheadParse* m_ahead { nullptr }; // the encoder meets this parse ahead
    std::uint64_t m_meetFrom { UINT64_MAX };
    std::size_t m_cursor { 0 };     // its next symbol
    std::size_t m_handedOver { 0 }; // the symbols it has handed over, as last seen
    bool m_replaying { false };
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

void ZlibEncoder::WriteAll(std::span<const std::uint8_t> data, std::size_t piece, std::size_t aheadFrom)
{
    if (piece == 0)
        throw std::invalid_argument("deflate: pieces of no bytes");
    // The parse ahead must start where both windows line up, and end well after the two meet.
    constexpr std::size_t kShortest = 4 * kWindowSize + kMeetWithin + kTailLength;
    // A little past the middle: the maps' later rows, of sea, take longer to search.
    if (aheadFrom == 0 && data.size() >= kShortest && UsableProcessors() >= 2)
        aheadFrom =
            std::max<std::size_t>(kWindowSize, (data.size() * 11 / 20 + kWindowSize / 2) / kWindowSize * kWindowSize);
    const bool ahead = aheadFrom != 0 && aheadFrom % kWindowSize == 0
        && aheadFrom + kMeetWithin + kTailLength <= data.size() && m_engine->Fresh();
    if (ahead) {
        m_engine->WriteAllWithParseAhead(data, piece, aheadFrom);
        return;
    }
    m_engine->WriteInPieces(data, piece);
}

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
