// The encoder must write exactly what zlib 1.2.13 writes at level 7, window 15, memory level 8,
// default strategy, given the same input in the same pieces. zlib itself is the reference here.
#include "deflate_reference.h"
#include "map/orvane_map.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <glob.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace orvane {
namespace {

using test::Bytes;
using test::EvenPieces;
using test::OurCompress;
using test::OurCompressAll;
using test::OurDeflatePiece;
using test::Pieces;
using test::ZlibCompress;
using test::ZlibDeflatePiece;

constexpr std::size_t kScanline = 1441; // one row of the base-size map: filter byte and 480 pixels

// Reports the first differing offset instead of printing megabytes.
testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual)
{
    if (expected == actual)
        return testing::AssertionSuccess();
    const auto [e, a] = std::mismatch(expected.begin(), expected.end(), actual.begin(), actual.end());
    return testing::AssertionFailure() << "streams of " << expected.size() << " and " << actual.size()
                                       << " bytes differ from offset " << (e - expected.begin());
}

enum class Cutting { Whole, Bytewise, Scanlines, Random };

const char* Name(Cutting cutting)
{
    switch (cutting) {
    case Cutting::Whole: return "whole";
    case Cutting::Bytewise: return "1 byte a call";
    case Cutting::Scanlines: return "1441 bytes a call";
    case Cutting::Random: return "random sizes";
    }
    return "?";
}

// Pieces of `size` bytes, the last one possibly shorter.
Pieces EqualPieces(std::size_t total, std::size_t size)
{
    Pieces pieces(total / size, size);
    if (total % size != 0)
        pieces.push_back(total % size);
    return pieces;
}

Pieces Cut(std::size_t total, Cutting cutting)
{
    if (cutting == Cutting::Bytewise)
        return EqualPieces(total, 1);
    if (cutting == Cutting::Scanlines)
        return EqualPieces(total, kScanline);
    Pieces pieces;
    std::mt19937 random(static_cast<std::uint32_t>(total) ^ 0x5EEDu);
    for (std::size_t at = 0; at < total;) {
        std::size_t size = total - at;
        if (cutting == Cutting::Random) {
            // Mostly small pieces, sometimes some that refill most of the window at once.
            const std::uint32_t kind = random() % 8;
            const std::size_t most = kind < 3 ? 16 : kind < 7 ? 4000 : 70000;
            size = std::min(size, 1 + random() % most);
        }
        pieces.push_back(size);
        at += size;
    }
    return pieces;
}

// Generators of synthetic inputs. std::mt19937's sequence is fixed by the C++ standard.
Bytes Repeated(std::size_t size, std::uint8_t value) { return Bytes(size, value); }

Bytes RandomBytes(std::size_t size, std::uint32_t seed, unsigned alphabet = 256)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random() % alphabet);
    return bytes;
}

Bytes Text(std::size_t size, std::uint32_t seed)
{
    static constexpr const char* kWords[] = { "the",        "map",       "of",       "Japan",   "relief",  "sea",
                                              "level",      "and",       "mountain", "island",  "coast",   "river",
                                              "prefecture", "elevation", "grid",     "colour",  "palette", "Hokkaido",
                                              "Honshu",     "Kyushu",    "Shikoku",  "Okinawa", "a",       "in",
                                              "is",         "with",      "from",     "north" };
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % std::size(kWords)];
        text += random() % 11 == 0 ? ".\n" : " ";
    }
    return Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

// Random bytes where blocks of `length` repeat `distance` bytes back, every `period` bytes.
Bytes Copies(std::size_t size, std::size_t distance, std::size_t length, std::size_t period, std::uint32_t seed)
{
    Bytes bytes = RandomBytes(size, seed);
    for (std::size_t at = distance; at + length <= size; at += period)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at - distance), length,
                    bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Sub-filtered RGB rows of soft gradients with flat sea: what the map writer feeds.
Bytes MapLikeRows(std::size_t rows, std::size_t width, std::uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes bytes;
    for (std::size_t y = 0; y < rows; ++y) {
        bytes.push_back(1);
        std::uint8_t previous[3] = {};
        for (std::size_t x = 0; x < width; ++x) {
            const bool sea = (x * 7 + y * 3) % 500 < 180;
            const std::uint8_t level = static_cast<std::uint8_t>((x / 13 + y / 7 + (random() % 5 == 0)) % 40);
            const std::uint8_t pixel[3] = { static_cast<std::uint8_t>(sea ? 20 : 60 + 3 * level),
                                            static_cast<std::uint8_t>(sea ? 60 : 120 + level),
                                            static_cast<std::uint8_t>(sea ? 160 : 40) };
            for (int c = 0; c < 3; ++c) {
                bytes.push_back(static_cast<std::uint8_t>(pixel[c] - previous[c]));
                previous[c] = pixel[c];
            }
        }
    }
    return bytes;
}

