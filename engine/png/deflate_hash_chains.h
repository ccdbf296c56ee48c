// The match finder of the deflate encoder: zlib's hash chains, and chains of longer prefixes that
// find the same matches sooner. It is all inline: the encoder's loop (deflate.cpp) takes the
// inserts and searches into its own body, which saves a call at nearly every input byte.
#pragma once

#include "png/deflate_format.h"
#include "png/deflate_heap_array.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::deflate_internal {

// An unaligned load; the byte order is the machine's (little-endian here).
[[nodiscard]] inline std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The hash-chain tables take half a megabyte. They normally sit in the encoder object itself,
// so that every table is an offset from one pointer, which matters in the insert and search
// loops. AddressSanitizer, however, maps fresh pages for every block over 128 KiB, which costs
// milliseconds per encoder and would slow the fuzzer tenfold; under it each table is its own
// block. What the code computes is the same either way.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kTablesApart = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kTablesApart = true;
#else
inline constexpr bool kTablesApart = false;
#endif
#else
inline constexpr bool kTablesApart = false;
#endif

template <class T, std::size_t N>
class InlineTable {
public:
    explicit InlineTable(Initially initially)
    {
        if (initially == Initially::Zero)
            m_data.fill(0);
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    [[nodiscard]] T* Data() { return m_data.data(); }
    [[nodiscard]] static constexpr std::size_t Size() { return N; }

private:
    std::array<T, N> m_data; // left unset unless asked for zeros
};

template <class T, std::size_t N>
class HeapTable : public HeapArray<T> {
public:
    explicit HeapTable(Initially initially)
        : HeapArray<T>(N, initially)
    {
    }
};

template <std::size_t N>
using ChainTable = std::conditional_t<kTablesApart, HeapTable<std::uint16_t, N>, InlineTable<std::uint16_t, N>>;
using HashTable = ChainTable<kHashSize>;   // by hash value
using SlotTable = ChainTable<kWindowSize>; // by window slot

// What one call of zlib's longest_match is about.
struct SearchRequest {
    const std::uint8_t* window;
    unsigned pos;        // strstart, already inserted
    unsigned first;      // the head of its 3-byte chain before insertion: zlib's hash_head
    unsigned limit;      // candidates after the first must lie above this
    unsigned budget;     // candidates zlib may visit: max_chain, a quarter after a good match
    unsigned nice;       // stop at a match this long
    unsigned prevLength; // only longer matches count
};

struct SearchResult {
    unsigned length; // prevLength if nothing longer was found
    unsigned start;  // valid when improved
    bool improved;
};

// zlib's hash chains and a faster way to the same answer.
//
// zlib's longest_match visits the 3-byte hash chain from the newest position backwards (at most
// `budget` candidates, none further than MAX_DIST) and keeps the first candidate of the greatest
// common-prefix length, stopping at the first that reaches `nice`. On map data that means about
// a hundred candidates a call, of which most share only 3 to 5 bytes with the current string and
// cannot win once a longer match is known. So every position also goes into chains of 6-byte and
// 4-byte prefixes, and each keeps its rank in the 3-byte chain: a longer-prefix chain yields, in
// the same order, exactly the candidates of zlib's walk that share that prefix (the rank says
// whether zlib's walk would still reach them), and if any shares 6 bytes the answer is among those.
//
// Each table is an array of 16-bit entries of its own: a walk touches only the one it follows.
class HashChains {
public:
    // Empty chains. A slot is read only once its position is inserted, and the window slides only
    // after positions past 32768 are in, so every slot is written before anything reads it.
    HashChains()
        : m_head3(Initially::Zero)
        , m_count3(Initially::Zero)
        , m_head4(Initially::Zero)
        , m_head6(Initially::Zero)
        , m_prev3(Initially::Unset)
        , m_rank(Initially::Unset)
        , m_prev4(Initially::Unset)
        , m_prev6(Initially::Unset)
    {
    }

    // Inserts the string at `pos` (whose first 6 bytes are in the window, or the input ends within
    // them) and returns zlib's hash_head: the previous position with the same 3-byte hash, or 0.
    unsigned Insert(const std::uint8_t* window, unsigned pos)
    {
        const std::uint64_t bytes = Load64(window + pos);
        const unsigned h3 = Hash3(bytes), h4 = Hash4(bytes), h6 = Hash6(bytes);
        const unsigned slot = pos & kWindowMask;
        const unsigned previous = m_head3[h3];
        m_prev3[slot] = static_cast<std::uint16_t>(previous);
        m_rank[slot] = m_count3[h3]++;
        m_prev4[slot] = m_head4[h4];
        m_prev6[slot] = m_head6[h6];
        m_head3[h3] = m_head4[h4] = m_head6[h6] = static_cast<std::uint16_t>(pos);
        return previous;
    }

