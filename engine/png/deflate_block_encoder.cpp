#include "png/deflate_block_encoder.h"

#include <algorithm>
#include <utility>

namespace orvane::deflate_internal {
namespace {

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

} // namespace

BlockEncoder::BlockEncoder(ByteSink sink)
    : m_out(std::move(sink))
    , m_distance(kBlockSymbols, Initially::Unset)
    , m_lengthOrLiteral(kBlockSymbols, Initially::Unset)
{
    StartBlock();
}

void BlockEncoder::Flush(const std::uint8_t* stored, std::uint64_t storedLength, bool last)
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

void BlockEncoder::StartBlock()
{
    std::fill_n(m_literals.freq.begin(), kLiteralCodes, 0);
    std::fill_n(m_distances.freq.begin(), kDistanceCodes, 0);
    std::fill_n(m_codeLengths.freq.begin(), kCodeLengthCodes, 0);
    m_literals.freq[kEndOfBlock] = 1;
    m_symbols = 0;
}

// Returns how many code-length code lengths the header sends (at least 4).
int BlockEncoder::BuildCodeLengthTree(BlockCost& cost)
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

void BlockEncoder::WriteTrees(int codeLengthCodes)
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

void BlockEncoder::WriteSymbols(const Codebook& book)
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

void BlockEncoder::WriteStored(std::span<const std::uint8_t> bytes, bool last)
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

} // namespace orvane::deflate_internal