// Literal frequencies in a Fibonacci progression give Huffman codes deeper than 15 bits, which
// zlib shortens with its own repair; no three bytes in a row repeat, so all stay literals.
Bytes FibonacciLiterals(std::uint32_t seed)
{
    Bytes symbols;
    std::uint32_t a = 1, b = 1;
    for (std::uint8_t symbol = 0; symbol < 22; ++symbol) {
        symbols.insert(symbols.end(), a, symbol);
        b = std::exchange(a, a + b);
    }
    std::mt19937 random(seed);
    std::shuffle(symbols.begin(), symbols.end(), random);
    return symbols;
}

Bytes Concatenate(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct Case {
    std::string name;
    Bytes data;
};

std::vector<Case> EdgeCases()
{
    constexpr std::size_t kMaxDistance = 32768 - 262;
    std::vector<Case> cases = {
        { "empty", {} },
        { "1 byte", { 0x41 } },
        { "2 bytes", { 0x41, 0x42 } },
        { "3 equal bytes", Repeated(3, 7) },
        { "257 equal bytes", Repeated(257, 9) },
        { "258 equal bytes", Repeated(258, 9) },
        { "259 equal bytes", Repeated(259, 9) },
        { "1 MiB of zeros", Repeated(1 << 20, 0) },
        { "random bytes: stored blocks", RandomBytes(150000, 1) },
        { "text", Text(300000, 2) },
        { "copies at MAX_DIST - 1", Copies(120000, kMaxDistance - 1, 40, 997, 3) },
        { "copies at MAX_DIST", Copies(120000, kMaxDistance, 40, 997, 4) },
        { "copies at MAX_DIST + 1", Copies(120000, kMaxDistance + 1, 40, 997, 5) },
        { "copies at 32768", Copies(120000, 32768, 40, 997, 6) },
        { "copies 5 bytes long at 4096 and 4097: TOO_FAR",
          Concatenate({ Copies(30000, 4096, 3, 53, 7), Copies(30000, 4097, 3, 59, 8) }) },
        { "16382 literals", RandomBytes(16382, 9) },
        { "16383 literals: one full block", RandomBytes(16383, 10) },
        { "16384 literals", RandomBytes(16384, 11) },
        { "32766 literals: two full blocks", RandomBytes(32766, 12) },
        { "text of 65536 - 262 bytes: first slide", Text(65536 - 262, 13) },
        { "text of 65536 - 261 bytes", Text(65536 - 261, 14) },
        { "text of 65536 bytes", Text(65536, 15) },
        { "text of 65537 bytes", Text(65537, 16) },
        { "text of 3 x 32768 bytes", Text(3 * 32768, 17) },
        { "text of 4 x 32768 + 1 bytes", Text(4 * 32768 + 1, 18) },
        { "a long repeat ending 100 bytes before the end",
          Concatenate({ Text(5000, 19), Text(5000, 19), Text(100, 20) }) },
        { "a repeat up to the last byte", Concatenate({ Text(5000, 21), Text(5000, 21) }) },
        { "a repeat ending with 5 bytes of lookahead", Concatenate({ Text(3000, 22), Text(2995, 22) }) },
        { "random then 3 zeros", Concatenate({ RandomBytes(5000, 23), Repeated(3, 0) }) },
        { "random then 4 zeros", Concatenate({ RandomBytes(5000, 24), Repeated(4, 0) }) },
        { "random then 258 zeros", Concatenate({ RandomBytes(5000, 25), Repeated(258, 0) }) },
        { "random then 300 zeros", Concatenate({ RandomBytes(5000, 26), Repeated(300, 0) }) },
        { "two-letter noise: long chains, budget of 256 and 64", RandomBytes(200000, 27, 2) },
        { "four-letter noise", RandomBytes(200000, 28, 4) },
        { "Fibonacci literal counts: code lengths over 15 bits", FibonacciLiterals(29) },
        { "map-like rows", MapLikeRows(60, 480, 30) },
        { "a mix",
          Concatenate({ Text(40000, 31), Repeated(70000, 0), RandomBytes(20000, 32), MapLikeRows(30, 480, 33),
                        Copies(70000, kMaxDistance, 300, 4001, 34), Text(40000, 31), RandomBytes(50, 35, 3) }) },
    };
    return cases;
}

TEST(ZlibEncoder, MatchesZlibOnEdgeCases)
{
    for (const Case& c : EdgeCases()) {
        for (const Cutting cutting : { Cutting::Whole, Cutting::Bytewise, Cutting::Scanlines, Cutting::Random }) {
            if (cutting == Cutting::Bytewise && c.data.size() > 150000)
                continue; // a million calls prove nothing the smaller cases do not
            SCOPED_TRACE(c.name + ", " + Name(cutting));
            const Pieces pieces = Cut(c.data.size(), cutting);
            EXPECT_TRUE(SameBytes(ZlibCompress(c.data, pieces), OurCompress(c.data, pieces)));
        }
    }
}

// The faster and the slower levels share the loop with level 7 and differ only in how far they
// search; each must still be zlib's own.
TEST(ZlibEncoder, MatchesZlibAtEachLevelItKnows)
{
    for (int level = kMinDeflateLevel; level <= kMaxDeflateLevel; ++level) {
        for (const Case& c : EdgeCases()) {
            for (const Cutting cutting : { Cutting::Whole, Cutting::Random }) {
                SCOPED_TRACE(c.name + ", " + Name(cutting) + ", level " + std::to_string(level));
                const Pieces pieces = Cut(c.data.size(), cutting);
                EXPECT_TRUE(SameBytes(ZlibCompress(c.data, pieces, level), OurCompress(c.data, pieces, level)));
            }
        }
    }
}

TEST(ZlibEncoder, RefusesLevelsItDoesNotKnow)
{
    for (const int level : { -1, 0, 1, 3, 10 })
        EXPECT_THROW(ZlibEncoder([](std::span<const std::uint8_t>) {}, level), std::invalid_argument) << level;
}

// A piece of a stream compressed apart: its history primes the window, and a piece that is not
// the last ends with zlib's sync flush.
TEST(DeflatePiece, MatchesZlibWithADictionaryAndASyncFlush)
{
    const Bytes text = Text(200000, 40);
    const Bytes rows = MapLikeRows(120, 480, 41);
    struct PieceCase {
        const char* name;
        const Bytes& data;
        std::size_t historyStart, pieceStart, pieceEnd;
    };
    const PieceCase cases[] = {
        { "no history", text, 0, 0, 50000 },
        { "1 byte of history", text, 999, 1000, 30000 },
        { "2 bytes of history", text, 998, 1000, 30000 },
        { "3 bytes of history", text, 997, 1000, 30000 },
        { "10 KiB of history", text, 40000, 50240, 120000 },
        { "exactly 32 KiB of history", text, 50000, 50000 + 32768, 150000 },
        { "more history than the window holds", text, 0, 100000, 200000 },
        { "a piece of 1 byte", text, 1000, 40000, 40001 },
        { "a piece of 2 bytes", text, 1000, 40000, 40002 },
        { "an empty piece", text, 1000, 40000, 40000 },
        { "a piece that repeats its history", rows, 0, 1441 * 30, 1441 * 31 },
        { "filtered rows", rows, 1441 * 10, 1441 * 40, 1441 * 100 },
    };
    for (const PieceCase& c : cases) {
        const auto history = std::span(c.data).subspan(c.historyStart, c.pieceStart - c.historyStart);
        const auto piece = std::span(c.data).subspan(c.pieceStart, c.pieceEnd - c.pieceStart);
        for (const int level : { 4, 7, 9 })
            for (const bool last : { false, true }) {
                SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level) + (last ? ", last" : ""));
                EXPECT_TRUE(SameBytes(ZlibDeflatePiece(history, piece, last, level),
                                      OurDeflatePiece(history, piece, last, level)));
            }
    }
}

