// Differential fuzzing against zlib. The fuzz input is split into a recipe and a body: the recipe
// seeds how the data is cut into Write calls (and how zlib's calls are cut, differently) and
// whether the body is used as is or run as a small program that builds a larger input (window
// slides need more than 64 KiB, far copies need chosen distances). Any difference traps. The
// same data is then compressed as one piece of a raw stream, at a level and after a history the
// recipe picks, against zlib with a dictionary and a sync flush.
//
// zlib's own output depends on the cutting in one rare case (a window slide at exactly strstart
// 65274: the slide then turns the position exactly 32,506 back into window index 0,
// which zlib never searches). A difference explained by that alone, where the encoder still equals zlib
// cut the same way, is counted and reported; it traps too when ORVANE_FUZZ_STRICT is set.
//
// Inputs long enough for it are also compressed with the later part parsed ahead on a second
// thread, from a start and in even pieces the recipe picks, against zlib cut the same way.
//
// Large inputs cost tens of milliseconds under the sanitizers; ORVANE_FUZZ_SMALL=1 leaves the
// programs out for runs that are about many executions.
//
// Build: cmake -DORVANE_FUZZ=ON with CXX=clang++; seeds: tools/make_fuzz_seeds.py. For the
// long differential runs by hand the sanitizers are not needed (a difference traps on its own):
//   clang++ -std=c++20 -O2 -fsanitize=fuzzer -Iengine tests/fuzz/fuzz_deflate.cpp engine/png/deflate*.cpp -lz
#include "../deflate_reference.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {

using orvane::test::Bytes;
using orvane::test::EvenPieces;
using orvane::test::OurCompress;
using orvane::test::OurCompressAll;
using orvane::test::OurDeflatePiece;
using orvane::test::Pieces;
using orvane::test::ZlibCompress;
using orvane::test::ZlibDeflatePiece;

constexpr std::size_t kRecipeSize = 5;
constexpr std::size_t kMostData = 192 * 1024;

// A small fixed generator, so that an input always means the same data and cutting.
class Random {
public:
    explicit Random(std::uint32_t seed)
        : m_state(seed * 2654435761u + 0x9E3779B9u)
    {
    }
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : Next() % n; }

private:
    std::uint32_t m_state;
};

// Runs the body as a program: each step appends literals from the body, a copy from a chosen
// distance back, a run of one byte or pseudo-random bytes.
Bytes BuildData(std::span<const std::uint8_t> body, Random& random)
{
    constexpr std::uint32_t kDistances[] = { 1, 2, 3, 4, 257, 258, 4096, 4097, 32505, 32506, 32507, 32767, 32768 };
    Bytes data;
    std::size_t at = 0;
    const auto next = [&]() -> std::uint8_t { return at < body.size() ? body[at++] : 0; };
    while (at < body.size() && data.size() < kMostData) {
        const std::uint8_t op = next();
        const std::size_t count = (std::size_t { next() } << (op >> 5)) + 1;
        switch (op & 3) {
        case 0: // literals from the body
            for (std::size_t i = 0; i < count && at < body.size(); ++i)
                data.push_back(next());
            break;
        case 1: { // a copy, possibly overlapping itself
            const std::uint32_t pick = (op >> 2) & 15;
            const std::size_t distance = pick < std::size(kDistances) ? kDistances[pick] : 1 + random.Below(40000);
            for (std::size_t i = 0; i < count && distance <= data.size(); ++i)
                data.push_back(data[data.size() - distance]);
            break;
        }
        case 2: // a run
            data.insert(data.end(), count, next());
            break;
        default: { // noise from a small alphabet, or from all 256 values
            const std::uint32_t alphabet = (op & 4) != 0 ? 256 : 2 + ((op >> 3) & 3);
            for (std::size_t i = 0; i < count; ++i)
                data.push_back(static_cast<std::uint8_t>(random.Below(alphabet)));
            break;
        }
        }
    }
    data.resize(std::min(data.size(), kMostData));
    return data;
}

