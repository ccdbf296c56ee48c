// Pieces of one deflate stream compressed apart by libdeflate: where each stream's last block
// starts and ends, against zlib's own inflate stopping at every block, and pieces that join into
// the stream of their input.
#include "png/deflate_pieces.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// zlib's inflate told to stop at each block (Z_BLOCK): the oracle for FindLastBlock.
std::optional<LastBlock> ZlibLastBlock(const Bytes& stream)
{
    z_stream z {};
    inflateInit2(&z, -15);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes sink(1 << 16);
    LastBlock last;
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = sink.data();
        z.avail_out = static_cast<uInt>(sink.size());
        status = inflate(&z, Z_BLOCK);
        if (status == Z_OK && (z.data_type & 128) != 0) {
            const std::size_t bit = z.total_in * 8 - static_cast<std::size_t>(z.data_type & 7);
            if ((z.data_type & 64) == 0)
                last.headerBit = bit;
            else
                last.unusedBits = z.data_type & 7;
        }
    }
    const bool whole = status == Z_STREAM_END && z.total_in == stream.size();
    inflateEnd(&z);
    return whole ? std::optional(last) : std::nullopt;
}

// Inputs of the kinds a map's rows hold: runs, small differences, noise, and text.
Bytes Input(std::size_t size, int kind, std::mt19937& random)
{
    Bytes input(size);
    for (std::size_t i = 0; i < size; ++i)
        input[i] = kind == 0 ? static_cast<std::uint8_t>(i / 97 % 3)
            : kind == 1      ? static_cast<std::uint8_t>(random() % 5)
            : kind == 2      ? static_cast<std::uint8_t>(random())
                             : static_cast<std::uint8_t>("the quick brown fox "[i % 20]);
    return input;
}

Bytes ZlibRaw(const Bytes& input, int level, int strategy, int memLevel)
{
    z_stream z {};
    deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy);
    Bytes out(deflateBound(&z, static_cast<uLong>(input.size())) + 64);
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes Libdeflate(const Bytes& input, int level)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, input.size()));
    out.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Stored, fixed and dynamic blocks, one or many, short and long codes, ending anywhere in a byte.
TEST(FindLastBlock, FindsWhereZlibsInflateStopsAtTheLastBlock)
{
    std::mt19937 random(20270104);
    int streams = 0;
    for (const std::size_t size :
         { std::size_t { 1 }, std::size_t { 7 }, std::size_t { 300 }, std::size_t { 70000 }, std::size_t { 400000 } })
        for (int kind = 0; kind < 4; ++kind) {
            const Bytes input = Input(size, kind, random);
            std::vector<std::pair<std::string, Bytes>> compressed;
            for (const auto& [level, strategy, memLevel] :
                 { std::tuple { 0, Z_DEFAULT_STRATEGY, 8 }, std::tuple { 1, Z_FIXED, 8 },
                   std::tuple { 6, Z_DEFAULT_STRATEGY, 1 }, std::tuple { 9, Z_HUFFMAN_ONLY, 9 },
                   std::tuple { 4, Z_RLE, 2 } })
                compressed.emplace_back("zlib " + std::to_string(level) + "/" + std::to_string(strategy),
                                        ZlibRaw(input, level, strategy, memLevel));
            for (const int level : { 1, 2, 6, 12 })
                compressed.emplace_back("libdeflate " + std::to_string(level), Libdeflate(input, level));
            for (const auto& [name, stream] : compressed) {
                SCOPED_TRACE(name + ", " + std::to_string(size) + " bytes of kind " + std::to_string(kind));
                const auto expected = ZlibLastBlock(stream);
                ASSERT_TRUE(expected);
                const auto found = FindLastBlock(stream);
                ASSERT_TRUE(found);
                EXPECT_EQ(expected->headerBit, found->headerBit);
                EXPECT_EQ(expected->unusedBits, found->unusedBits);
                ++streams;
            }
        }
    EXPECT_EQ(5 * 4 * 9, streams);
}

TEST(FindLastBlock, RefusesStreamsCutShortOrDamaged)
{
    std::mt19937 random(7);
    const Bytes stream = Libdeflate(Input(70000, 1, random), 6);
    EXPECT_FALSE(FindLastBlock(Bytes(stream.begin(), stream.end() - 1)));
    EXPECT_FALSE(FindLastBlock(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2))));
    Bytes longer = stream;
    longer.push_back(0);
    EXPECT_FALSE(FindLastBlock(longer)) << "bytes past the end";
    EXPECT_FALSE(FindLastBlock(Bytes { 0x07 })) << "block type 3";
    EXPECT_FALSE(FindLastBlock(Bytes { 0x01, 0x05, 0x00, 0x00, 0x00 })) << "a stored block whose NLEN is wrong";
    EXPECT_FALSE(FindLastBlock(Bytes(64, 0))) << "zeros: stored blocks that never end the stream";
    // Noise, which must be refused or read to an end, never read for ever.
    for (int i = 0; i < 200; ++i) {
        Bytes noise(1 + random() % 400);
        for (std::uint8_t& byte : noise)
            byte = static_cast<std::uint8_t>(random());
        (void)FindLastBlock(noise);
    }
}

// However the input is cut, the pieces join into one stream that inflates to the whole of it.
TEST(DeflatePieceCompressor, PiecesJoinIntoTheStreamOfTheirInput)
{
    std::mt19937 random(11);
    for (const int level : { kPieceLevelByContent, 1, 9 }) {
        DeflatePieceCompressor compressor(level);
        for (const std::size_t piece :
             { std::size_t { 1 }, std::size_t { 13 }, std::size_t { 5000 }, std::size_t { 300000 } }) {
            SCOPED_TRACE("level " + std::to_string(level) + ", pieces of " + std::to_string(piece));
            const Bytes input = Input(900001, static_cast<int>(piece % 4), random);
            Bytes joined, out;
            for (std::size_t at = 0; at < input.size(); at += piece) {
                const std::size_t size = std::min(piece, input.size() - at);
                compressor.Compress(std::span(input).subspan(at, size), at + size == input.size(), out);
                joined.insert(joined.end(), out.begin(), out.end());
            }
            Bytes back(input.size() + 1);
            z_stream z {};
            inflateInit2(&z, -15);
            z.next_in = joined.data();
            z.avail_in = static_cast<uInt>(joined.size());
            z.next_out = back.data();
            z.avail_out = static_cast<uInt>(back.size());
            EXPECT_EQ(Z_STREAM_END, inflate(&z, Z_FINISH));
            EXPECT_EQ(joined.size(), z.total_in);
            ASSERT_EQ(input.size(), z.total_out);
            back.resize(input.size());
            EXPECT_EQ(input, back);
            inflateEnd(&z);
        }
    }
    EXPECT_THROW(DeflatePieceCompressor(-1), std::invalid_argument);
    EXPECT_THROW(DeflatePieceCompressor(13), std::invalid_argument);
}

} // namespace
} // namespace orvane