// Pieces compressed apart, each with the 32 KiB before it, join into one stream that inflates
// to the whole input.
TEST(DeflatePiece, PiecesJoinIntoOneStream)
{
    const Bytes data = Concatenate({ MapLikeRows(200, 480, 42), Text(100000, 43), RandomBytes(40000, 44) });
    for (const std::size_t pieceSize : { std::size_t { 1000 }, std::size_t { 65536 }, std::size_t { 300001 } }) {
        SCOPED_TRACE(pieceSize);
        Bytes stream;
        for (std::size_t at = 0; at < data.size(); at += pieceSize) {
            const std::size_t end = std::min(at + pieceSize, data.size());
            const auto history = std::span(data).subspan(at > 32768 ? at - 32768 : 0, at > 32768 ? 32768 : at);
            const Bytes piece = OurDeflatePiece(history, std::span(data).subspan(at, end - at), end == data.size(), 5);
            stream.insert(stream.end(), piece.begin(), piece.end());
        }
        z_stream inflater {};
        ASSERT_EQ(inflateInit2(&inflater, -15), Z_OK);
        Bytes out(data.size() + 1);
        inflater.next_in = stream.data();
        inflater.avail_in = static_cast<uInt>(stream.size());
        inflater.next_out = out.data();
        inflater.avail_out = static_cast<uInt>(out.size());
        EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END);
        EXPECT_EQ(inflater.avail_in, 0u) << "bytes after the last block";
        out.resize(inflater.total_out);
        inflateEnd(&inflater);
        EXPECT_TRUE(out == data);
    }
}

