#include "core/error.h"
#include "png/png_chunks.h"
#include "png/png_reader.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace orvane {
namespace {

std::vector<std::uint8_t> SmallPng()
{
    test::PngFixture fixture { .width = 16, .height = 4, .colourType = 6 };
    for (int i = 0; i < 16 * 4 * 4; ++i)
        fixture.samples.push_back(static_cast<std::uint16_t>(i * 37 % 256));
    return test::EncodeFixture(fixture);
}

std::string DecodeError(std::span<const std::uint8_t> bytes)
{
    return test::ErrorMessageOf([&] { (void)DecodePng(bytes); });
}

// The first chunk of the given type.
PngChunk FindChunk(std::span<const std::uint8_t> png, std::string_view type)
{
    PngChunkWalker chunks(png);
    while (const std::optional<PngChunk> chunk = chunks.Next()) {
        if (chunk->type == type)
            return *chunk;
    }
    ADD_FAILURE() << "no " << type << " chunk";
    return {};
}

TEST(DecodePng, NamesWhatIsWrongWithABrokenFile)
{
    const std::vector<std::uint8_t> good = SmallPng();
    ASSERT_EQ("(no error)", DecodeError(good));

    std::vector<std::uint8_t> badCrc = good;
    badCrc[FindChunk(good, "IHDR").End() - 4] ^= 0xFF;

    // The first IDAT framed anew around changed data, so that only the compressed data is wrong.
    const PngChunk idat = FindChunk(good, "IDAT");
    std::vector<std::uint8_t> idatData(idat.data.begin(), idat.data.end());
    idatData[2] ^= 0xFF; // inside the deflate data
    std::vector<std::uint8_t> damaged(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(idat.offset));
    AppendPngChunk(damaged, "IDAT", idatData);
    damaged.insert(damaged.end(), good.begin() + static_cast<std::ptrdiff_t>(idat.End()), good.end());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    const Case kCases[] = {
        { "empty", {}, "PNG 形式の画像ファイルではありません。" },
        { "text", std::vector<std::uint8_t>(64, 'x'), "PNG 形式の画像ファイルではありません。" },
        { "signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8),
          "PNG 画像のデータが途中で終わっています。" },
        { "cut inside IDAT",
          std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(idat.DataOffset() + 5)),
          "PNG 画像のデータが途中で終わっています。" },
        { "header checksum", badCrc, "PNG 画像のチェックサムが一致しません。" },
        { "deflate data", damaged, "PNG 画像のデータが壊れています。" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, DecodeError(c.bytes));
    }
}

TEST(DecodePng, NeverCrashesOnCorruptedBytes)
{
    // Every single-byte change and every truncation of a small image either decodes or raises.
    const std::vector<std::uint8_t> good = SmallPng();
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::vector<std::uint8_t> bytes = good;
        bytes[i] ^= 0x5A;
        try {
            const PngImage image = DecodePng(bytes);
            EXPECT_EQ(image.samples.size(),
                      static_cast<std::size_t>(image.width)
                          * static_cast<std::size_t>(image.height * image.Channels()));
        } catch (const Error&) {
        }
        EXPECT_THROW((void)DecodePng(std::span(good).first(i)), Error) << i;
    }
}

// The largest virtual size the process has had, in kB: an allocation of what a chunk merely claims
// shows there even when none of its pages are ever touched.
long PeakVirtualKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmPeak:"))
            return std::stol(line.substr(7));
    return 0;
}

TEST(DecodePng, SkipsAncillaryChunksWithoutAllocatingWhatTheyClaim)
{
    // A palette-sized image, then a chunk claiming nearly 2 GB, and the file ends.
    std::vector<std::uint8_t> head = SmallPng();
    head.resize(FindChunk(head, "IHDR").End());
    for (const char* type : { "iTXt", "zTXt", "tEXt", "iCCP", "sPLT", "eXIf" }) {
        SCOPED_TRACE(type);
        std::vector<std::uint8_t> bytes = head;
        AppendBigEndian32(bytes, 0x7FFFFF00);
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), 16, 'x');
        const long before = PeakVirtualKilobytes();
        EXPECT_EQ("PNG 画像のデータが途中で終わっています。", DecodeError(bytes));
        EXPECT_LT(PeakVirtualKilobytes() - before, 256 * 1024);
    }
}

TEST(ReadPngSize, ReadsTheHeaderOnly)
{
    std::vector<std::uint8_t> bytes = SmallPng();
    bytes.resize(33);
    const PngSize size = ReadPngSize(bytes);
    EXPECT_EQ(16u, size.width);
    EXPECT_EQ(4u, size.height);
    EXPECT_THROW((void)ReadPngSize(std::span(bytes).first(20)), Error);
}

} // namespace
} // namespace orvane
