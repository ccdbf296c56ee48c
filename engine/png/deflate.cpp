#include "png/deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {
namespace {

// Deflate format constants (RFC 1951).
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 258;
constexpr int kLiterals = 256;
constexpr int kEndOfBlock = 256;
constexpr int kLengthCodes = 29;
constexpr int kLiteralCodes = kLiterals + 1 + kLengthCodes; // 286 literal/length symbols in use
constexpr int kFixedLiteralCodes = kLiteralCodes + 2;       // the fixed code also numbers 286, 287
constexpr int kDistanceCodes = 30;
constexpr int kCodeLengthCodes = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr int kRepeatPrevious = 16; // 3-6 copies of the previous length, 2 extra bits
constexpr int kRepeatZero = 17;     // 3-10 zero lengths, 3 extra bits
constexpr int kRepeatZeroLong = 18; // 11-138 zero lengths, 7 extra bits
constexpr unsigned kStoredBlock = 0;
constexpr unsigned kFixedBlock = 1;
constexpr unsigned kDynamicBlock = 2;

// zlib's layout for window bits 15 and memory level 8.
constexpr unsigned kWindowSize = 1u << 15;
constexpr unsigned kWindowMask = kWindowSize - 1;
constexpr unsigned kBufferSize = 2 * kWindowSize;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;
constexpr unsigned kHashBits = 8 + 7;
constexpr unsigned kHashSize = 1u << kHashBits;
constexpr unsigned kHashMask = kHashSize - 1;
constexpr unsigned kHashShift = (kHashBits + kMinMatch - 1) / kMinMatch;
constexpr unsigned kSymbolBufferSize = 1u << (8 + 6);
constexpr unsigned kBlockSymbols = kSymbolBufferSize - 1; // a block ends when this many are stored

// zlib's level 7 (configuration_table[7]) and its rule against far length-3 matches.
constexpr unsigned kGoodLength = 8;
constexpr unsigned kMaxLazy = 32;
constexpr unsigned kNiceLength = 128;
constexpr unsigned kMaxChain = 256;
constexpr unsigned kTooFar = 4096;

// The match compare reads whole words, possibly a few bytes past the 258 it can use.
constexpr unsigned kWindowPadding = 512;

constexpr std::size_t kOutputCapacity = 32 * 1024;
constexpr std::size_t kOutputSlack = 16; // a bit flush stores 8 bytes at once

// Extra bits of length code `code` (0 = symbol 257) and distance code `code`.
constexpr unsigned LengthExtraBits(int code) { return code < 8 || code == 28 ? 0 : (code - 4) / 4; }
constexpr unsigned DistanceExtraBits(int code) { return code < 4 ? 0 : code / 2 - 1; }

// The distance code of a distance, given as distance - 1.
constexpr unsigned DistanceCode(unsigned distanceMinus1)
{
    if (distanceMinus1 < 4)
        return distanceMinus1;
    const unsigned top = static_cast<unsigned>(std::bit_width(distanceMinus1)) - 1;
    return 2 * top + ((distanceMinus1 >> (top - 1)) & 1);
}

// Reverses the low `length` bits: deflate sends Huffman codes most significant bit first into an
// LSB-first stream.
constexpr std::uint16_t ReverseBits(unsigned code, unsigned length)
{
    unsigned reversed = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1)
        reversed = (reversed << 1) | (code & 1);
    return static_cast<std::uint16_t>(reversed);
}

// Canonical codes for the given lengths (RFC 1951 3.2.2), already bit-reversed.
template <std::size_t N>
constexpr void AssignCanonicalCodes(const std::array<std::uint16_t, N>& lengths, int maxSymbol,
                                    std::span<const std::uint16_t, kMaxCodeBits + 1> lengthCount,
                                    std::array<std::uint16_t, N>& codes)
{
    std::array<unsigned, kMaxCodeBits + 1> next {};
    unsigned code = 0;
    for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
        code = (code + lengthCount[bits - 1]) << 1;
        next[bits] = code;
    }
    for (int n = 0; n <= maxSymbol; ++n) {
        if (lengths[n] != 0)
            codes[n] = ReverseBits(next[lengths[n]]++, lengths[n]);
    }
}

struct CodeTables {
    std::array<std::uint8_t, 256> lengthCode {};           // by match length - 3
    std::array<std::uint16_t, kLengthCodes> lengthBase {}; // first match length - 3 of each code
    std::array<std::uint8_t, kLengthCodes> lengthExtra {};
    std::array<std::uint16_t, kDistanceCodes> distanceBase {}; // first distance - 1 of each code
    std::array<std::uint8_t, kDistanceCodes> distanceExtra {};
    std::array<std::uint8_t, kCodeLengthCodes> codeLengthExtra {};
    std::array<std::uint8_t, kCodeLengthCodes> codeLengthOrder {};
    std::array<std::uint16_t, kFixedLiteralCodes> fixedLiteralLength {};
    std::array<std::uint16_t, kFixedLiteralCodes> fixedLiteralCode {};
    std::array<std::uint16_t, kDistanceCodes> fixedDistanceLength {};
    std::array<std::uint16_t, kDistanceCodes> fixedDistanceCode {};
};