// zlib slides its window at the first refill where the search position has reached 65274. When a
// deflate call ends just there, zlib slides at exactly 65274, and the position 32506 bytes back
// becomes window index 0, which zlib reads as "no match"; with more input at hand it slides one
// step later and finds the match. The encoder must follow zlib in both cases.
TEST(ZlibEncoder, FollowsZlibWhereItsOutputDependsOnTheCutting)
{
    Bytes data = RandomBytes(70000, 36);
    std::copy_n(data.begin() + 32768, 16, data.begin() + 65274);
    const Pieces whole = { data.size() };
    const Pieces cutAtSlide = { 65535, data.size() - 65535 };
    const Bytes zlibWhole = ZlibCompress(data, whole);
    const Bytes zlibCut = ZlibCompress(data, cutAtSlide);
    ASSERT_NE(zlibWhole, zlibCut) << "zlib no longer depends on the cutting here";
    EXPECT_TRUE(SameBytes(zlibWhole, OurCompress(data, whole)));
    EXPECT_TRUE(SameBytes(zlibCut, OurCompress(data, cutAtSlide)));
}

// Where the parse ahead may start: each multiple of the window size that leaves it room to meet
// the encoder's and to stop before the end, sampled at the first, the middle and the last.
std::vector<std::size_t> AheadStarts(std::size_t size)
{
    constexpr std::size_t kWindow = 32768, kRoom = 16384 + 2048;
    if (size < kWindow + kRoom)
        return {};
    const std::size_t lastStart = (size - kRoom) / kWindow * kWindow;
    std::vector<std::size_t> starts { kWindow, (lastStart / 2 + kWindow - 1) / kWindow * kWindow, lastStart };
    std::ranges::sort(starts);
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

// The later half parsed ahead on a second thread must change nothing: wherever it starts, and
// however the input is cut, the stream is zlib's. Runs of one byte never let the two parses meet,
// so those cases test the encoder going on alone.
TEST(ZlibEncoderAhead, MatchesZlibWhereverTheParseAheadStarts)
{
    for (const Case& c : EdgeCases()) {
        for (const std::size_t piece :
             { std::size_t { 1441 }, std::size_t { 65535 }, std::size_t { 7 }, c.data.size() }) {
            if (piece == 0 || (piece == 7 && c.data.size() > 300000))
                continue;
            const Bytes expected = ZlibCompress(c.data, EvenPieces(c.data.size(), piece));
            for (const std::size_t from : AheadStarts(c.data.size())) {
                SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece) + ", ahead from " + std::to_string(from));
                EXPECT_TRUE(SameBytes(expected, OurCompressAll(c.data, piece, from)));
            }
        }
    }
}

// The window's slide at a cut (see above) falls after the parse ahead's start: both parses must
// slide where zlib does, at the third slide here, with the input cut just before it or not.
TEST(ZlibEncoderAhead, SlidesWhereZlibDoesAfterItsStart)
{
    Bytes data = RandomBytes(200000, 3, 64);
    std::copy_n(data.begin() + 3 * 32768, 40, data.begin() + 2 * 32768 + 65274);
    const std::size_t cutAtSlide = 2 * 32768 + 65535;
    const Bytes zlibWhole = ZlibCompress(data, { data.size() });
    const Bytes zlibCut = ZlibCompress(data, EvenPieces(data.size(), cutAtSlide));
    ASSERT_NE(zlibWhole, zlibCut) << "zlib no longer depends on the cutting here";
    for (const std::size_t from : { 32768u, 65536u, 98304u }) {
        SCOPED_TRACE("ahead from " + std::to_string(from));
        EXPECT_TRUE(SameBytes(zlibWhole, OurCompressAll(data, data.size(), from)));
        EXPECT_TRUE(SameBytes(zlibCut, OurCompressAll(data, cutAtSlide, from)));
    }
}

