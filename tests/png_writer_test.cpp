#include "png/parallel_png_writer.h"
#include "png/png_chunks.h"
#include "png/png_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace orvane {
namespace {

// The chunks from `at` on, each with a matching CRC, to the end of the bytes.
std::vector<PngChunk> ParseChunks(std::span<const std::uint8_t> bytes, std::size_t at = 0)
{
    std::vector<PngChunk> chunks;
    PngChunkWalker walker(bytes, at);
    while (const std::optional<PngChunk> chunk = walker.Next()) {
        EXPECT_TRUE(chunk->crcMatches) << chunk->type;
        chunks.push_back(*chunk);
    }
    EXPECT_TRUE(walker.AtEnd());
    return chunks;
}

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> stream, std::size_t expected)
{
    std::vector<std::uint8_t> out(expected + 1);
    uLongf length = static_cast<uLongf>(out.size());
    EXPECT_EQ(Z_OK, uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())));
    out.resize(length);
    return out;
}

// A base-sized image with a little of everything: gradients, noise and flat areas.
Bitmap TestImage(int width, int height)
{
    Bitmap image(width, height, PixelFormat::k32Bit);
    std::uint32_t seed = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            seed = seed * 1103515245 + 12345;
            const std::uint32_t noise = y % 3 == 0 ? seed >> 8 : 0;
            image.Row32(y)[static_cast<std::size_t>(x)] = (static_cast<std::uint32_t>(x * 255 / width) << 16
                                                           | static_cast<std::uint32_t>(y * 255 / height) << 8 | 0x40)
                ^ (noise & 0xFF0F0F0F);
        }
    }
    return image;
}

TEST(IdatWriter, CutsTheStreamInto65535ByteChunks)
{
    struct Case {
        std::size_t streamBytes;
        std::vector<std::size_t> chunkSizes;
    };
    const Case kCases[] = {
        { 0, {} },
        { 1, { 1 } },
        { 65535, { 65535 } },
        { 65536, { 65535, 1 } },
        { 131070, { 65535, 65535 } },
        { 200000, { 65535, 65535, 65535, 3395 } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.streamBytes);
        std::vector<std::uint8_t> out;
        const ByteSink sink = [&](std::span<const std::uint8_t> bytes) {
            out.insert(out.end(), bytes.begin(), bytes.end());
        };
        IdatWriter idat(sink);
        std::vector<std::uint8_t> stream(c.streamBytes);
        for (std::size_t i = 0; i < stream.size(); ++i)
            stream[i] = static_cast<std::uint8_t>(i * 31);
        // Fed in uneven pieces, as deflate hands them over.
        for (std::size_t at = 0; at < stream.size(); at += 7777)
            idat.Write(std::span(stream).subspan(at, std::min<std::size_t>(7777, stream.size() - at)));
        idat.Finish();
        std::vector<std::size_t> sizes;
        std::vector<std::uint8_t> joined;
        for (const PngChunk& chunk : ParseChunks(out)) {
            EXPECT_EQ("IDAT", chunk.type);
            sizes.push_back(chunk.data.size());
            joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
        }
        EXPECT_EQ(c.chunkSizes, sizes);
        EXPECT_EQ(stream, joined);
    }
}

TEST(EncodePng, WritesTheFixedLayout)
{
    const Bitmap white(480, 485, PixelFormat::k32Bit);
    const std::vector<std::uint8_t> png = test::EncodePngBytes(white);
    const std::vector<std::uint8_t> head = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00,
                                             0x0D, 'I',  'H',  'D',  'R',  0x00, 0x00, 0x01, 0xE0, 0x00, 0x00,
                                             0x01, 0xE5, 8,    2,    0,    0,    0,    0xA2, 0x7B, 0xB8, 0x71 };
    const std::vector<std::uint8_t> tail = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82 };
    ASSERT_GT(png.size(), 45u);
    EXPECT_EQ(head, std::vector<std::uint8_t>(png.begin(), png.begin() + 33));
    EXPECT_EQ(tail, std::vector<std::uint8_t>(png.end() - 12, png.end()));
}