constexpr CodeTables MakeCodeTables()
{
    CodeTables t;
    unsigned length = 0;
    for (int code = 0; code < kLengthCodes - 1; ++code) {
        t.lengthExtra[code] = static_cast<std::uint8_t>(LengthExtraBits(code));
        t.lengthBase[code] = static_cast<std::uint16_t>(length);
        for (unsigned n = 0; n < (1u << t.lengthExtra[code]); ++n)
            t.lengthCode[length++] = static_cast<std::uint8_t>(code);
    }
    // Length 258 also fits code 284 with extra bits 31, but code 285 says it in no extra bits.
    t.lengthCode[255] = kLengthCodes - 1;
    t.lengthBase[kLengthCodes - 1] = 255;
    for (int code = 0; code < kDistanceCodes; ++code) {
        t.distanceExtra[code] = static_cast<std::uint8_t>(DistanceExtraBits(code));
        t.distanceBase[code] = static_cast<std::uint16_t>(code < 4 ? code : (2 + (code & 1)) << (code / 2 - 1));
    }
    t.codeLengthExtra[kRepeatPrevious] = 2;
    t.codeLengthExtra[kRepeatZero] = 3;
    t.codeLengthExtra[kRepeatZeroLong] = 7;
    // 16, 17, 18, 0, then 8 and outwards: 7, 9, 6, 10, ... 1, 15.
    t.codeLengthOrder[0] = kRepeatPrevious;
    t.codeLengthOrder[1] = kRepeatZero;
    t.codeLengthOrder[2] = kRepeatZeroLong;
    t.codeLengthOrder[3] = 0;
    for (int i = 0; i < 15; ++i)
        t.codeLengthOrder[4 + i] = static_cast<std::uint8_t>(i % 2 == 0 ? 8 + i / 2 : 7 - i / 2);

    std::array<std::uint16_t, kMaxCodeBits + 1> count {};
    for (int n = 0; n < kFixedLiteralCodes; ++n) {
        const int bits = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
        t.fixedLiteralLength[n] = static_cast<std::uint16_t>(bits);
        ++count[bits];
    }
    AssignCanonicalCodes(t.fixedLiteralLength, kFixedLiteralCodes - 1, count, t.fixedLiteralCode);
    for (int n = 0; n < kDistanceCodes; ++n) {
        t.fixedDistanceLength[n] = 5;
        t.fixedDistanceCode[n] = ReverseBits(static_cast<unsigned>(n), 5);
    }
    return t;
}

constexpr CodeTables kCodes = MakeCodeTables();

// The most bytes Adler-32 can sum before its second sum may pass 32 bits.
constexpr unsigned kAdlerModulus = 65521;
constexpr unsigned AdlerMaxRun()
{
    std::uint64_t n = 1;
    while (255 * (n + 1) * (n + 2) / 2 + (n + 2) * (kAdlerModulus - 1) <= 0xFFFFFFFFu)
        ++n;
    return static_cast<unsigned>(n);
}
constexpr unsigned kAdlerMaxRun = AdlerMaxRun(); // 5552, zlib's NMAX

// The zlib trailer's checksum (RFC 1950 8.2).
class Adler32 {
public:
    void Update(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const std::span<const std::uint8_t> run = bytes.first(std::min<std::size_t>(bytes.size(), kAdlerMaxRun));
            const std::size_t blocks = SumBlocks(run);
            for (const std::uint8_t byte : run.subspan(blocks)) {
                m_a += byte;
                m_b += m_a;
            }
            m_a %= kAdlerModulus;
            m_b %= kAdlerModulus;
            bytes = bytes.subspan(run.size());
        }
    }

    [[nodiscard]] std::uint32_t Value() const { return (m_b << 16) | m_a; }

private:
    // Adds the whole 16-byte blocks of `run` and returns how many bytes that was. Over n bytes x_i,
    // a grows by the sum of x_i and b by n * a + sum of (n - i) * x_i; SSE2 forms both sums a
    // block at a time.
    std::size_t SumBlocks(std::span<const std::uint8_t> run)
    {
#if defined(__SSE2__)
        const std::size_t size = run.size() / 16 * 16;
        if (size == 0)
            return 0;
        const __m128i zero = _mm_setzero_si128();
        const __m128i firstWeights = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
        const __m128i secondWeights = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
        __m128i sums = zero;        // of the bytes
        __m128i earlierSums = zero; // of `sums` before each block: 16 times that goes into b
        __m128i weighted = zero;    // of the bytes times their weight within the block
        for (std::size_t i = 0; i < size; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + i));
            earlierSums = _mm_add_epi32(earlierSums, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), firstWeights));
            weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), secondWeights));
        }
        const std::uint64_t b =
            m_b + std::uint64_t { m_a } * size + 16 * std::uint64_t { Sum(earlierSums) } + Sum(weighted);
        m_a += Sum(sums);
        m_b = static_cast<std::uint32_t>(b % kAdlerModulus);
        return size;