TEST(ZlibEncoderAhead, AfterEarlierWritesTheirStreamGoesOn)
{
    const Bytes data = Text(300000, 39);
    const std::span<const std::uint8_t> all(data);
    Pieces pieces { 1000 };
    for (const std::size_t piece : EvenPieces(data.size() - 1000, 1441))
        pieces.push_back(piece);
    Bytes ours;
    ZlibEncoder encoder(
        [&ours](std::span<const std::uint8_t> bytes) { ours.insert(ours.end(), bytes.begin(), bytes.end()); });
    encoder.Write(all.first(1000));
    encoder.WriteAll(all.subspan(1000), 1441, 2 * 32768);
    EXPECT_TRUE(SameBytes(ZlibCompress(data, pieces), ours));
}

TEST(ZlibEncoderAhead, SerialWhereThereIsNoRoomAhead)
{
    // Too short, or a start that is not a multiple of the window: the plain encoder's stream.
    const Bytes data = Text(60000, 38);
    for (const std::size_t from : { std::size_t { 0 }, std::size_t { 32768 }, std::size_t { 40000 } })
        EXPECT_TRUE(SameBytes(ZlibCompress(data, EvenPieces(data.size(), 1441)), OurCompressAll(data, 1441, from)));
}

TEST(ZlibEncoder, HandsOverOutputInPiecesWhileWriting)
{
    const Bytes data = RandomBytes(1 << 20, 37);
    Bytes out;
    std::size_t largest = 0;
    ZlibEncoder encoder([&](std::span<const std::uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        largest = std::max(largest, bytes.size());
    });
    encoder.Write(data);
    EXPECT_GT(out.size(), data.size() / 2) << "output held back until Finish";
    encoder.Finish();
    EXPECT_LE(largest, std::size_t { 64 } * 1024);
    EXPECT_TRUE(SameBytes(ZlibCompress(data, { data.size() }), out));
}

TEST(ZlibEncoder, IgnoresCallsAfterFinish)
{
    const Bytes data = Text(10000, 38);
    Bytes out;
    ZlibEncoder encoder(
        [&out](std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); });
    encoder.Write(data);
    encoder.Finish();
    encoder.Write(data);
    encoder.Finish();
    EXPECT_TRUE(SameBytes(ZlibCompress(data, { data.size() }), out));
}

// The first `most` bytes of a file.
Bytes ReadFile(const std::filesystem::path& path, std::size_t most = SIZE_MAX)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    Bytes bytes(error ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, most)));
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

std::vector<std::string> Glob(const char* pattern)
{
    glob_t found {};
    std::vector<std::string> paths;
    if (glob(pattern, 0, nullptr, &found) == 0)
        paths.assign(found.gl_pathv, found.gl_pathv + found.gl_pathc); // glob sorts them
    globfree(&found);
    return paths;
}