// Piece sizes that add up to `total`, in one of several styles; empty pieces included.
Pieces Cut(std::size_t total, unsigned style, Random& random)
{
    Pieces pieces;
    for (std::size_t at = 0; at < total;) {
        std::size_t size = total - at;
        switch (style % 8) {
        case 0: break;                                                                                 // all at once
        case 1: size = std::min<std::size_t>(size, 1 + random.Below(total <= 20000 ? 4 : 300)); break; // bytes
        case 2: size = std::min<std::size_t>(size, random.Below(20)); break; // tiny, some empty
        case 3: size = std::min<std::size_t>(size, 1 + random.Below(4000)); break;
        case 4: size = std::min<std::size_t>(size, 1441); break; // map rows
        case 5: size = std::min<std::size_t>(size, 2881); break;
        case 6: size = std::min<std::size_t>(size, 1 + random.Below(70000)); break;
        default:
            size =
                std::min<std::size_t>(size, random.Below(2) != 0 ? 1 + random.Below(300) : 60000 + random.Below(6000));
            break;
        }
        pieces.push_back(size);
        at += size;
    }
    return pieces;
}

unsigned long g_zlibCuttingDifferences = 0;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size)
{
    if (size < kRecipeSize)
        return 0;
    std::uint32_t seed;
    std::memcpy(&seed, input, 4);
    const std::uint8_t shape = input[4];
    const std::span<const std::uint8_t> body(input + kRecipeSize, size - kRecipeSize);
    Random random(seed);
    // One input in sixteen is a program for a larger one.
    static const bool small = std::getenv("ORVANE_FUZZ_SMALL") != nullptr;
    const bool program = (shape & 15) == 15 && !small;
    const Bytes data = program ? BuildData(body, random) : Bytes(body.begin(), body.end());
    const unsigned ourStyle = shape >> 4;
    const unsigned zlibStyle = ourStyle + 1 + random.Below(7);
    const Pieces ourPieces = Cut(data.size(), ourStyle, random);
    const Pieces zlibPieces = Cut(data.size(), zlibStyle, random);

    // A piece after some history, at any level the encoder knows.
    {
        const int level = orvane::kMinDeflateLevel + static_cast<int>(random.Below(6));
        const std::size_t split = random.Below(static_cast<std::uint32_t>(data.size() + 1));
        const bool last = random.Below(2) != 0;
        const auto history = std::span(data).first(split);
        const auto piece = std::span(data).subspan(split);
        if (OurDeflatePiece(history, piece, last, level) != ZlibDeflatePiece(history, piece, last, level)) {
            std::fprintf(stderr, "a piece of %zu bytes after %zu at level %d differs from zlib's\n", piece.size(),
                         split, level);
            __builtin_trap();
        }
    }

    // The parse ahead: it must start a whole window in and leave room to meet and a tail.
    constexpr std::size_t kWindow = 32768, kRoom = 16384 + 2048;
    if (data.size() >= kWindow + kRoom) {
        const std::size_t starts = (data.size() - kRoom) / kWindow;
        const std::size_t from = kWindow * (1 + random.Below(static_cast<std::uint32_t>(starts)));
        const std::size_t piece = random.Below(2) != 0 ? 1441 : 1 + random.Below(70000);
        if (OurCompressAll(data, piece, from) != ZlibCompress(data, EvenPieces(data.size(), piece))) {
            std::fprintf(stderr, "parsed ahead from %zu in pieces of %zu, %zu bytes differ from zlib's\n", from, piece,
                         data.size());
            __builtin_trap();
        }
    }

    const Bytes ours = OurCompress(data, ourPieces);
    if (ours == ZlibCompress(data, zlibPieces))
        return 0;
    if (ours != ZlibCompress(data, ourPieces)) {
        std::fprintf(stderr, "encoder differs from zlib given the same %zu pieces of %zu bytes\n", ourPieces.size(),
                     data.size());
        __builtin_trap();
    }
    ++g_zlibCuttingDifferences;
    std::fprintf(stderr, "zlib itself differs between two cuttings of %zu bytes (%lu so far)\n", data.size(),
                 g_zlibCuttingDifferences);
    if (std::getenv("ORVANE_FUZZ_STRICT") != nullptr)
        __builtin_trap();
    return 0;
}