    // Inserts the strings at positions first .. last, as many Insert calls would.
    void InsertRange(const std::uint8_t* window, unsigned first, unsigned last);

    // Moves every position down by the window size, as the window slides.
    void Slide();

    // Empties the chains, as new ones are.
    void Clear()
    {
        for (HashTable* table : { &m_head3, &m_count3, &m_head4, &m_head6 })
            std::memset(table->Data(), 0, table->Size() * sizeof(std::uint16_t));
    }

    [[nodiscard]] SearchResult Search(const SearchRequest& request) const;

private:
    template <unsigned K>
    bool WalkMembers(const SearchRequest& request, unsigned stop, const SlotTable& next, unsigned c,
                     SearchResult& result) const;
    bool WalkRuns(const SearchRequest& request, unsigned stop, unsigned c, SearchResult& result) const;
    bool SettleRun(const SearchRequest& request, unsigned c, unsigned low, unsigned run0, unsigned scanRun,
                   SearchResult& result) const;
    void InsertRun(std::uint64_t bytes, unsigned first, unsigned count);
    [[nodiscard]] bool Reaches(const SearchRequest& request, unsigned c) const;
    [[nodiscard]] unsigned RankSteps(const SearchRequest& request, unsigned c) const;
    void FindFirstOfLengthThree(const SearchRequest& request, SearchResult& result) const;
    void WalkLikeZlib(const SearchRequest& request, SearchResult& result) const;