// Files of many kinds that a Debian system has in standard places: the first few of each fixed
// pattern, in glob order, so the same system always gives the same corpus.
TEST(ZlibEncoder, MatchesZlibOnSystemFiles)
{
    struct Source {
        const char* pattern;
        int most;
    };
    constexpr Source kSources[] = {
        { "/usr/share/common-licenses/*", 4 },               // text
        { "/usr/include/zlib.h", 1 },                        // C header
        { "/usr/share/perl/*/unicore/Name.pl", 1 },          // large text
        { "/usr/share/X11/locale/en_US.UTF-8/Compose", 1 },  // UTF-8 text
        { "/usr/lib/python3*/*.py", 2 },                     // source
        { "/usr/share/gmt/cpt/*.cpt", 2 },                   // colour tables
        { "/usr/share/doc/*/changelog.Debian.gz", 3 },       // gzip
        { "/usr/share/man/man1/*.gz", 2 },                   // gzip
        { "/usr/lib/x86_64-linux-gnu/libz.so.*", 1 },        // ELF
        { "/usr/lib/x86_64-linux-gnu/libstdc++.so.6.*", 1 }, // ELF
        { "/usr/bin/cmake", 1 },                             // ELF
        { "/usr/lib/x86_64-linux-gnu/*.a", 2 },              // ar archives of objects
        { "/usr/share/icons/hicolor/*/apps/*.png", 3 },      // PNG
        { "/usr/share/pixmaps/*.png", 1 },                   // PNG
        { "/var/cache/apt/archives/*.deb", 2 },              // ar with xz inside
        { "/usr/share/doc/*/*.xz", 1 },                      // xz
        { "/usr/share/zoneinfo/Asia/Tokyo", 1 },             // small binary
        { "/usr/lib/locale/C.utf8/LC_CTYPE", 1 },            // locale tables
        { "/usr/share/mime/mime.cache", 1 },                 // binary cache
    };
    constexpr std::size_t kMostPerFile = 2 << 20;
    constexpr std::size_t kMostInAll = 16 << 20;
    std::set<std::filesystem::path> seen;
    std::size_t total = 0;
    for (const Source& source : kSources) {
        int taken = 0;
        for (const std::string& path : Glob(source.pattern)) {
            if (taken == source.most || total >= kMostInAll)
                break;
            std::error_code error;
            const std::filesystem::path real = std::filesystem::canonical(path, error);
            if (error || !std::filesystem::is_regular_file(real) || !seen.insert(real).second)
                continue;
            ++taken;
            const Bytes data = ReadFile(real, std::min(kMostPerFile, kMostInAll - total));
            total += data.size();
            for (const Cutting cutting : { Cutting::Whole, Cutting::Scanlines }) {
                SCOPED_TRACE(real.string() + ", " + Name(cutting));
                const Pieces pieces = Cut(data.size(), cutting);
                EXPECT_TRUE(SameBytes(ZlibCompress(data, pieces), OurCompress(data, pieces)));
            }
        }
    }
    EXPECT_GE(seen.size(), 10u) << "too few of the usual Debian files found";
}

// The image data of a map as the PNG writer hands it to the encoder: filtered rows, one piece each.
struct MapData {
    Bytes bytes;
    Pieces rows;
};

MapData FilteredRows(const Bitmap& image)
{
    MapData data;
    ForEachFilteredRow(image, [&](std::span<const std::uint8_t> row) {
        data.bytes.insert(data.bytes.end(), row.begin(), row.end());
        data.rows.push_back(row.size());
    });
    return data;
}

// A relief with mountains and trenches on every part of the map.
void DrawSyntheticRelief(OrvaneMap& map)
{
    for (int y = 0; y < kGridHeight; ++y)
        for (int x = 0; x < kGridWidth; ++x)
            map.MapData.Set(x, y, static_cast<std::int16_t>(2500 * std::sin(x / 41.0) * std::cos(y / 29.0) - 800));
}

// Every `step`-th of the settings the soak test cycles through, on the synthetic relief and on the
// shared grid where it is present, at the shown and at the full size.
void ExpectMapsMatchZlib(int step)
{
    test::TempDir dir;
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    map->FormCreate(dir.Path().string());
    std::vector<std::string> grids { "relief" };
    if (test::SharedDataFile("JapanMap.dat"))
        grids.push_back("JapanMap.dat");
    for (const std::string& grid : grids) {
        if (grid == "relief") {
            DrawSyntheticRelief(*map);
        } else {
            std::filesystem::copy_file(*test::SharedDataFile(grid), dir.File("JapanMap.dat"));
            map->LoadMapData();
        }
        for (int n = 0; n < test::kSoakSettingsCount; n += step) {
            map->CreateMap(test::SoakSettings(n));
            for (const Bitmap* image : { &map->BaseBitmap, &map->WorkBitmap }) {
                SCOPED_TRACE(grid + ", settings " + std::to_string(n) + ", width " + std::to_string(image->Width()));
                const MapData data = FilteredRows(*image);
                const Bytes expected = ZlibCompress(data.bytes, data.rows);
                ASSERT_TRUE(SameBytes(expected, OurCompress(data.bytes, data.rows)));
                // As the PNG writer compresses them: the later half parsed ahead.
                const std::size_t middle = data.bytes.size() / 2 / 32768 * 32768;
                ASSERT_TRUE(SameBytes(expected, OurCompressAll(data.bytes, data.rows.front(), middle)));
            }
        }
    }
}

// Maps of every mode, palette and overlay; the full round of settings is the soak's.
TEST(ZlibEncoder, MatchesZlibOnMaps) { ExpectMapsMatchZlib(test::kSoakSettingsCount / 32 + 1); }

TEST(ZlibEncoderSoak, MatchesZlibOnEveryMapTheSoakDraws) { ExpectMapsMatchZlib(1); }

} // namespace
} // namespace orvane
