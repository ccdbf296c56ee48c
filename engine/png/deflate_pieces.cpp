#include "png/deflate_pieces.h"

#include "png/deflate_format.h"
#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace orvane {

void DeflatePieceCompressor::Free::operator()(libdeflate_compressor* compressor) const
{
    libdeflate_free_compressor(compressor);
}

namespace {

// A piece compressed to less than this share of its size at level 1 is compressed at level 2.
constexpr double kFlatShare = 1.0 / 6;

} // namespace

DeflatePieceCompressor::Compressor DeflatePieceCompressor::Allocate(int level)
{
    Compressor compressor(libdeflate_alloc_compressor(level));
    if (!compressor)
        throw std::bad_alloc();
    return compressor;
}

DeflatePieceCompressor::DeflatePieceCompressor(int level)
    : m_level(level)
{
    if (level != kPieceLevelByContent && (level < 1 || level > 12))
        throw std::invalid_argument("libdeflate's levels are 1 to 12");
    m_compressor = Allocate(level == kPieceLevelByContent ? 1 : level);
}

DeflatePieceCompressor::~DeflatePieceCompressor() = default;

std::array<std::uint8_t, 2> DeflatePieceCompressor::ZlibHeader() const
{
    // Deflate with a 32 KiB window; FLEVEL 0 fastest, 1 fast, 2 default, 3 best; check bits.
    const unsigned flevel = m_level <= 1 ? 0 : m_level < 6 ? 1 : m_level == 6 ? 2 : 3;
    const unsigned header = 0x7800 | flevel << 6;
    return { 0x78, static_cast<std::uint8_t>((header | (31 - header % 31) % 31) & 0xFF) };
}

namespace {

using namespace deflate_internal;

// Reads a deflate stream's bits, least significant first (RFC 1951 3.1.1), a word at a time; past
// the end it reads zeros and says so.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes)
        : m_bytes(bytes)
    {
    }
    [[nodiscard]] std::size_t Position() const { return m_taken; }
    [[nodiscard]] bool Overrun() const { return m_taken > m_bytes.size() * 8; }
    // The next `count` bits (at most 32), not taken.
    [[nodiscard]] std::uint32_t Peek(unsigned count)
    {
        if (m_count < count)
            Refill();
        return static_cast<std::uint32_t>(m_buffer & ((std::uint64_t { 1 } << count) - 1));
    }
    void Skip(unsigned count)
    {
        if (m_count < count)
            Refill();
        m_buffer >>= count;
        m_count -= count;
        m_taken += count;
    }
    std::uint32_t Take(unsigned count)
    {
        const std::uint32_t bits = Peek(count);
        Skip(count);
        return bits;
    }
    void ToByte() { Skip(static_cast<unsigned>((8 - m_taken % 8) % 8)); }
    // At least 56 bits at hand, for the ...Filled reads below, which look no further.
    void Fill()
    {
        if (m_count < 56)
            Refill();
    }
    [[nodiscard]] std::uint32_t PeekFilled(unsigned count) const
    {
        return static_cast<std::uint32_t>(m_buffer & ((std::uint64_t { 1 } << count) - 1));
    }
    void SkipFilled(unsigned count)
    {
        m_buffer >>= count;
        m_count -= count;
        m_taken += count;
    }
    // Skips `bytes` whole bytes, from a byte boundary.
    void SkipBytes(std::size_t bytes)
    {
        m_taken += 8 * bytes;
        m_next = m_taken / 8;
        m_buffer = 0;
        m_count = 0;
    }

private:
    // At least 56 bits in the buffer: eight bytes at once where eight are left (on a little-endian
    // machine, where their bits are in the buffer's order), else a byte at a time.
    void Refill()
    {
        if constexpr (std::endian::native == std::endian::little) {
            if (m_next + 8 <= m_bytes.size()) {
                std::uint64_t word = 0;
                std::memcpy(&word, m_bytes.data() + m_next, sizeof word);
                m_buffer |= word << m_count; // bits past the bytes taken are taken again, the same
                const unsigned taken = (63 - m_count) / 8;
                m_next += taken;
                m_count += 8 * taken;
                return;
            }
        }
        while (m_count <= 56) {
            const std::uint64_t byte = m_next < m_bytes.size() ? m_bytes[m_next] : 0;
            m_buffer |= byte << m_count;
            m_count += 8;
            ++m_next;
        }
    }