#else
        (void)run;
        return 0;
#endif
    }

#if defined(__SSE2__)
    static std::uint32_t Sum(__m128i v)
    {
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
        v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    }
#endif

    std::uint32_t m_a { 1 };
    std::uint32_t m_b { 0 };
};

// An array on the heap, allocated once: zeroed, or left for its owner to write before reading.
enum class Initially { Zero, Unset };

template <class T>
class HeapArray {
public:
    HeapArray(std::size_t size, Initially initially)
        : m_data(std::make_unique_for_overwrite<T[]>(size))
        , m_size(size)
    {
        if (initially == Initially::Zero)
            std::memset(m_data.get(), 0, size * sizeof(T));
    }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    [[nodiscard]] T* Data() { return m_data.get(); }
    [[nodiscard]] const T* Data() const { return m_data.get(); }
    [[nodiscard]] std::size_t Size() const { return m_size; }

private:
    std::unique_ptr<T[]> m_data;
    std::size_t m_size;
};

// The hash-chain tables take half a megabyte. They normally sit in the encoder object itself,
// so that every table is an offset from one pointer, which matters in the insert and search
// loops. AddressSanitizer, however, maps fresh pages for every block over 128 KiB, which costs
// milliseconds per encoder and would slow the fuzzer tenfold; under it each table is its own
// block. What the code computes is the same either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTablesApart = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kTablesApart = true;
#else
constexpr bool kTablesApart = false;
#endif
#else
constexpr bool kTablesApart = false;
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

// Bits go out least significant first (RFC 1951 3.1.1) through a 64-bit accumulator into a buffer
// that is handed to the sink whenever it fills.
class BitWriter {
public:
    // The accumulator and write position, copied out for tight loops: stores into the byte buffer
    // may alias the writer's members but not a local copy, which can then stay in registers.
    struct Cursor {
        std::uint64_t bits;
        unsigned count;
        std::uint8_t* out;

        // Appends `n` bits of `value`, which has no others set; at most 56 bits between flushes.
        void Put(std::uint64_t value, unsigned n)
        {
            bits |= value << count;
            count += n;
        }

        // Stores the whole bytes, keeping fewer than 8 bits; needs 8 bytes of room.
        void Flush()
        {
            std::memcpy(out, &bits, sizeof bits); // little-endian x86-64
            out += count / 8;
            bits >>= count & ~7u;
            count &= 7;
        }
    };

    explicit BitWriter(ByteSink sink)
        : m_sink(std::move(sink))
        , m_buffer(kOutputCapacity + kOutputSlack, Initially::Unset)
    {
    }

    [[nodiscard]] Cursor Open() { return { m_bits, m_count, m_buffer.Data() + m_used }; }

    // Takes the state back from a cursor and hands the buffer over once it is full.
    void Close(const Cursor& cursor)
    {
        m_bits = cursor.bits;
        m_count = cursor.count;
        m_used = static_cast<std::size_t>(cursor.out - m_buffer.Data());
        if (m_used >= kOutputCapacity)
            Drain();
    }

    [[nodiscard]] bool Full(const Cursor& cursor) const { return cursor.out >= m_buffer.Data() + kOutputCapacity; }

    void PutAndFlush(std::uint64_t value, unsigned n)
    {
        Cursor cursor = Open();
        cursor.Put(value, n);
        cursor.Flush();
        Close(cursor);
    }

    // Pads with zero bits to a byte boundary.
    void AlignToByte()
    {
        if (m_count > 0) {
            m_buffer[m_used++] = static_cast<std::uint8_t>(m_bits);
            m_bits = 0;
            m_count = 0;
        }
    }

    // Appends bytes; the stream must be byte-aligned.
    void PutBytes(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const std::size_t n = std::min(bytes.size(), kOutputCapacity - m_used);
            std::memcpy(m_buffer.Data() + m_used, bytes.data(), n);
            m_used += n;
            bytes = bytes.subspan(n);
            if (m_used >= kOutputCapacity)
                Drain();
        }
    }

    void Drain()
    {
        if (m_used == 0)
            return;
        const std::size_t used = std::exchange(m_used, 0);
        m_sink(std::span<const std::uint8_t>(m_buffer.Data(), used));
    }