    // zlib's UPDATE_HASH applied three times: ((b0 << 10) ^ (b1 << 5) ^ b2) over 15 bits, since
    // each step shifts the older bytes 5 bits further out.
    [[nodiscard]] static unsigned Hash3(std::uint64_t bytes)
    {
        const auto b = [bytes](int i) { return static_cast<unsigned>(bytes >> (8 * i)) & 0xFF; };
        return ((b(0) << (2 * kHashShift)) ^ (b(1) << kHashShift) ^ b(2)) & kHashMask;
    }
    // The longer-prefix chains need only well-spread hashes; zlib never sees them.
    [[nodiscard]] static unsigned Hash4(std::uint64_t bytes)
    {
        return (static_cast<std::uint32_t>(bytes) * 0x9E3779B1u) >> (32 - kHashBits);
    }
    [[nodiscard]] static unsigned Hash6(std::uint64_t bytes)
    {
        return static_cast<unsigned>(((bytes << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
    }

    HashTable m_head3;  // newest position by 3-byte hash: zlib's head[]
    HashTable m_count3; // positions inserted by 3-byte hash, modulo 2^16
    HashTable m_head4;
    HashTable m_head6;
    SlotTable m_prev3; // by window slot: zlib's prev[]
    SlotTable m_rank;  // by window slot: the count when the position went in
    SlotTable m_prev4;
    SlotTable m_prev6;
};

// Length of the common prefix of two strings, at most kMaxMatch; reads up to 264 bytes of each.
[[nodiscard]] inline unsigned CommonPrefix(const std::uint8_t* a, const std::uint8_t* b)
{
    for (unsigned n = 0; n < kMaxMatch; n += 8) {
        const std::uint64_t diff = Load64(a + n) ^ Load64(b + n);
        if (diff != 0)
            return std::min(kMaxMatch, n + static_cast<unsigned>(std::countr_zero(diff)) / 8);
    }
    return kMaxMatch;
}

// Rebases 16-bit window positions by 32 KiB; those that fall below the window become 0, "none".
// That is zlib's slide_hash, an unsigned saturating subtraction: eight per SSE2 instruction.
template <class Table>
void SlidePositions(Table& table)
{
    std::uint16_t* p = table.Data();
#if defined(__SSE2__)
    static_assert(kHashSize % 32 == 0 && kWindowSize % 32 == 0);
    const __m128i window = _mm_set1_epi16(static_cast<short>(kWindowSize));
    const auto slide = [&](std::size_t at) {
        auto* v = reinterpret_cast<__m128i*>(p + at);
        _mm_storeu_si128(v, _mm_subs_epu16(_mm_loadu_si128(v), window));
    };
    for (std::size_t i = 0; i < table.Size(); i += 32) {
        slide(i);
        slide(i + 8);
        slide(i + 16);
        slide(i + 24);
    }
#else
    for (std::size_t i = 0; i < table.Size(); ++i)
        p[i] = static_cast<std::uint16_t>(p[i] >= kWindowSize ? p[i] - kWindowSize : 0);
#endif
}

// The low byte of `bytes` in all eight bytes.
[[nodiscard]] inline std::uint64_t Splat(std::uint64_t bytes) { return (bytes & 0xFF) * 0x0101010101010101u; }

// The number of bytes equal to p[0] from p on, at most 259.
[[nodiscard]] inline unsigned RunLength(const std::uint8_t* p) { return 1 + CommonPrefix(p, p + 1); }

// The first position of the run of window[c] that ends at c, but not below `low` (> 0).
[[nodiscard]] inline unsigned RunStart(const std::uint8_t* window, unsigned c, unsigned low)
{
    const std::uint64_t value = Splat(window[c]);
    unsigned start = c;
    while (start - low >= 8) {
        const std::uint64_t diff = Load64(window + start - 8) ^ value;
        if (diff != 0)
            return start - static_cast<unsigned>(std::countl_zero(diff)) / 8;
        start -= 8;
    }
    while (start > low && window[start - 1] == window[c])
        --start;
    return start;
}

// table[i] = start + i for i < n, in 16 bits.
inline void FillAscending(std::uint16_t* table, unsigned n, unsigned start)
{
    unsigned i = 0;
#if defined(__SSE2__)
    __m128i values = _mm_add_epi16(_mm_set1_epi16(static_cast<short>(start)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const __m128i eight = _mm_set1_epi16(8);
    for (; i + 8 <= n; i += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(table + i), values);
        values = _mm_add_epi16(values, eight);
    }
#endif
    for (; i < n; ++i)
        table[i] = static_cast<std::uint16_t>(start + i);
}

// Inside a run of one byte value every string hashes alike, so each links to the one before it
// and a stretch of them is written in one go; runs are most of a map's sea.
inline void HashChains::InsertRange(const std::uint8_t* window, unsigned first, unsigned last)
{
    for (unsigned pos = first; pos <= last;) {
        const std::uint64_t bytes = Load64(window + pos);
        if (bytes != Splat(bytes)) {
            Insert(window, pos++);
            continue;
        }
        // Positions whose 6 hashed bytes all lie within the run.
        const unsigned run = 1 + CommonPrefix(window + pos, window + pos + 1);
        const unsigned count = std::min(run - 5, last - pos + 1);
        InsertRun(bytes, pos, count);
        pos += count;
    }
}

inline void HashChains::Slide()
{
    SlidePositions(m_head3);
    SlidePositions(m_head4);
    SlidePositions(m_head6);
    SlidePositions(m_prev3);
    SlidePositions(m_prev4);
    SlidePositions(m_prev6);
}

inline SearchResult HashChains::Search(const SearchRequest& request) const
{
    // The longest match is among the candidates that share 6 bytes if there is any, else among
    // those that share 4, else it is the first that shares 3.
    SearchResult result { request.prevLength, 0, false };
    // Near the end of the input a nice length under 6 lets a shorter match win first.
    if (request.nice < 6) {
        WalkLikeZlib(request, result);
        return result;
    }
    const unsigned slot = request.pos & kWindowMask;
    // A chain whose newest entry is out of reach has no members in reach either.
    const unsigned stop = request.first == request.limit ? request.limit - 1 : request.limit;
    const unsigned six = m_prev6[slot];
    if (six > stop) {
        const std::uint64_t head = Load64(request.window + request.pos);
        const bool startsWithRun = ((head ^ Splat(head)) & 0xFFFFFFFFFFFFu) == 0;
        const bool anySix =
            startsWithRun ? WalkRuns(request, stop, six, result) : WalkMembers<6>(request, stop, m_prev6, six, result);
        if (anySix)
            return result;
    }
    if (request.prevLength >= 5)
        return result;
    const unsigned four = m_prev4[slot];
    if ((four > stop && WalkMembers<4>(request, stop, m_prev4, four, result)) || request.prevLength >= 3)
        return result;
    FindFirstOfLengthThree(request, result);
    return result;
}

// Walks a chain of K-byte prefixes from `c`. Its positions that really share K bytes with the
// current string (members) are, newest first, the candidates of zlib's walk with a common prefix
// of K or more; the others are hash collisions. Returns whether zlib's walk reaches any member.
//
// A candidate can only beat the best length if the 8 bytes ending there match too (or, while the
// best is under 8, all bytes up to it), which settles most in one compare. The rank says whether
// zlib's walk would still reach a member: it is checked on the first member, on every member that
// would improve the match, and every 16 steps so that the walk ends soon after zlib's would.
//
// Positions above `stop` are in reach by distance: above the limit, or the first candidate.
template <unsigned K>
inline bool HashChains::WalkMembers(const SearchRequest& request, unsigned stop, const SlotTable& next, unsigned c,
                                    SearchResult& result) const
{
    constexpr std::uint64_t kPrefix = (std::uint64_t { 1 } << (8 * K)) - 1;
    const std::uint8_t* window = request.window;
    const std::uint8_t* scan = window + request.pos;
    const std::uint64_t scanHead = Load64(scan);
    const auto isMember = [&](unsigned p) { return ((Load64(window + p) ^ scanHead) & kPrefix) == 0; };

    for (;; c = next[c & kWindowMask]) {
        if (c <= stop)
            return false;
        if (isMember(c))
            break;
    }
    if (!Reaches(request, c))
        return false;

    // The word to compare: bytes best - 7 .. best, or 0 .. best while that is shorter.
    unsigned offset = 0;
    std::uint64_t tail = 0, tailMask = 0;
    const auto aim = [&](unsigned best) {
        offset = best >= 7 ? best - 7 : 0;
        tail = Load64(scan + offset);
        tailMask = best >= 7 ? ~std::uint64_t { 0 } : (std::uint64_t { 1 } << (8 * (best + 1))) - 1;
    };
    aim(result.length);
    for (;;) {
        for (unsigned step = 0; step < 16; ++step, c = next[c & kWindowMask]) {
            if (c <= stop)
                return true;
            if (((Load64(window + c + offset) ^ tail) & tailMask) != 0 || !isMember(c))
                continue;
            const unsigned length = CommonPrefix(scan, window + c);
            if (length <= result.length)
                continue;
            if (!Reaches(request, c))
                return true;
            result = { length, c, true };
            if (length >= request.nice)
                return true;
            aim(length);
        }
        if (c > stop && isMember(c) && !Reaches(request, c))
            return true;
    }
}

// A string that starts with 6 equal bytes has only runs of that byte as members of its 6-byte
// chain, and a run is a stretch of the chain: positions c, c - 1, ... down to its start, with
// consecutive ranks. Against a scan whose run is r long, a position whose run is R long matches
// min(R, r) bytes when R != r, and r plus what follows both runs when R == r. So a whole run is
// settled at once, cut to zlib's reach, instead of one candidate at a time: in a sea, chains are
// thousands long and zlib's walk ends after 256 of them.
inline bool HashChains::WalkRuns(const SearchRequest& request, unsigned stop, unsigned c, SearchResult& result) const
{
    const std::uint8_t* window = request.window;
    const std::uint8_t* scan = window + request.pos;
    const std::uint64_t six = Load64(scan) & 0xFFFFFFFFFFFFu;
    const unsigned scanRun = RunLength(scan);
    bool any = false;
    while (c > stop) {
        if ((Load64(window + c) & 0xFFFFFFFFFFFFu) != six) {
            c = m_prev6[c & kWindowMask]; // a hash collision
            continue;
        }
        const unsigned steps = RankSteps(request, c);
        if (steps >= request.budget)
            return any;
        any = true;
        // Positions down to `low` are in zlib's reach, by distance and by rank.
        const unsigned left = request.budget - steps;
        const unsigned low = std::max(stop + 1, c + 1 > left ? c + 1 - left : 0u);
        const unsigned start = RunStart(window, c, low);
        if (!SettleRun(request, c, start, RunLength(window + c), scanRun, result))
            return true;
        if (start == low && window[low - 1] == scan[0])
            return true; // the run goes on out of reach
        c = m_prev6[start & kWindowMask];
    }
    return any;
}

// Offers the matches at positions c, c - 1, ..., low, whose runs are run0, run0 + 1, ... bytes long
// (run0 at most 259, meaning 259 or more), in walk order, to `result`. Returns false once one
// reaches the nice length.
inline bool HashChains::SettleRun(const SearchRequest& request, unsigned c, unsigned low, unsigned run0,
                                  unsigned scanRun, SearchResult& result) const
{
    const unsigned count = c - low + 1;
    const auto offer = [&](unsigned k, unsigned length) {
        if (length > result.length)
            result = { length, c - k, true };
        return length < request.nice;
    };
    unsigned k = 0;
    if (run0 < scanRun) {
        // The candidate's run is the shorter: lengths rise by one a position. The first that
        // reaches nice ends the walk; otherwise only the last can be the longest.
        const unsigned rising = std::min(count, scanRun - run0);
        if (run0 + rising - 1 >= request.nice)
            return offer(request.nice > run0 ? request.nice - run0 : 0, std::max(run0, request.nice));
        offer(rising - 1, run0 + rising - 1);
        if (rising == count)
            return true;
        k = rising;
    }
    // From position c - k on the candidate's run is at least the scan's; the first such match is
    // the longest, later ones stop where the scan's run does.
    const unsigned run = run0 + k;
    unsigned length = std::min(scanRun, kMaxMatch);
    if (run == scanRun && scanRun <= kMaxMatch)
        length =
            std::min(kMaxMatch,
                     scanRun + CommonPrefix(request.window + request.pos + scanRun, request.window + c - k + scanRun));
    return offer(k, length);
}

// Insert for `count` consecutive positions from `first` whose strings all start with `bytes`: the
// first links to the chain heads, every later one to the position before it.
inline void HashChains::InsertRun(std::uint64_t bytes, unsigned first, unsigned count)
{
    const unsigned h3 = Hash3(bytes), h4 = Hash4(bytes), h6 = Hash6(bytes);
    const unsigned firstSlot = first & kWindowMask;
    const std::uint16_t rank = m_count3[h3];
    m_prev3[firstSlot] = m_head3[h3];
    m_prev4[firstSlot] = m_head4[h4];
    m_prev6[firstSlot] = m_head6[h6];
    m_rank[firstSlot] = rank;
    for (unsigned k = 1; k < count;) {
        // Slots run on contiguously up to the end of the table.
        const unsigned slot = (first + k) & kWindowMask;
        const unsigned n = std::min(count - k, kWindowSize - slot);
        FillAscending(&m_prev3[slot], n, first + k - 1);
        FillAscending(&m_prev4[slot], n, first + k - 1);
        FillAscending(&m_prev6[slot], n, first + k - 1);
        FillAscending(&m_rank[slot], n, rank + k);
        k += n;
    }
    m_head3[h3] = m_head4[h4] = m_head6[h6] = static_cast<std::uint16_t>(first + count - 1);
    m_count3[h3] = static_cast<std::uint16_t>(rank + count);
}

// Whether zlib's walk reaches `c`, a position of the 3-byte chain that `request.first` heads: the
// rank is the head's insertion count, so the difference is the distance along the chain.
inline bool HashChains::Reaches(const SearchRequest& request, unsigned c) const
{
    return RankSteps(request, c) < request.budget;
}

// How many candidates before `c` zlib's walk visits, counting from the first.
inline unsigned HashChains::RankSteps(const SearchRequest& request, unsigned c) const
{
    return static_cast<std::uint16_t>(m_rank[request.first & kWindowMask] - m_rank[c & kWindowMask]);
}

// With no candidate of 4 bytes or more, the first true member of the 3-byte chain wins. But
// deflate_slow drops a match of 3 from further than TOO_FAR and then never reads its start, so the
// walk may end at the first candidate that far.
inline void HashChains::FindFirstOfLengthThree(const SearchRequest& request, SearchResult& result) const
{
    const std::uint8_t* scan = request.window + request.pos;
    const unsigned nearest = request.pos > kTooFar ? request.pos - kTooFar : 0;
    unsigned c = request.first;
    for (unsigned visited = 1; c >= nearest; ++visited) {
        const unsigned length = CommonPrefix(scan, request.window + c);
        if (length > result.length) {
            result = { length, c, true };
            return;
        }
        c = m_prev3[c & kWindowMask];
        if (c <= request.limit || visited == request.budget)
            return;
    }
}

// zlib's own walk along the 3-byte chain.
inline void HashChains::WalkLikeZlib(const SearchRequest& request, SearchResult& result) const
{
    const std::uint8_t* scan = request.window + request.pos;
    unsigned c = request.first;
    for (unsigned left = request.budget;;) {
        const unsigned length = CommonPrefix(scan, request.window + c);
        if (length > result.length) {
            result = { length, c, true };
            if (length >= request.nice)
                return;
        }
        c = m_prev3[c & kWindowMask];
        if (c <= request.limit || --left == 0)
            return;
    }
}

} // namespace orvane::deflate_internal