TEST(EncodePng, CompressesSubFilteredRowsAtLevelSevenInFullChunks)
{
    const Bitmap image = TestImage(480, 485);
    const std::vector<std::uint8_t> png = test::EncodePngBytes(image);
    const std::vector<PngChunk> chunks = ParseChunks(png, kPngSignature.size());
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ("IHDR", chunks.front().type);
    EXPECT_EQ("IEND", chunks.back().type);
    std::vector<std::uint8_t> stream;
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) {
        EXPECT_EQ("IDAT", chunks[i].type);
        if (i + 2 < chunks.size()) {
            EXPECT_EQ(kMaxIdatSize, chunks[i].data.size());
        }
        stream.insert(stream.end(), chunks[i].data.begin(), chunks[i].data.end());
    }
    EXPECT_GT(chunks.size(), 3u) << "the noise should need more than one IDAT chunk";
    EXPECT_EQ(0x78, stream[0]);
    EXPECT_EQ(0xDA, stream[1]);

    const std::size_t rowBytes = 1 + 480 * 3;
    const std::vector<std::uint8_t> raw = Inflate(stream, rowBytes * 485);
    ASSERT_EQ(rowBytes * 485, raw.size());
    for (int y = 0; y < 485; ++y) {
        const auto row = std::span(raw).subspan(rowBytes * static_cast<std::size_t>(y), rowBytes);
        ASSERT_EQ(1, row[0]) << y;
        std::uint8_t previous[3] = { 0, 0, 0 };
        for (int x = 0; x < 480; ++x) {
            const std::uint32_t pixel = image.Row32(y)[static_cast<std::size_t>(x)];
            const std::uint8_t rgb[3] = { static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                                          static_cast<std::uint8_t>(pixel) };
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t value = static_cast<std::uint8_t>(
                    row[1 + 3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(c)] + previous[c]);
                ASSERT_EQ(rgb[c], value) << x << "," << y;
                previous[c] = value;
            }
        }
    }

    // The same rows through zlib with the same parameters give the same stream.
    z_stream z {};
    ASSERT_EQ(Z_OK, deflateInit2(&z, 7, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY));
    std::vector<std::uint8_t> expected(compressBound(static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<std::uint8_t*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = expected.data();
    z.avail_out = static_cast<uInt>(expected.size());
    ASSERT_EQ(Z_STREAM_END, deflate(&z, Z_FINISH));
    expected.resize(z.total_out);
    deflateEnd(&z);
    EXPECT_EQ(expected, stream);
}

TEST(EncodePng, DropsTheFourthByteAndRoundTripsThroughLibpng)
{
    Bitmap image = TestImage(37, 11);
    image.Row32(0)[0] = 0x001E140A; // blue 10, green 20, red 30
    const std::vector<std::uint8_t> png = test::EncodePngBytes(image);
    const test::RgbImage decoded = test::DecodeRgb(png);
    ASSERT_EQ(37, decoded.width);
    ASSERT_EQ(11, decoded.height);
    EXPECT_EQ(30, decoded.rgb[0]);
    EXPECT_EQ(20, decoded.rgb[1]);
    EXPECT_EQ(10, decoded.rgb[2]);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(PixelFromRgb(0) | (image.Row32(y)[static_cast<std::size_t>(x)] & 0xFFFFFF),
                      static_cast<std::uint32_t>(decoded.rgb[3 * (37 * y + x)] << 16
                                                 | decoded.rgb[3 * (37 * y + x) + 1] << 8
                                                 | decoded.rgb[3 * (37 * y + x) + 2]));

    Bitmap other = image.Clone();
    for (int y = 0; y < 11; ++y)
        for (std::uint32_t& pixel : other.Row32(y))
            pixel ^= 0xA5000000;
    EXPECT_EQ(png, test::EncodePngBytes(other));
}

// The image data of a PNG file: its IDAT chunks joined and inflated, the Adler-32 checked.
std::vector<std::uint8_t> ImageDataOf(std::span<const std::uint8_t> png, std::size_t expected)
{
    std::vector<std::uint8_t> stream;
    for (const PngChunk& chunk : ParseChunks(png, kPngSignature.size()))
        if (chunk.type == "IDAT") {
            EXPECT_LE(chunk.data.size(), kMaxIdatSize);
            stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
        }
    return Inflate(stream, expected);
}

std::vector<std::uint8_t> Collect(const std::function<void(const ByteSink&)>& write)
{
    std::vector<std::uint8_t> bytes;
    write([&bytes](std::span<const std::uint8_t> part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
    return bytes;
}

// Each pixel of a decoded truecolour image, as a pixel word with fourth byte 0.
std::vector<std::uint32_t> PixelsOf(const test::RgbImage& decoded)
{
    std::vector<std::uint32_t> pixels;
    for (std::size_t i = 0; i + 2 < decoded.rgb.size(); i += 3)
        pixels.push_back(
            static_cast<std::uint32_t>(decoded.rgb[i] << 16 | decoded.rgb[i + 1] << 8 | decoded.rgb[i + 2]));
    return pixels;
}

std::vector<std::uint32_t> PixelsOf(const Bitmap& image)
{
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < image.Height(); ++y)
        for (const std::uint32_t pixel : image.Row32(y))
            pixels.push_back(pixel & 0xFFFFFF);
    return pixels;
}

// However the rows are cut into pieces and however many threads compress them, the file is the
// image, Up-filtered rows in one valid zlib stream.
TEST(ParallelPngWriter, JoinsPiecesIntoOneStreamOfTheImage)
{
    struct Case {
        int width, height;
        ParallelPngOptions options;
    };
    const Case kCases[] = {
        { 1, 1, {} },
        { 37, 11, { .level = 4, .threads = 2, .pieceBytes = 1 } },          // a piece a row
        { 300, 200, { .level = 4, .threads = 2, .pieceBytes = 1000 } },     // a little more than a row
        { 300, 200, { .level = 7, .threads = 4, .pieceBytes = 40000 } },    // pieces past the window
        { 300, 200, { .level = 9, .threads = 1, .pieceBytes = 1u << 30 } }, // one piece
        { 1000, 300, {} },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", pieces of "
                     + std::to_string(c.options.pieceBytes));
        Bitmap image = TestImage(c.width, c.height);
        image.Row32(0)[0] |= 0xA5000000; // the fourth byte is dropped
        const std::vector<std::uint8_t> png = Collect([&](const ByteSink& sink) {
            ParallelPngWriter writer(c.width, c.height, PngColourType::Truecolour, sink, c.options);
            for (int y = 0; y < c.height; ++y)
                writer.WriteRow(image.Row32(y));
            writer.Finish();
        });
        const std::size_t rowBytes = 1 + 3 * static_cast<std::size_t>(c.width);
        const std::vector<std::uint8_t> data = ImageDataOf(png, static_cast<std::size_t>(c.height) * rowBytes);
        ASSERT_EQ(static_cast<std::size_t>(c.height) * rowBytes, data.size());
        for (std::size_t at = 0; at < data.size(); at += rowBytes)
            ASSERT_EQ(2, data[at]) << "the Up filter";
        const test::RgbImage decoded = test::DecodeRgb(png);
        EXPECT_EQ(c.width, decoded.width);
        EXPECT_EQ(PixelsOf(image), PixelsOf(decoded));
        // The same header and end as the single-threaded writer's.
        const std::vector<std::uint8_t> reference = test::EncodePngBytes(image);
        EXPECT_TRUE(std::equal(png.begin(), png.begin() + 33, reference.begin()));
        EXPECT_TRUE(std::equal(png.end() - 12, png.end(), reference.end() - 12));
    }
}

TEST(ParallelPngWriter, WritesGreyRows)
{
    Bitmap grey(501, 90, PixelFormat::k8Bit);
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x)
            grey.Row8(y)[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x * y) % 251 + (x % 7 == 0));
    const std::vector<std::uint8_t> png = Collect([&](const ByteSink& sink) {
        ParallelPngWriter writer(grey.Width(), grey.Height(), PngColourType::Grey, sink, { .pieceBytes = 5000 });
        for (int y = 0; y < grey.Height(); ++y)
            writer.WriteRow(grey.Row8(y));
        writer.Finish();
    });
    EXPECT_EQ(0, png[25]) << "colour type: grey";
    const test::RgbImage decoded = test::DecodeRgb(png);
    ASSERT_EQ(501, decoded.width);
    ASSERT_EQ(90, decoded.height);
    for (int y = 0; y < grey.Height(); ++y)
        for (int x = 0; x < grey.Width(); ++x)
            ASSERT_EQ(grey.Row8(y)[static_cast<std::size_t>(x)],
                      decoded.rgb[3 * (static_cast<std::size_t>(y) * 501 + static_cast<std::size_t>(x))]);
}

TEST(ParallelPngWriter, RefusesRowsThatDoNotFit)
{
    const ByteSink ignore = [](std::span<const std::uint8_t>) {};
    const std::vector<std::uint32_t> row(10);
    const std::vector<std::uint8_t> greyRow(10);
    {
        ParallelPngWriter writer(10, 1, PngColourType::Truecolour, ignore);
        EXPECT_THROW(writer.WriteRow(std::span(row).first(9)), std::logic_error);
        EXPECT_THROW(writer.WriteRow(greyRow), std::logic_error);
        EXPECT_THROW(writer.Finish(), std::logic_error) << "finished before its row";
        writer.WriteRow(row);
        EXPECT_THROW(writer.WriteRow(row), std::logic_error) << "a row too many";
        writer.Finish();
    }
    EXPECT_THROW(ParallelPngWriter(0, 1, PngColourType::Grey, ignore), std::invalid_argument);
    EXPECT_THROW(ParallelPngWriter(1, 1, PngColourType::Grey, ignore, { .level = 13 }), std::invalid_argument);
}

} // namespace
} // namespace orvane