private:
    ByteSink m_sink;
    HeapArray<std::uint8_t> m_buffer;
    std::size_t m_used { 0 };
    std::uint64_t m_bits { 0 }; // fewer than 8 bits between calls
    unsigned m_count { 0 };
};

// A code and its length in bits, possibly followed by extra bits counted in.
struct PackedCode {
    std::uint32_t bits;
    std::uint32_t count;
};

// What a block sends for each symbol, prepared once per block.
struct Codebook {
    std::array<PackedCode, kLiterals + 1> literal {};   // the literals and end of block
    std::array<PackedCode, 256> length {};              // by match length - 3, extra bits included
    std::array<PackedCode, kDistanceCodes> distance {}; // the code alone: its extra bits vary
};

// Symbols without a code get none: their length is 0, or the guard that the code-length walk
// leaves after the last used symbol.
constexpr PackedCode CodeOf(std::span<const std::uint16_t> codes, std::span<const std::uint16_t> lengths,
                            unsigned symbol)
{
    const unsigned length = lengths[symbol];
    return length != 0 && length <= kMaxCodeBits ? PackedCode { codes[symbol], length } : PackedCode { 0, 0 };
}

constexpr void FillCodebook(std::span<const std::uint16_t> literalCode, std::span<const std::uint16_t> literalLength,
                            std::span<const std::uint16_t> distanceCode, std::span<const std::uint16_t> distanceLength,
                            Codebook& book)
{
    for (unsigned n = 0; n <= kLiterals; ++n)
        book.literal[n] = CodeOf(literalCode, literalLength, n);
    for (unsigned lc = 0; lc < 256; ++lc) {
        const unsigned code = kCodes.lengthCode[lc];
        const PackedCode symbol = CodeOf(literalCode, literalLength, code + kLiterals + 1);
        book.length[lc] = { symbol.bits | ((lc - kCodes.lengthBase[code]) << symbol.count),
                            symbol.count + kCodes.lengthExtra[code] };
    }
    for (unsigned n = 0; n < kDistanceCodes; ++n)
        book.distance[n] = CodeOf(distanceCode, distanceLength, n);
}

constexpr Codebook MakeFixedCodebook()
{
    Codebook book;
    FillCodebook(kCodes.fixedLiteralCode, kCodes.fixedLiteralLength, kCodes.fixedDistanceCode,
                 kCodes.fixedDistanceLength, book);
    return book;
}

constexpr Codebook kFixedCodebook = MakeFixedCodebook();

// One Huffman alphabet: frequencies in, code lengths and codes out. Nodes past the symbols are the
// inner nodes built while merging.
constexpr int kHeapSize = 2 * kLiteralCodes + 1;

struct HuffmanTree {
    std::array<std::uint32_t, kHeapSize> freq {};
    std::array<std::uint16_t, kHeapSize> parent {};
    std::array<std::uint16_t, kHeapSize> length {};
    std::array<std::uint16_t, kHeapSize> code {};
    int maxCode { -1 }; // the largest symbol with a code
};

// What build_tree needs to know about an alphabet besides its frequencies.
struct TreeShape {
    int symbols;
    int maxLength;
    int extraBase;                           // the first symbol with extra bits
    std::span<const std::uint8_t> extraBits; // from extraBase on
    const std::uint16_t* fixedLengths;       // null for the code-length alphabet
};

constexpr TreeShape kLiteralShape { kLiteralCodes, kMaxCodeBits, kLiterals + 1, kCodes.lengthExtra,
                                    kCodes.fixedLiteralLength.data() };
constexpr TreeShape kDistanceShape { kDistanceCodes, kMaxCodeBits, 0, kCodes.distanceExtra,
                                     kCodes.fixedDistanceLength.data() };
constexpr TreeShape kCodeLengthShape { kCodeLengthCodes, kMaxCodeLengthBits, 0, kCodes.codeLengthExtra, nullptr };

// Sizes of the block being flushed, in bits, as dynamic and as fixed codes. Unsigned and modular,
// as zlib's are: the two-code minimum subtracts before it adds.
struct BlockCost {
    std::uint64_t dynamicBits { 0 };
    std::uint64_t fixedBits { 0 };
};