    std::span<const std::uint8_t> m_bytes;
    std::uint64_t m_buffer { 0 };
    unsigned m_count { 0 };    // bits in the buffer
    std::size_t m_next { 0 };  // the next byte to take into it
    std::size_t m_taken { 0 }; // bits read
};

// A canonical Huffman code: codes of up to kFastBits by a table of every such bit pattern, longer
// ones a bit at a time from the count of codes of each length (as zlib's puff decodes).
class HuffmanTable {
public:
    // False for lengths that are no prefix code (over-subscribed); an incomplete code is taken, as
    // zlib takes one, and its missing patterns fail when read.
    bool Build(std::span<const std::uint8_t> lengths)
    {
        m_count.fill(0);
        for (const std::uint8_t length : lengths)
            ++m_count[length];
        m_count[0] = 0;
        int left = 1;
        std::array<std::uint16_t, kMaxCodeBits + 2> offset {};
        for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = 2 * left - m_count[static_cast<std::size_t>(bits)];
            if (left < 0)
                return false;
            offset[static_cast<std::size_t>(bits) + 1] =
                offset[static_cast<std::size_t>(bits)] + m_count[static_cast<std::size_t>(bits)];
        }
        m_symbols.resize(lengths.size());
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] != 0)
                m_symbols[offset[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
        // The short codes' table: each code, reversed as it is sent, fills the patterns it starts.
        m_fast.fill({});
        std::uint32_t code = 0;
        std::size_t index = 0;
        for (unsigned bits = 1; bits <= kFastBits; ++bits) {
            for (unsigned i = 0; i < m_count[bits]; ++i, ++code, ++index) {
                std::uint32_t reversed = 0;
                for (unsigned bit = 0; bit < bits; ++bit)
                    reversed |= ((code >> bit) & 1u) << (bits - 1 - bit);
                for (std::uint32_t fill = reversed; fill < m_fast.size(); fill += 1u << bits)
                    m_fast[fill] = { m_symbols[index], static_cast<std::uint8_t>(bits),
                                     static_cast<std::uint8_t>(bits) };
            }
            code <<= 1;
        }
        return true;
    }
    // Lets each short code's entry say how far it reaches with the extra bits its symbol has
    // (`extraBits[symbol - first]`, none for the symbols before `first`), for Skip.
    void AddExtraBits(std::span<const std::uint8_t> extraBits, unsigned first)
    {
        for (Entry& entry : m_fast)
            if (entry.length != 0 && entry.symbol >= first && entry.symbol - first < extraBits.size())
                entry.reach = static_cast<std::uint8_t>(entry.length + extraBits[entry.symbol - first]);
            else
                entry.reach = entry.length;
    }
    // The next symbol with its extra bits taken, by AddExtraBits' counts, or -1 where no code
    // starts; after Fill, at most 28 of the bits at hand are taken.
    int Skip(BitReader& bits, std::span<const std::uint8_t> extraBits, unsigned first) const
    {
        const Entry entry = m_fast[bits.PeekFilled(kFastBits)];
        if (entry.length != 0) {
            bits.SkipFilled(entry.reach);
            return entry.symbol;
        }
        const int symbol = Read(bits);
        if (symbol >= static_cast<int>(first) && static_cast<unsigned>(symbol) - first < extraBits.size())
            bits.SkipFilled(extraBits[static_cast<unsigned>(symbol) - first]);
        return symbol;
    }
    // The next symbol, or -1 where no code starts; after Fill, at most kMaxCodeBits of the bits at
    // hand are taken.
    int Read(BitReader& bits) const
    {
        const Entry entry = m_fast[bits.PeekFilled(kFastBits)];
        if (entry.length != 0) {
            bits.SkipFilled(entry.length);
            return entry.symbol;
        }
        int code = 0, first = 0, index = 0;
        for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
            code |= static_cast<int>(bits.Take(1));
            const int count = m_count[length];
            if (code - count < first)
                return m_symbols[static_cast<std::size_t>(index + (code - first))];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned kFastBits = 10;
    struct Entry {
        std::uint16_t symbol { 0 };
        std::uint8_t length { 0 };
        std::uint8_t reach { 0 }; // the code and its symbol's extra bits
    };
    std::array<std::uint16_t, kMaxCodeBits + 1> m_count {};
    std::vector<std::uint16_t> m_symbols; // by length, then by value
    std::array<Entry, std::size_t { 1 } << kFastBits> m_fast {};
};

// The code lengths of a dynamic block's header (3.2.7) into its two tables; false where they are
// not sound.
bool ReadDynamicTables(BitReader& bits, HuffmanTable& literals, HuffmanTable& distances)
{
    const unsigned literalCount = bits.Take(5) + 257, distanceCount = bits.Take(5) + 1;
    const unsigned lengthCount = bits.Take(4) + 4;
    static constexpr std::array<std::uint8_t, kCodeLengthCodes> kOrder { 16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                         11, 4,  12, 3, 13, 2, 14, 1, 15 };
    std::array<std::uint8_t, kCodeLengthCodes> lengthLengths {};
    for (unsigned i = 0; i < lengthCount; ++i)
        lengthLengths[kOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
    HuffmanTable lengthCode;
    if (literalCount > kFixedLiteralCodes || distanceCount > kDistanceCodes || !lengthCode.Build(lengthLengths))
        return false;
    std::vector<std::uint8_t> lengths;
    while (lengths.size() < literalCount + distanceCount) {
        bits.Fill();
        const int symbol = lengthCode.Read(bits);
        if (symbol < 0 || bits.Overrun())
            return false;
        if (symbol < kRepeatPrevious) {
            lengths.push_back(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == kRepeatPrevious && lengths.empty())
            return false;
        const std::uint8_t repeated = symbol == kRepeatPrevious ? lengths.back() : 0;
        const unsigned times = symbol == kRepeatPrevious ? 3 + bits.Take(2)
            : symbol == kRepeatZero                      ? 3 + bits.Take(3)
                                                         : 11 + bits.Take(7);
        lengths.insert(lengths.end(), times, repeated);
    }
    if (lengths.size() != literalCount + distanceCount || lengths[kEndOfBlock] == 0)
        return false;
    return literals.Build(std::span(lengths).first(literalCount))
        && distances.Build(std::span(lengths).subspan(literalCount));
}

// The extra bits of the length codes (257 on) and of the distance codes (RFC 1951 3.2.5).
constexpr auto kLengthExtraBits = [] {
    std::array<std::uint8_t, kLiteralCodes - kLiterals - 1> bits {};
    for (std::size_t code = 0; code < bits.size(); ++code)
        bits[code] = static_cast<std::uint8_t>(LengthExtraBits(static_cast<int>(code)));
    return bits;
}();
constexpr auto kDistanceExtraBits = [] {
    std::array<std::uint8_t, kDistanceCodes> bits {};
    for (std::size_t code = 0; code < bits.size(); ++code)
        bits[code] = static_cast<std::uint8_t>(DistanceExtraBits(static_cast<int>(code)));
    return bits;
}();
constexpr unsigned kFirstLengthCode = kLiterals + 1;

// The tables of a block made ready to skip its symbols with their extra bits.
void AddExtraBits(HuffmanTable& literals, HuffmanTable& distances)
{
    literals.AddExtraBits(kLengthExtraBits, kFirstLengthCode);
    distances.AddExtraBits(kDistanceExtraBits, 0);
}

// Reads the symbols of a compressed block to its end code, writing nothing; false where the block
// is not sound. The tables have their extra bits (AddExtraBits).
bool SkipSymbols(BitReader& bits, const HuffmanTable& literals, const HuffmanTable& distances)
{
    for (unsigned read = 0;; ++read) {
        // Past the end the bits are zeros, which need not end the block: looked at now and then.
        if (read % 64 == 0 && bits.Overrun())
            return false;
        // A symbol takes at most 48 bits: its code, a length's extra bits, a distance's code and
        // its extra bits (15 + 5 + 15 + 13).
        bits.Fill();
        const int symbol = literals.Skip(bits, kLengthExtraBits, kFirstLengthCode);
        if (symbol < kLiterals) {
            if (symbol < 0)
                return false;
            continue;
        }
        if (symbol == kEndOfBlock)
            return !bits.Overrun();
        if (symbol >= kLiteralCodes)
            return false;
        const int distance = distances.Skip(bits, kDistanceExtraBits, 0);
        if (distance < 0 || distance >= kDistanceCodes)
            return false;
    }
}

const HuffmanTable& FixedLiterals()
{
    static const HuffmanTable table = [] {
        std::array<std::uint8_t, kFixedLiteralCodes> lengths {};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        HuffmanTable built;
        (void)built.Build(lengths);
        built.AddExtraBits(kLengthExtraBits, kFirstLengthCode);
        return built;
    }();
    return table;
}

const HuffmanTable& FixedDistances()
{
    static const HuffmanTable table = [] {
        std::array<std::uint8_t, kDistanceCodes + 2> lengths {};
        lengths.fill(5);
        HuffmanTable built;
        (void)built.Build(lengths);
        built.AddExtraBits(kDistanceExtraBits, 0);
        return built;
    }();
    return table;
}

} // namespace

// Each block's header read and its symbols skipped, nothing written.
std::optional<LastBlock> FindLastBlock(std::span<const std::uint8_t> stream)
{
    BitReader bits(stream);
    HuffmanTable literals, distances;
    for (;;) {
        const std::size_t header = bits.Position();
        const bool final = bits.Take(1) != 0;
        const unsigned type = bits.Take(2);
        if (type == kStoredBlock) {
            bits.ToByte();
            const std::uint32_t length = bits.Take(16), check = bits.Take(16);
            if ((length ^ check) != 0xFFFF)
                return std::nullopt;
            bits.SkipBytes(length);
        } else if (type == kFixedBlock) {
            if (!SkipSymbols(bits, FixedLiterals(), FixedDistances()))
                return std::nullopt;
        } else if (type == kDynamicBlock) {
            if (!ReadDynamicTables(bits, literals, distances))
                return std::nullopt;
            AddExtraBits(literals, distances);
            if (!SkipSymbols(bits, literals, distances))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (bits.Overrun())
            return std::nullopt;
        if (final) {
            const std::size_t end = bits.Position();
            if ((end + 7) / 8 != stream.size())
                return std::nullopt;
            return LastBlock { header, static_cast<int>(stream.size() * 8 - end) };
        }
    }
}

void DeflatePieceCompressor::CompressAt(Compressor& compressor, std::span<const std::uint8_t> piece,
                                        std::vector<std::uint8_t>& out)
{
    out.resize(libdeflate_deflate_compress_bound(compressor.get(), piece.size()) + 5);
    const std::size_t size =
        libdeflate_deflate_compress(compressor.get(), piece.data(), piece.size(), out.data(), out.size());
    if (size == 0)
        throw std::logic_error("libdeflate's bound did not hold");
    out.resize(size);
}

void DeflatePieceCompressor::Compress(std::span<const std::uint8_t> piece, bool last, std::vector<std::uint8_t>& out)
{
    CompressAt(m_compressor, piece, out);
    if (m_level == kPieceLevelByContent
        && static_cast<double>(out.size()) < kFlatShare * static_cast<double>(piece.size())) {
        if (!m_second)
            m_second = Allocate(2);
        CompressAt(m_second, piece, m_retry);
        if (m_retry.size() < out.size())
            std::swap(out, m_retry);
    }
    if (last)
        return;
    const std::optional<LastBlock> found = FindLastBlock(out);
    if (!found)
        throw std::logic_error("libdeflate wrote a stream that does not inflate");
    // The last block no longer the final one (RFC 1951 3.2.3: BFINAL is its header's first bit).
    out[found->headerBit / 8] &= static_cast<std::uint8_t>(~(1u << (found->headerBit % 8)));
    // An empty stored block (3.2.4): its three header bits of 0 after the last code, in the unused
    // bits of the last byte or in a byte more, then to the byte's end, LEN 0 and NLEN 0xFFFF.
    const int unused = found->unusedBits;
    out.back() &= static_cast<std::uint8_t>(0xFFu >> unused);
    if (unused < 3)
        out.push_back(0);
    out.insert(out.end(), { 0x00, 0x00, 0xFF, 0xFF });
}

} // namespace orvane
