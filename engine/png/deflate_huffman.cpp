/*
 * Turns symbol frequencies into length-limited prefix codes and adds the symbols' cost in bits to
 * the caller's running totals. The array m_heap does double duty: the live heap grows from index
 * 1, while nodes taken out of it pile up from the far end, where the later passes read them from
 * the root outwards or back. The steps must keep their order, since each reads what the one before
 * left in the builder and the tree.
 */
#include "png/deflate_huffman.h"

#include <algorithm>

namespace orvane::deflate_internal {

void HuffmanBuilder::Build(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
{
    FillHeap(tree, shape, cost);
    MergeNodes(tree, shape.symbols);
    AssignLengths(tree, shape, cost);
    AssignCanonicalCodes(tree.length, tree.maxCode, m_lengthCount, tree.code);
}

bool HuffmanBuilder::Smaller(const HuffmanTree& tree, int n, int m) const
{
    // On a full tie the first argument counts as smaller, so SiftDown prefers the right child to
    // an equal left one and leaves a node above its equal.
    return tree.freq[n] < tree.freq[m] || (tree.freq[n] == tree.freq[m] && m_depth[n] <= m_depth[m]);
}

void HuffmanBuilder::SiftDown(const HuffmanTree& tree, int k)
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
void HuffmanBuilder::FillHeap(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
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
        // With no symbol used this picks 0, then 1; with only symbol 1 used it picks 2; with only
        // symbol 5 used it picks 0 and maxCode stays 5.
        const int node = maxCode < 2 ? ++maxCode : 0;
        m_heap[++m_heapLength] = node;
        tree.freq[node] = 1;
        m_depth[node] = 0;
        // In a tree of two leaves each code is one bit, which AssignLengths will add for this
        // frequency of 1; taking it off first makes the fake symbol free.
        cost.dynamicBits -= 1;
        if (shape.fixedLengths != nullptr)
            cost.fixedBits -= shape.fixedLengths[node];
    }
    tree.maxCode = maxCode;
    for (int n = m_heapLength / 2; n >= 1; --n)
        SiftDown(tree, n);
}

// Merges the two least frequent nodes until one is left; the removed nodes collect at the top of
// the heap array in order of increasing frequency.
void HuffmanBuilder::MergeNodes(HuffmanTree& tree, int firstInner)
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

void HuffmanBuilder::AssignLengths(HuffmanTree& tree, const TreeShape& shape, BlockCost& cost)
{
    m_lengthCount.fill(0);
    tree.length[m_heap[m_heapMax]] = 0;
    int overflow = 0;
    // A parent leaves the heap after its children and so lies before them here: its length is
    // known when theirs is derived from it.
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

// Too-long codes: take leaves from the deepest level below the limit to make room, then hand the
// lengths out again to the symbols in order of frequency.
void HuffmanBuilder::RepairOverflow(HuffmanTree& tree, int maxLength, int overflow, BlockCost& cost)
{
    // A leaf moves down one level and takes an overflowing one as its sibling, so the number of
    // codes is unchanged: with a limit of 7 and a leaf at 6, level 6 loses one while level 7 gains
    // two and loses one.
    do {
        int bits = maxLength - 1;
        while (m_lengthCount[bits] == 0)
            --bits;
        --m_lengthCount[bits];
        m_lengthCount[bits + 1] += 2;
        --m_lengthCount[maxLength];
        overflow -= 2;
    } while (overflow > 0);

    // Read from the far end, the least frequent symbols come first and take the longest lengths;
    // inner nodes are passed over without using up a count.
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

} // namespace orvane::deflate_internal
