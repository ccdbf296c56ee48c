// What the deflate format (RFC 1951) fixes, and the sizes zlib 1.2.13 chooses with window bits 15
// and memory level 8: the parts of our encoder (deflate.cpp) share these.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvane::deflate_internal {

// Deflate format constants (RFC 1951).
inline constexpr unsigned kMinMatch = 3;
inline constexpr unsigned kMaxMatch = 258;
inline constexpr int kLiterals = 256;
inline constexpr int kEndOfBlock = 256;
inline constexpr int kLengthCodes = 29;
inline constexpr int kLiteralCodes = kLiterals + 1 + kLengthCodes; // 286 literal/length symbols in use
inline constexpr int kFixedLiteralCodes = kLiteralCodes + 2;       // the fixed code also numbers 286, 287
inline constexpr int kDistanceCodes = 30;
inline constexpr int kCodeLengthCodes = 19;
inline constexpr int kMaxCodeBits = 15;
inline constexpr int kMaxCodeLengthBits = 7;
inline constexpr int kRepeatPrevious = 16; // 3-6 copies of the previous length, 2 extra bits
inline constexpr int kRepeatZero = 17;     // 3-10 zero lengths, 3 extra bits
inline constexpr int kRepeatZeroLong = 18; // 11-138 zero lengths, 7 extra bits
inline constexpr unsigned kStoredBlock = 0;
inline constexpr unsigned kFixedBlock = 1;
inline constexpr unsigned kDynamicBlock = 2;

// zlib's layout for window bits 15 and memory level 8.
inline constexpr unsigned kWindowSize = 1u << 15;
inline constexpr unsigned kWindowMask = kWindowSize - 1;
inline constexpr unsigned kBufferSize = 2 * kWindowSize;
inline constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
inline constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;
inline constexpr unsigned kHashBits = 8 + 7;
inline constexpr unsigned kHashSize = 1u << kHashBits;
inline constexpr unsigned kHashMask = kHashSize - 1;
inline constexpr unsigned kHashShift = (kHashBits + kMinMatch - 1) / kMinMatch;
inline constexpr unsigned kSymbolBufferSize = 1u << (8 + 6);
inline constexpr unsigned kBlockSymbols = kSymbolBufferSize - 1; // a block ends when this many are stored

// zlib's rule against far length-3 matches.
inline constexpr unsigned kTooFar = 4096;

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

inline constexpr CodeTables kCodes = MakeCodeTables();

} // namespace orvane::deflate_internal
