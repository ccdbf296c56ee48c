// The blocks of a deflate stream: what goes into one, and in which of the three forms it is sent.
#pragma once

#include "core/file_io.h"
#include "png/deflate_bit_writer.h"
#include "png/deflate_format.h"
#include "png/deflate_heap_array.h"
#include "png/deflate_huffman.h"

#include <array>
#include <cstdint>
#include <span>

namespace orvane::deflate_internal {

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

// Collects the literals and matches of one block and writes the block in whichever of stored,
// fixed and dynamic form zlib's _tr_flush_block would pick.
class BlockEncoder {
public:
    explicit BlockEncoder(ByteSink sink);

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

    [[nodiscard]] bool Empty() const { return m_symbols == 0; }

    // An empty stored block that is not the last, which ends the stream so far on a byte boundary:
    // what zlib's sync flush writes.
    void AlignWithEmptyStoredBlock() { WriteStored({}, false); }

    // `stored` is the block's input if it is still in the window, else null.
    void Flush(const std::uint8_t* stored, std::uint64_t storedLength, bool last);

    BitWriter& Output() { return m_out; }

private:
    void StartBlock();
    int BuildCodeLengthTree(BlockCost& cost);
    void WriteTrees(int codeLengthCodes);
    void WriteSymbols(const Codebook& book);
    void WriteStored(std::span<const std::uint8_t> bytes, bool last);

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

} // namespace orvane::deflate_internal
