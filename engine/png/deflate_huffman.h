// The Huffman codes of a deflate block: code lengths from symbol frequencies, built as zlib builds
// them, and the walk that sends those lengths in the block header.
#pragma once

#include "png/deflate_format.h"

#include <array>
#include <cstdint>
#include <span>

namespace orvane::deflate_internal {

// One Huffman alphabet: frequencies in, code lengths and codes out. Nodes past the symbols are the
// inner nodes built while merging.
inline constexpr int kHeapSize = 2 * kLiteralCodes + 1;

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

inline constexpr TreeShape kLiteralShape { kLiteralCodes, kMaxCodeBits, kLiterals + 1, kCodes.lengthExtra,
                                           kCodes.fixedLiteralLength.data() };
inline constexpr TreeShape kDistanceShape { kDistanceCodes, kMaxCodeBits, 0, kCodes.distanceExtra,
                                            kCodes.fixedDistanceLength.data() };
inline constexpr TreeShape kCodeLengthShape { kCodeLengthCodes, kMaxCodeLengthBits, 0, kCodes.codeLengthExtra,
                                              nullptr };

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
    void Build(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost);

private:
    [[nodiscard]] bool Smaller(const HuffmanTree& tree, int n, int m) const;
    void SiftDown(const HuffmanTree& tree, int k);
    void FillHeap(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost);
    void MergeNodes(HuffmanTree& tree, int firstInner);
    void AssignLengths(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost);
    void RepairOverflow(HuffmanTree& tree, int maxLength, int overflow, BlockCost& cost);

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

} // namespace orvane::deflate_internal