// Builds length-limited Huffman codes exactly as zlib's trees.c does, because the block header and
// every code depend on its tie-breaking: a heap ordered by frequency, then by subtree depth, inner
// nodes numbered in order of creation, and lengths over the limit repaired by moving leaves.
class HuffmanBuilder {
public:
    void Build(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
    {
        FillHeap(tree, shape, cost);
        MergeNodes(tree, shape.symbols);
        AssignLengths(tree, shape, cost);
        AssignCanonicalCodes(tree.length, tree.maxCode, m_lengthCount, tree.code);
    }

private:
    [[nodiscard]] bool Smaller(const HuffmanTree& tree, int n, int m) const
    {
        return tree.freq[n] < tree.freq[m] || (tree.freq[n] == tree.freq[m] && m_depth[n] <= m_depth[m]);
    }

    void SiftDown(const HuffmanTree& tree, int k)
    {
        const int v = m_heap[k];
        for (int j = k * 2; j <= m_heapLength; j *= 2) {
            if (j < m_heapLength && Smaller(tree, m_heap[j + 1], m_heap[j]))
                ++j;
            if (Smaller(tree, v, m_heap[j]))
                break;
            m_heap[k] = m_heap[j];
            k = j;
        }
        m_heap[k] = v;
    }

    // The used symbols, plus fake ones so that even a block without distances sends two codes.
    void FillHeap(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
    {
        m_heapLength = 0;
        m_heapMax = kHeapSize;
        int maxCode = -1;
        for (int n = 0; n < shape.symbols; ++n) {
            if (tree.freq[n] != 0) {
                m_heap[++m_heapLength] = maxCode = n;
                m_depth[n] = 0;
            } else {
                tree.length[n] = 0;
            }
        }
        while (m_heapLength < 2) {
            const int node = maxCode < 2 ? ++maxCode : 0;
            m_heap[++m_heapLength] = node;
            tree.freq[node] = 1;
            m_depth[node] = 0;
            cost.dynamicBits -= 1;
            if (shape.fixedLengths != nullptr)
                cost.fixedBits -= shape.fixedLengths[node];
        }
        tree.maxCode = maxCode;
        for (int n = m_heapLength / 2; n >= 1; --n)
            SiftDown(tree, n);
    }

    // Merges the two least frequent nodes until one is left; the removed nodes collect at the top
    // of the heap array in order of increasing frequency.
    void MergeNodes(HuffmanTree& tree, int firstInner)
    {
        int node = firstInner;
        do {
            const int n = m_heap[1];
            m_heap[1] = m_heap[m_heapLength--];
            SiftDown(tree, 1);
            const int m = m_heap[1];
            m_heap[--m_heapMax] = n;
            m_heap[--m_heapMax] = m;
            tree.freq[node] = tree.freq[n] + tree.freq[m];
            m_depth[node] = static_cast<std::uint8_t>(std::max(m_depth[n], m_depth[m]) + 1);
            tree.parent[n] = tree.parent[m] = static_cast<std::uint16_t>(node);
            m_heap[1] = node++;
            SiftDown(tree, 1);
        } while (m_heapLength >= 2);
        m_heap[--m_heapMax] = m_heap[1];
    }

    void AssignLengths(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
    {
        m_lengthCount.fill(0);
        tree.length[m_heap[m_heapMax]] = 0;
        int overflow = 0;
        for (int h = m_heapMax + 1; h < kHeapSize; ++h) {
            const int n = m_heap[h];
            int bits = tree.length[tree.parent[n]] + 1;
            if (bits > shape.maxLength) {
                bits = shape.maxLength;
                ++overflow;
            }
            tree.length[n] = static_cast<std::uint16_t>(bits);
            if (n > tree.maxCode)
                continue;
            ++m_lengthCount[bits];
            const unsigned extra = n >= shape.extraBase ? shape.extraBits[n - shape.extraBase] : 0;
            const std::uint64_t f = tree.freq[n];
            cost.dynamicBits += f * (bits + extra);
            if (shape.fixedLengths != nullptr)
                cost.fixedBits += f * (shape.fixedLengths[n] + extra);
        }
        if (overflow > 0)
            RepairOverflow(tree, shape.maxLength, overflow, cost);
    }

    // Too-long codes: take leaves from the deepest level below the limit to make room, then hand
    // the lengths out again to the symbols in order of frequency.
    void RepairOverflow(HuffmanTree& tree, int maxLength, int overflow, BlockCost& cost)
    {
        do {
            int bits = maxLength - 1;
            while (m_lengthCount[bits] == 0)
                --bits;
            --m_lengthCount[bits];
            m_lengthCount[bits + 1] += 2;
            --m_lengthCount[maxLength];
            overflow -= 2;
        } while (overflow > 0);

        int h = kHeapSize;
        for (int bits = maxLength; bits != 0; --bits) {
            for (int n = m_lengthCount[bits]; n != 0;) {
                const int m = m_heap[--h];
                if (m > tree.maxCode)
                    continue;
                if (tree.length[m] != bits) {
                    cost.dynamicBits += (static_cast<std::uint64_t>(bits) - tree.length[m]) * tree.freq[m];
                    tree.length[m] = static_cast<std::uint16_t>(bits);
                }
                --n;
            }
        }
    }

    std::array<int, kHeapSize> m_heap {};
    std::array<std::uint8_t, kHeapSize> m_depth {};
    std::array<std::uint16_t, kMaxCodeBits + 1> m_lengthCount {};
    int m_heapLength { 0 };
    int m_heapMax { 0 };
};

// Walks the code lengths of a tree as the code-length alphabet encodes them (RFC 1951 3.2.7) and
// calls visit(symbol, extra value, extra bits) for each code-length symbol, in order. The length
// after the last used symbol must hold a guard that equals no length.
template <class Visit>
void ForEachCodeLengthSymbol(const HuffmanTree& tree, int maxCode, Visit&& visit)
{
    int previous = -1;
    int next = tree.length[0];
    int count = 0;
    int maxCount = next == 0 ? 138 : 7;
    int minCount = next == 0 ? 3 : 4;
    for (int n = 0; n <= maxCode; ++n) {
        const int current = next;
        next = tree.length[n + 1];
        if (++count < maxCount && current == next)
            continue;
        if (count < minCount) {
            for (int i = 0; i < count; ++i)
                visit(current, 0, 0);
        } else if (current != 0) {
            if (current != previous) {
                visit(current, 0, 0);
                --count;
            }
            visit(kRepeatPrevious, count - 3, 2);
        } else if (count <= 10) {
            visit(kRepeatZero, count - 3, 3);
        } else {
            visit(kRepeatZeroLong, count - 11, 7);
        }
        count = 0;
        previous = current;
        if (next == 0) {
            maxCount = 138, minCount = 3;
        } else if (current == next) {
            maxCount = 6, minCount = 3;
        } else {
            maxCount = 7, minCount = 4;
        }
    }
}

// Collects the literals and matches of one block and writes the block in whichever of stored,
// fixed and dynamic form zlib's _tr_flush_block would pick.
class BlockEncoder {
public:
    explicit BlockEncoder(ByteSink sink)
        : m_out(std::move(sink))
        , m_distance(kBlockSymbols, Initially::Unset)
        , m_lengthOrLiteral(kBlockSymbols, Initially::Unset)
    {
        StartBlock();
    }

    // Both return true when the block is full.
    bool AddLiteral(std::uint8_t literal)
    {
        m_distance[m_symbols] = 0;
        m_lengthOrLiteral[m_symbols] = literal;
        ++m_literals.freq[literal];
        return ++m_symbols == kBlockSymbols;
    }

    bool AddMatch(unsigned distance, unsigned lengthMinus3)
    {
        m_distance[m_symbols] = static_cast<std::uint16_t>(distance);
        m_lengthOrLiteral[m_symbols] = static_cast<std::uint8_t>(lengthMinus3);
        ++m_literals.freq[kCodes.lengthCode[lengthMinus3] + kLiterals + 1];
        ++m_distances.freq[DistanceCode(distance - 1)];
        return ++m_symbols == kBlockSymbols;
    }

    // `stored` is the block's input if it is still in the window, else null.
    void Flush(const std::uint8_t* stored, std::uint64_t storedLength, bool last)
    {
        BlockCost cost;
        m_builder.Build(m_literals, kLiteralShape, cost);
        m_builder.Build(m_distances, kDistanceShape, cost);
        const int codeLengthCodes = BuildCodeLengthTree(cost);
        std::uint64_t bestBytes = (cost.dynamicBits + 3 + 7) >> 3;
        const std::uint64_t fixedBytes = (cost.fixedBits + 3 + 7) >> 3;
        if (fixedBytes <= bestBytes)
            bestBytes = fixedBytes;

        if (storedLength + 4 <= bestBytes && stored != nullptr) {
            WriteStored(std::span(stored, storedLength), last);
        } else if (fixedBytes == bestBytes) {
            m_out.PutAndFlush((kFixedBlock << 1) + last, 3);
            WriteSymbols(kFixedCodebook);
        } else {
            m_out.PutAndFlush((kDynamicBlock << 1) + last, 3);
            WriteTrees(codeLengthCodes);
            FillCodebook(m_literals.code, m_literals.length, m_distances.code, m_distances.length, m_codebook);
            WriteSymbols(m_codebook);
        }
        StartBlock();
        if (last)
            m_out.AlignToByte();
    }

    BitWriter& Output() { return m_out; }

private:
    void StartBlock()
    {
        std::fill_n(m_literals.freq.begin(), kLiteralCodes, 0);
        std::fill_n(m_distances.freq.begin(), kDistanceCodes, 0);
        std::fill_n(m_codeLengths.freq.begin(), kCodeLengthCodes, 0);
        m_literals.freq[kEndOfBlock] = 1;
        m_symbols = 0;
    }

    // Returns how many code-length code lengths the header sends (at least 4).
    int BuildCodeLengthTree(BlockCost& cost)
    {
        const auto count = [this](int symbol, int, int) { ++m_codeLengths.freq[symbol]; };
        m_literals.length[m_literals.maxCode + 1] = 0xFFFF;
        ForEachCodeLengthSymbol(m_literals, m_literals.maxCode, count);
        m_distances.length[m_distances.maxCode + 1] = 0xFFFF;
        ForEachCodeLengthSymbol(m_distances, m_distances.maxCode, count);
        m_builder.Build(m_codeLengths, kCodeLengthShape, cost);
        int last = kCodeLengthCodes - 1;
        while (last >= 3 && m_codeLengths.length[kCodes.codeLengthOrder[last]] == 0)
            --last;
        cost.dynamicBits += 3 * (static_cast<std::uint64_t>(last) + 1) + 5 + 5 + 4;
        return last + 1;
    }

    void WriteTrees(int codeLengthCodes)
    {
        m_out.PutAndFlush(static_cast<unsigned>(m_literals.maxCode + 1 - 257), 5);
        m_out.PutAndFlush(static_cast<unsigned>(m_distances.maxCode + 1 - 1), 5);
        m_out.PutAndFlush(static_cast<unsigned>(codeLengthCodes - 4), 4);
        for (int rank = 0; rank < codeLengthCodes; ++rank)
            m_out.PutAndFlush(m_codeLengths.length[kCodes.codeLengthOrder[rank]], 3);
        const auto send = [this](int symbol, int extra, int extraBits) {
            m_out.PutAndFlush(m_codeLengths.code[symbol], m_codeLengths.length[symbol]);
            if (extraBits > 0)
                m_out.PutAndFlush(static_cast<unsigned>(extra), static_cast<unsigned>(extraBits));
        };
        ForEachCodeLengthSymbol(m_literals, m_literals.maxCode, send);
        ForEachCodeLengthSymbol(m_distances, m_distances.maxCode, send);
    }

    void WriteSymbols(const Codebook& book)
    {
        BitWriter::Cursor out = m_out.Open();
        for (unsigned i = 0; i < m_symbols; ++i) {
            const unsigned lc = m_lengthOrLiteral[i];
            const unsigned distance = m_distance[i];
            if (distance == 0) {
                out.Put(book.literal[lc].bits, book.literal[lc].count);
            } else {
                out.Put(book.length[lc].bits, book.length[lc].count);
                const unsigned d = distance - 1;
                const unsigned code = DistanceCode(d);
                const PackedCode c = book.distance[code];
                out.Put(c.bits | ((d - kCodes.distanceBase[code]) << c.count), c.count + kCodes.distanceExtra[code]);
            }
            out.Flush();
            if (m_out.Full(out)) {
                m_out.Close(out);
                out = m_out.Open();
            }
        }
        out.Put(book.literal[kEndOfBlock].bits, book.literal[kEndOfBlock].count);
        out.Flush();
        m_out.Close(out);
    }

    void WriteStored(std::span<const std::uint8_t> bytes, bool last)
    {
        m_out.PutAndFlush((kStoredBlock << 1) + last, 3);
        m_out.AlignToByte();
        const auto length = static_cast<std::uint16_t>(bytes.size());
        const auto inverse = static_cast<std::uint16_t>(~length);
        const std::uint8_t head[4] = { static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(inverse), static_cast<std::uint8_t>(inverse >> 8) };
        m_out.PutBytes(head);
        m_out.PutBytes(bytes);
    }

    BitWriter m_out;
    HuffmanBuilder m_builder;
    HuffmanTree m_literals;
    HuffmanTree m_distances;
    HuffmanTree m_codeLengths;
    Codebook m_codebook;
    HeapArray<std::uint16_t> m_distance; // 0 for a literal
    HeapArray<std::uint8_t> m_lengthOrLiteral;
    unsigned m_symbols { 0 };
};

// An unaligned load; the byte order is the machine's (little-endian here).
[[nodiscard]] std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of the common prefix of two strings, at most kMaxMatch; reads up to 264 bytes of each.
[[nodiscard]] unsigned CommonPrefix(const std::uint8_t* a, const std::uint8_t* b)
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

    // Inserts the strings at positions first .. last, as many Insert calls would. Inside a run of
    // one byte value every string hashes alike, so each links to the one before it and a stretch
    // of them is written in one go; runs are most of a map's sea.
    void InsertRange(const std::uint8_t* window, unsigned first, unsigned last)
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

    void Slide()
    {
        SlidePositions(m_head3);
        SlidePositions(m_head4);
        SlidePositions(m_head6);
        SlidePositions(m_prev3);
        SlidePositions(m_prev4);
        SlidePositions(m_prev6);
    }

    [[nodiscard]] SearchResult Search(const SearchRequest& request) const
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
            const bool anySix = startsWithRun ? WalkRuns(request, stop, six, result)
                                              : WalkMembers<6>(request, stop, m_prev6, six, result);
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

private:
    // Walks a chain of K-byte prefixes from `c`. Its positions that really share K bytes with the
    // current string (members) are, newest first, the candidates of zlib's walk with a common
    // prefix of K or more; the others are hash collisions. Returns whether zlib's walk reaches any
    // member.
    //
    // A candidate can only beat the best length if the 8 bytes ending there match too (or, while
    // the best is under 8, all bytes up to it), which settles most in one compare. The rank says
    // whether zlib's walk would still reach a member: it is checked on the first member, on every
    // member that would improve the match, and every 16 steps so that the walk ends soon after
    // zlib's would.
    //
    // Positions above `stop` are in reach by distance: above the limit, or the first candidate.
    template <unsigned K>
    bool WalkMembers(const SearchRequest& request, unsigned stop, const SlotTable& next, unsigned c,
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
    // consecutive ranks. Against a scan whose run is r long, a position whose run is R long
    // matches min(R, r) bytes when R != r, and r plus what follows both runs when R == r. So a
    // whole run is settled at once, cut to zlib's reach, instead of one candidate at a time: in a
    // sea, chains are thousands long and zlib's walk ends after 256 of them.
    bool WalkRuns(const SearchRequest& request, unsigned stop, unsigned c, SearchResult& result) const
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

    // Offers the matches at positions c, c - 1, ..., low, whose runs are run0, run0 + 1, ... bytes
    // long (run0 at most 259, meaning 259 or more), in walk order, to `result`. Returns false once
    // one reaches the nice length.
    bool SettleRun(const SearchRequest& request, unsigned c, unsigned low, unsigned run0, unsigned scanRun,
                   SearchResult& result) const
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
        // From position c - k on the candidate's run is at least the scan's; the first such match
        // is the longest, later ones stop where the scan's run does.
        const unsigned run = run0 + k;
        unsigned length = std::min(scanRun, kMaxMatch);
        if (run == scanRun && scanRun <= kMaxMatch)
            length = std::min(
                kMaxMatch,
                scanRun + CommonPrefix(request.window + request.pos + scanRun, request.window + c - k + scanRun));
        return offer(k, length);
    }

    // The number of bytes equal to p[0] from p on, at most 259.
    [[nodiscard]] static unsigned RunLength(const std::uint8_t* p) { return 1 + CommonPrefix(p, p + 1); }

    // The first position of the run of window[c] that ends at c, but not below `low` (> 0).
    [[nodiscard]] static unsigned RunStart(const std::uint8_t* window, unsigned c, unsigned low)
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

    // The low byte of `bytes` in all eight bytes.
    [[nodiscard]] static std::uint64_t Splat(std::uint64_t bytes) { return (bytes & 0xFF) * 0x0101010101010101u; }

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

    // Insert for `count` consecutive positions from `first` whose strings all start with `bytes`:
    // the first links to the chain heads, every later one to the position before it.
    void InsertRun(std::uint64_t bytes, unsigned first, unsigned count)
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

    // table[i] = start + i for i < n, in 16 bits.
    static void FillAscending(std::uint16_t* table, unsigned n, unsigned start)
    {
        unsigned i = 0;
#if defined(__SSE2__)
        __m128i values =
            _mm_add_epi16(_mm_set1_epi16(static_cast<short>(start)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
        const __m128i eight = _mm_set1_epi16(8);
        for (; i + 8 <= n; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(table + i), values);
            values = _mm_add_epi16(values, eight);
        }
#endif
        for (; i < n; ++i)
            table[i] = static_cast<std::uint16_t>(start + i);
    }

    // Whether zlib's walk reaches `c`, a position of the 3-byte chain that `request.first` heads:
    // the rank is the head's insertion count, so the difference is the distance along the chain.
    [[nodiscard]] bool Reaches(const SearchRequest& request, unsigned c) const
    {
        return RankSteps(request, c) < request.budget;
    }

    // How many candidates before `c` zlib's walk visits, counting from the first.
    [[nodiscard]] unsigned RankSteps(const SearchRequest& request, unsigned c) const
    {
        return static_cast<std::uint16_t>(m_rank[request.first & kWindowMask] - m_rank[c & kWindowMask]);
    }

    // With no candidate of 4 bytes or more, the first true member of the 3-byte chain wins. But
    // deflate_slow drops a match of 3 from further than TOO_FAR and then never reads its start,
    // so the walk may end at the first candidate that far.
    void FindFirstOfLengthThree(const SearchRequest& request, SearchResult& result) const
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
    void WalkLikeZlib(const SearchRequest& request, SearchResult& result) const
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

    HashTable m_head3;  // newest position by 3-byte hash: zlib's head[]
    HashTable m_count3; // positions inserted by 3-byte hash, modulo 2^16
    HashTable m_head4;
    HashTable m_head6;
    SlotTable m_prev3; // by window slot: zlib's prev[]
    SlotTable m_rank;  // by window slot: the count when the position went in
    SlotTable m_prev4;
    SlotTable m_prev6;
};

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
    // position is only taken if the next position has no longer one.
    void Compress(bool finishing)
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
