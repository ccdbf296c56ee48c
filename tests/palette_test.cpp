#include "core/error.h"
#include "map/orvane_map.h"
#include "map/palette.h"
#include "png/png_chunks.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::BytesOf;
using Bytes4 = std::array<std::uint8_t, 4>;

Bitmap LoadResource(const char* name)
{
    Bitmap bitmap;
    EXPECT_TRUE(LoadPngResource(bitmap, name)) << name;
    return bitmap;
}

TEST(BuiltInPalettes, HoldTheTellingEntries)
{
    struct Case {
        const char* palette;
        int entry;
        std::uint8_t red, green, blue;
    };
    constexpr Case kCases[] = {
        { "LandPalette01", 0, 242, 239, 204 },  { "LandPalette01", 1, 242, 239, 204 },
        { "LandPalette01", 2, 241, 239, 203 },  { "LandPalette01", 16, 207, 208, 173 },
        { "LandPalette01", 32, 167, 172, 138 }, { "LandPalette01", 48, 128, 137, 104 },
        { "LandPalette01", 64, 89, 102, 68 },   { "LandPalette01", 80, 49, 66, 34 },
        { "LandPalette01", 92, 19, 40, 7 },     { "LandPalette01", 128, 19, 40, 7 },
        { "LandPalette01", 217, 18, 40, 7 },    { "LandPalette01", 255, 19, 40, 7 },
        { "LandPalette02", 0, 237, 237, 237 },  { "LandPalette02", 2, 237, 237, 237 },
        { "LandPalette02", 16, 205, 205, 205 }, { "LandPalette02", 64, 97, 97, 97 },
        { "LandPalette02", 80, 60, 60, 60 },    { "LandPalette02", 92, 33, 33, 33 },
        { "SeaPalette01", 0, 167, 199, 230 },   { "SeaPalette01", 1, 169, 195, 230 },
        { "SeaPalette01", 2, 171, 193, 231 },   { "SeaPalette01", 16, 163, 183, 225 },
        { "SeaPalette01", 32, 147, 173, 214 },  { "SeaPalette01", 64, 132, 150, 193 },
        { "SeaPalette01", 96, 105, 121, 172 },  { "SeaPalette01", 128, 89, 98, 154 },
        { "SeaPalette01", 160, 62, 73, 131 },   { "SeaPalette01", 192, 47, 47, 111 },
        { "SeaPalette01", 224, 22, 29, 87 },    { "SeaPalette01", 254, 0, 4, 71 },
        { "SeaPalette01", 255, 2, 2, 67 },      { "SeaPalette02", 0, 194, 194, 194 },
        { "SeaPalette02", 1, 192, 192, 192 },   { "SeaPalette02", 2, 191, 191, 191 },
        { "SeaPalette02", 16, 182, 182, 182 },  { "SeaPalette02", 32, 170, 170, 170 },
        { "SeaPalette02", 64, 149, 149, 149 },  { "SeaPalette02", 96, 121, 121, 121 },
        { "SeaPalette02", 128, 100, 100, 100 }, { "SeaPalette02", 160, 75, 75, 75 },
        { "SeaPalette02", 192, 52, 52, 52 },    { "SeaPalette02", 224, 32, 32, 32 },
        { "SeaPalette02", 254, 8, 8, 8 },       { "SeaPalette02", 255, 7, 7, 7 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.palette) + " entry " + std::to_string(c.entry));
        const Bitmap palette = LoadResource(c.palette);
        EXPECT_EQ((Bytes4 { c.blue, c.green, c.red, 255 }),
                  BytesOf(palette.Row32(0)[static_cast<std::size_t>(c.entry)]));
    }
}

TEST(BuiltInPalettes, AreOpaqueStripsWhoseRowsStayCloseToTheTopRow)
{
    struct Case {
        const char* palette;
        int maxDifference;
    };
    for (const Case c : { Case { "LandPalette01", 11 }, Case { "LandPalette02", 11 }, Case { "SeaPalette01", 7 },
                          Case { "SeaPalette02", 7 } }) {
        SCOPED_TRACE(c.palette);
        const Bitmap palette = LoadResource(c.palette);
        ASSERT_EQ(kPaletteWidth, palette.Width());
        ASSERT_EQ(kPaletteHeight, palette.Height());
        for (int y = 0; y < kPaletteHeight; ++y) {
            for (int x = 0; x < kPaletteWidth; ++x) {
                const Bytes4 top = BytesOf(palette.Row32(0)[static_cast<std::size_t>(x)]);
                const Bytes4 here = BytesOf(palette.Row32(y)[static_cast<std::size_t>(x)]);
                ASSERT_EQ(255, here[3]);
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_LE(std::abs(top[channel] - here[channel]), c.maxDifference) << x << "," << y;
            }
        }
    }
    // The land gradients stop changing at entry 92, but for one entry of the colour palette.
    const Bitmap land = LoadResource("LandPalette01");
    const Bitmap grey = LoadResource("LandPalette02");
    for (std::size_t i = 92; i < 256; ++i) {
        EXPECT_EQ(i == 217 ? PixelFromRgb(0x072812, 255) : PixelFromRgb(0x072813, 255), land.Row32(0)[i]) << i;
        EXPECT_EQ(PixelFromRgb(0x212121, 255), grey.Row32(0)[i]) << i;
    }
}

TEST(LandMask, HoldsJapanForeignLandAndSea)
{
    const Bitmap mask = LoadResource("Japan1960");
    ASSERT_EQ(PixelFormat::k8Bit, mask.Format());
    ASSERT_EQ(960, mask.Width());
    ASSERT_EQ(970, mask.Height());
    EXPECT_EQ(kMaskForeign, mask.Row8(0)[0]);
    EXPECT_EQ(kMaskSea, mask.Row8(0)[959]);
    EXPECT_EQ(kMaskSea, mask.Row8(969)[0]);
    EXPECT_EQ(kMaskSea, mask.Row8(969)[959]);
    std::map<int, int> counts;
    for (int y = 0; y < mask.Height(); ++y)
        for (const std::uint8_t value : mask.Row8(y))
            ++counts[value];
    EXPECT_EQ((std::map<int, int> { { 64, 60065 }, { 128, 140327 }, { 255, 730808 } }), counts);
}

TEST(LoadPngResource, FindsNamesInAnyCaseAndLeavesTheBitmapAloneOnFailure)
{
    Bitmap bitmap;
    EXPECT_TRUE(LoadPngResource(bitmap, "landpalette02"));
    EXPECT_EQ(kPaletteWidth, bitmap.Width());

    Bitmap untouched(3, 3, PixelFormat::k32Bit);
    EXPECT_FALSE(LoadPngResource(untouched, "NoSuchPalette"));
    EXPECT_EQ(3, untouched.Width());
    // A resource that is not a PNG image fails the same way.
    EXPECT_FALSE(LoadPngResource(untouched, "Kenkyo"));
    EXPECT_EQ(3, untouched.Width());
}

TEST(PaletteLists, StartWithTheBuiltInPalettesAndTheFirstSelected)
{
    test::TempDir dir;
    RecordingReporter reporter;
    auto map = std::make_unique<OrvaneMap>(reporter);
    map->FormCreate(dir.Path().string());
    ASSERT_EQ(2, map->LandPalettes.Count());
    ASSERT_EQ(2, map->SeaPalettes.Count());
    EXPECT_EQ("LandPalette01", map->LandPalettes.Item(0).name);
    EXPECT_EQ("LandPalette02", map->LandPalettes.Item(1).name);
    EXPECT_EQ("SeaPalette01", map->SeaPalettes.Item(0).name);
    EXPECT_EQ("SeaPalette02", map->SeaPalettes.Item(1).name);
    EXPECT_EQ(0, map->LandPalettes.Selected());
    EXPECT_EQ(0, map->SeaPalettes.Selected());
    EXPECT_TRUE(reporter.messages.empty());
}

// One pixel of each kind, converted.
Bytes4 Convert1(test::PngFixture fixture)
{
    const Bitmap bitmap = ConvertPaletteImage(DecodePng(test::EncodeFixture(fixture)));
    return BytesOf(bitmap.Row32(0)[0]);
}

TEST(ConvertPaletteImage, FollowsTheRuleOfEachColourType)
{
    const std::vector<std::uint8_t> plte = { 200, 100, 50, 1, 2, 3 };
    struct Case {
        const char* name;
        test::PngFixture fixture;
        Bytes4 expected; // blue, green, red, fourth
    };
    const Case kCases[] = {
        { "rgba half", { .colourType = 6, .samples = { 200, 100, 50, 128 } }, { 25, 50, 100, 128 } },
        { "rgba clear", { .colourType = 6, .samples = { 200, 100, 50, 0 } }, { 0, 0, 0, 0 } },
        { "rgba opaque", { .colourType = 6, .samples = { 200, 100, 50, 255 } }, { 50, 100, 200, 255 } },
        { "rgba 16-bit keeps the high byte",
          { .colourType = 6, .bitDepth = 16, .samples = { 0xC8FF, 0x6401, 0x3280, 0xFF00 } },
          { 50, 100, 200, 255 } },
        { "grey alpha", { .colourType = 4, .samples = { 200, 128 } }, { 100, 100, 100, 128 } },
        { "rgb", { .colourType = 2, .samples = { 10, 20, 30 } }, { 30, 20, 10, 0 } },
        { "rgb 16-bit", { .colourType = 2, .bitDepth = 16, .samples = { 0x0AFF, 0x1400, 0x1E80 } }, { 30, 20, 10, 0 } },
        { "rgb ignores tRNS",
          { .colourType = 2, .samples = { 10, 20, 30 }, .withTransparency = true },
          { 30, 20, 10, 0 } },
        { "grey 8", { .colourType = 0, .samples = { 77 } }, { 77, 77, 77, 0 } },
        { "grey 1", { .colourType = 0, .bitDepth = 1, .samples = { 1 } }, { 255, 255, 255, 0 } },
        { "grey 2", { .colourType = 0, .bitDepth = 2, .samples = { 1 } }, { 85, 85, 85, 0 } },
        { "grey 4", { .colourType = 0, .bitDepth = 4, .samples = { 3 } }, { 51, 51, 51, 0 } },
        { "grey 16", { .colourType = 0, .bitDepth = 16, .samples = { 0x4DFF } }, { 77, 77, 77, 0 } },
        { "indexed", { .colourType = 3, .samples = { 0 }, .palette = plte }, { 50, 100, 200, 0 } },
        { "indexed 1-bit", { .colourType = 3, .bitDepth = 1, .samples = { 1 }, .palette = plte }, { 3, 2, 1, 0 } },
        { "indexed, one tRNS entry below 255 counts as opaque",
          { .colourType = 3, .samples = { 0 }, .palette = plte, .transparency = { 128 }, .withTransparency = true },
          { 50, 100, 200, 0 } },
        { "indexed, two tRNS entries below 255",
          { .colourType = 3, .samples = { 0 }, .palette = plte, .transparency = { 128, 0 }, .withTransparency = true },
          { 25, 50, 100, 0 } },
        { "indexed, no tRNS entry below 255",
          { .colourType = 3,
            .samples = { 0 },
            .palette = plte,
            .transparency = { 255, 255 },
            .withTransparency = true },
          { 50, 100, 200, 0 } },
        { "indexed past the tRNS end counts 255",
          { .colourType = 3, .samples = { 1 }, .palette = plte, .transparency = { 0 }, .withTransparency = true },
          { 3, 2, 1, 0 } },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Convert1(c.fixture));
    }
}

TEST(ConvertPaletteImage, InterlacingAndGammaChangeNothing)
{
    test::PngFixture fixture { .width = 13, .height = 9, .colourType = 2 };
    for (int i = 0; i < 13 * 9 * 3; ++i)
        fixture.samples.push_back(static_cast<std::uint16_t>(i * 7 % 256));
    const Bitmap plain = ConvertPaletteImage(DecodePng(test::EncodeFixture(fixture)));
    fixture.interlaced = true;
    fixture.gamma = 1.0;
    const Bitmap interlaced = ConvertPaletteImage(DecodePng(test::EncodeFixture(fixture)));
    for (int y = 0; y < 9; ++y)
        EXPECT_TRUE(std::ranges::equal(plain.Row32(y), interlaced.Row32(y))) << y;
    EXPECT_EQ(PixelFromRgb(0x0E0700), plain.Row32(0)[0]);
}

// A palette file of the given size, truecolour.
std::vector<std::uint8_t> PaletteFile(int width, int height)
{
    test::PngFixture fixture { .width = width, .height = height, .colourType = 2 };
    fixture.samples.assign(static_cast<std::size_t>(width * height * 3), 90);
    return test::EncodeFixture(fixture);
}

// The message of the error importing `path` as a land palette raises, or "(no error)".
std::string ImportError(PaletteList& list, const std::string& path, Reporter* warnings = nullptr)
{
    return test::ErrorMessageOf([&] { (void)ImportPaletteFile(list, PaletteKind::kLand, path, warnings); });
}

TEST(ImportPaletteFile, AppendsOnlyPalettesOf256By12)
{
    test::TempDir dir;
    PaletteList list;
    list.Append("LandPalette01", Bitmap(256, 12, PixelFormat::k32Bit));
    list.Append("LandPalette02", Bitmap(256, 12, PixelFormat::k32Bit));
    list.Select(0);

    test::WriteBytes(dir.File("good.PNG"), PaletteFile(256, 12));
    EXPECT_EQ(2, ImportPaletteFile(list, PaletteKind::kLand, dir.File("good.PNG")));
    ASSERT_EQ(3, list.Count());
    EXPECT_EQ("LandPalette02", list.Item(2).name);
    EXPECT_EQ(0, list.Selected());
    EXPECT_EQ(PixelFromRgb(0x5A5A5A), list.Item(2).image.Row32(11)[255]);

    for (const auto& [w, h] : { std::pair { 255, 12 }, { 256, 13 }, { 12, 256 } }) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        test::WriteBytes(dir.File("bad.png"), PaletteFile(w, h));
        EXPECT_EQ("画像ファイルは幅256px、高さ12pxのみです。", ImportError(list, dir.File("bad.png")));
    }
    test::WriteBytes(dir.File("text.png"), std::vector<std::uint8_t>(100, 'a'));
    EXPECT_EQ("PNG 形式の画像ファイルではありません。", ImportError(list, dir.File("text.png")));
    EXPECT_EQ("ファイル " + dir.File("none.png") + " は開けません。 指定されたファイルが見つかりません。 ",
              ImportError(list, dir.File("none.png")));
    EXPECT_EQ(3, list.Count());
    EXPECT_EQ(0, list.Selected());

    // Names count the items before the import, without leading zeros.
    for (int i = 0; i < 7; ++i)
        (void)ImportPaletteFile(list, PaletteKind::kLand, dir.File("good.PNG"));
    EXPECT_EQ("LandPalette09", list.Item(9).name);
    EXPECT_EQ(10, ImportPaletteFile(list, PaletteKind::kSea, dir.File("good.PNG")));
    EXPECT_EQ("SeaPalette010", list.Item(10).name);
}

// Deflates `input` with a full flush: the bytes stand on their own, so that copies of them can
// follow each other in one stream.
std::vector<std::uint8_t> DeflateFlushed(z_stream& stream, std::span<const std::uint8_t> input, int flush)
{
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(input.size())) + 64);
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(Z_STREAM_ERROR, deflate(&stream, flush));
    out.resize(out.size() - stream.avail_out);
    return out;
}

// A valid 256 x 12 truecolour palette of one grey whose zlib stream goes on after the 12 rows
// with `megabytes` of zeros: a decompression bomb of a few kilobytes a gigabyte.
std::vector<std::uint8_t> PaletteBomb(int megabytes, std::uint8_t grey)
{
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < 12; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), 256 * 3, grey);
    }
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    z_stream stream {};
    deflateInit(&stream, 9);
    std::vector<std::uint8_t> idat = DeflateFlushed(stream, rows, Z_FULL_FLUSH);
    const std::vector<std::uint8_t> megabyte = DeflateFlushed(stream, zeros, Z_FULL_FLUSH);
    const std::vector<std::uint8_t> end = DeflateFlushed(stream, {}, Z_FINISH);
    deflateEnd(&stream);
    uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
    const uLong zerosAdler = adler32(adler32(0, nullptr, 0), zeros.data(), static_cast<uInt>(zeros.size()));
    for (int i = 0; i < megabytes; ++i) {
        idat.insert(idat.end(), megabyte.begin(), megabyte.end());
        adler = adler32_combine(adler, zerosAdler, static_cast<z_off_t>(zeros.size()));
    }
    idat.insert(idat.end(), end.begin(), end.end() - 4);
    AppendBigEndian32(idat, static_cast<std::uint32_t>(adler)); // zlib's trailer is big-endian too

    std::vector<std::uint8_t> png = PaletteFile(256, 12);
    png.resize(33); // signature and IHDR
    AppendPngChunk(png, "IDAT", idat);
    AppendPngChunk(png, "IEND", {});
    return png;
}

// A palette whose image data is followed by 20 GB of zeros, inflating which would take minutes,
// is accepted with its 12 rows read and nothing more: the child that imports it may use 20
// seconds of processor time at most.
TEST(ImportPaletteBytes, ReadsNoImageDataPastTheRows)
{
    const std::vector<std::uint8_t> bomb = PaletteBomb(20000, 0x42);
    ASSERT_LT(bomb.size(), 32u << 20);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit cpu { 20, 20 };
        ::setrlimit(RLIMIT_CPU, &cpu);
        PaletteList list;
        try {
            const int added = ImportPaletteBytes(list, PaletteKind::kLand, bomb);
            ::_exit(added == 0 && list.Item(0).image.Row32(11)[255] == PixelFromRgb(0x424242) ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_FALSE(WIFSIGNALED(status)) << "ran out of processor time, signal " << WTERMSIG(status);
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// A damaged file says what is wrong with it whatever its size; only a header claiming a vast
// image is refused for its size before anything is decoded.
TEST(ImportPaletteBytes, DamagedImagesOfAnySizeGetTheReadersMessage)
{
    struct Case {
        int width, height;
        bool damaged;
        const char* message;
    };
    constexpr Case kCases[] = {
        { 255, 12, true, "PNG 画像のデータが壊れています。" },
        { 256, 13, true, "PNG 画像のデータが壊れています。" },
        { 1024, 1024, true, "PNG 画像のデータが壊れています。" },
        { 255, 12, false, "画像ファイルは幅256px、高さ12pxのみです。" },
        { 256, 12, true, "PNG 画像のデータが壊れています。" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.damaged ? " damaged" : ""));
        std::vector<std::uint8_t> png = PaletteFile(c.width, c.height);
        if (c.damaged) {
            // The zlib header of the first IDAT says "no compression method", and the chunk is
            // framed anew so that its CRC matches, so only the image data is wrong.
            PngChunkWalker chunks(png);
            std::optional<PngChunk> idat = chunks.Next();
            while (idat && idat->type != "IDAT")
                idat = chunks.Next();
            ASSERT_TRUE(idat);
            std::vector<std::uint8_t> data(idat->data.begin(), idat->data.end());
            data[0] = 0x77;
            std::vector<std::uint8_t> fixed(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(idat->offset));
            AppendPngChunk(fixed, "IDAT", data);
            fixed.insert(fixed.end(), png.begin() + static_cast<std::ptrdiff_t>(idat->End()), png.end());
            png = fixed;
        }
        PaletteList list;
        try {
            (void)ImportPaletteBytes(list, PaletteKind::kLand, png);
            FAIL() << "no error";
        } catch (const Error& error) {
            EXPECT_STREQ(c.message, error.what());
        }
        EXPECT_EQ(0, list.Count());
    }
}

// Colour tables come in as palettes of their 256 colours, opaque and alike in every row; a file
// named *.png is read as PNG whatever it holds.
TEST(ImportPaletteFile, TakesColourTablesUnlessTheNameSaysPng)
{
    test::TempDir dir;
    const std::string gmt = "0 0/0/0 4096 255/255/255\n";
    const std::string gdal = "-8192 0 0 255\n0 255 255 255\n";
    test::WriteBytes(dir.File("grey.cpt"), std::vector<std::uint8_t>(gmt.begin(), gmt.end()));
    test::WriteBytes(dir.File("blue.txt"), std::vector<std::uint8_t>(gdal.begin(), gdal.end()));
    test::WriteBytes(dir.File("table.png"), std::vector<std::uint8_t>(gmt.begin(), gmt.end()));
    PaletteList land, sea;
    ASSERT_EQ(0, ImportPaletteFile(land, PaletteKind::kLand, dir.File("grey.cpt")));
    ASSERT_EQ(0, ImportPaletteFile(sea, PaletteKind::kSea, dir.File("blue.txt")));
    EXPECT_EQ("LandPalette00", land.Item(0).name);
    EXPECT_EQ("SeaPalette00", sea.Item(0).name);
    const Bitmap& grey = land.Item(0).image;
    ASSERT_EQ(256, grey.Width());
    ASSERT_EQ(12, grey.Height());
    for (int y : { 0, 11 }) {
        // Land entry i is the grey 255 (16 i + 8) / 4096, rounded: 0.498, 127.998, 254.502.
        EXPECT_EQ(0xFF000000u, grey.Row32(y)[0]);
        EXPECT_EQ(0xFF000000u | 0x010101u * 128, grey.Row32(y)[128]);
        EXPECT_EQ(0xFFFFFFFFu, grey.Row32(y)[255]);
    }
    // Sea entry t is the colour at -(32 t + 16) m, by gdaldem's rules (its rounding adds 0.45):
    // red and green 255 x 16 / 8192 = 0.498 for the deepest entry, 255 x 8176 / 8192 = 254.502
    // for the shallowest.
    EXPECT_EQ(0xFF0000FFu, sea.Item(0).image.Row32(0)[255]);
    EXPECT_EQ(0xFFFEFEFFu, sea.Item(0).image.Row32(0)[0]);

    EXPECT_EQ("PNG 形式の画像ファイルではありません。", ImportError(land, dir.File("table.png")));
    const std::string broken = "0 0/0/0 4096 255/255/255\n4096 blu 5000 red\n";
    test::WriteBytes(dir.File("broken.cpt"), std::vector<std::uint8_t>(broken.begin(), broken.end()));
    EXPECT_EQ("ファイル " + dir.File("broken.cpt")
                  + " のカラーテーブルの 2 行目を読めません: 色 \"blu\" を解釈できません",
              ImportError(land, dir.File("broken.cpt")));
    EXPECT_EQ(1, land.Count());
}

// A file named as a colour table is read as one whatever it holds, so that the table's reader says
// what is wrong with it; a file named otherwise is a table when its content looks like one. Only
// the PNG name or the PNG signature make a PNG file.
TEST(ImportPaletteFile, TellsTablesFromPngsByNameAndContent)
{
    using namespace std::string_literals;
    test::TempDir dir;
    const std::vector<std::uint8_t> png = PaletteFile(256, 12);
    const std::string table = "0 red 4096 blue\n";
    const std::string late = std::string(5000, '\n') + table;
    const std::string notPng = "PNG 形式の画像ファイルではありません。";
    const auto inFile = [&dir](const std::string& file, const std::string& message) {
        return "ファイル " + dir.File(file) + " の" + message;
    };
    struct Case {
        std::string file;
        std::string bytes;
        std::string message;
    };
    const Case kCases[] = {
        { "empty.cpt", "", inFile("empty.cpt", "カラーテーブルに色がありません") },
        { "blank.txt", " \n\t\r\n", inFile("blank.txt", "カラーテーブルに色がありません") },
        { "escape.cpt", "\x1B[1m" + table, inFile("escape.cpt", "カラーテーブルがテキストではありません") },
        { "nul.clr", "0 0 0 0\n\0"s, inFile("nul.clr", "カラーテーブルがテキストではありません") },
        { "bom.cpt", "\xEF\xBB\xBF\xEF\xBB\xBF" + table,
          inFile("bom.cpt", "カラーテーブルの 1 行目を読めません: 余分なバイト順マーク (BOM) があります") },
        { "late.cpt", late, "(no error)" },
        { "late", late, "(no error)" },
        { "image.cpt", std::string(png.begin(), png.end()), "(no error)" },
        { "table.PNG", table, notPng },
        { "blank", " \n", notPng },
        { "escape.dat", "\x1B[1m" + table, notPng },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        test::WriteBytes(dir.File(c.file), std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        PaletteList list;
        EXPECT_EQ(c.message, ImportError(list, dir.File(c.file)));
        EXPECT_EQ(c.message == "(no error)" ? 1 : 0, list.Count());
    }
}

// With `--land-palette good.cpt --sea-palette gap.cpt` the message says which file is wrong, and a
// table's warnings name it too.
TEST(ImportPaletteFile, NamesTheTableFileInMessagesAndWarnings)
{
    test::TempDir dir;
    const auto write = [&dir](const std::string& name, const std::string& text) {
        test::WriteBytes(dir.File(name), std::vector<std::uint8_t>(text.begin(), text.end()));
        return dir.File(name);
    };
    const std::string good = write("good.cpt", "0 red 4096 blue\n");
    const std::string gap = write("gap.cpt", "0 red 100 blue\n200 blue 4096 red\n");
    const std::string categorical = write("keys.cpt", "1 red\n2 blue\n3 green\n");
    const std::string master = write("master.cpt", "# COLOR_MODEL = RGB\n-1 navy 0 cyan\n0 green 1 white\n");
    PaletteList list;
    RecordingReporter reporter;
    EXPECT_EQ("(no error)", ImportError(list, good, &reporter));
    EXPECT_EQ("ファイル " + gap + " のカラーテーブルの 2 行目を読めません: 前の区間との間に隙間があります",
              ImportError(list, gap, &reporter));
    EXPECT_EQ("ファイル " + categorical
                  + " のカラーテーブルの 1 行目を読めません: 値と色だけのカテゴリ別の表には対応していません",
              ImportError(list, categorical, &reporter));
    EXPECT_TRUE(reporter.messages.empty());

    EXPECT_EQ("(no error)", ImportError(list, master, &reporter));
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ((std::vector<std::string> { "ファイル " + master
                                          + " のカラーテーブルに高さがありません: 区間が -1 から 1 の間だけで RANGE "
                                            "がないため、パレット全体が一色になります。\"# RANGE = 下限/上限\" "
                                            "の行で高さの範囲を与えてください" }),
              reporter.messages);
    // Without a name, as from the fuzz target, the messages are the table's own.
    const std::string text = "0 red 100 blue\n200 blue 4096 red\n";
    EXPECT_EQ("カラーテーブルの 2 行目を読めません: 前の区間との間に隙間があります", test::ErrorMessageOf([&] {
                  (void)ImportPaletteBytes(list, PaletteKind::kLand,
                                           std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
              }));
}

TEST(ImportPaletteFile, RefusesAnEnormousHeaderBeforeDecoding)
{
    // A valid header claiming 100000 x 100000 pixels, with no image data behind it.
    std::vector<std::uint8_t> bytes = PaletteFile(256, 12);
    bytes[16] = 0, bytes[17] = 1, bytes[18] = 0x86, bytes[19] = 0xA0;
    bytes[20] = 0, bytes[21] = 1, bytes[22] = 0x86, bytes[23] = 0xA0;
    PaletteList list;
    try {
        (void)ImportPaletteBytes(list, PaletteKind::kLand, bytes);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("画像ファイルは幅256px、高さ12pxのみです。", error.what());
    }
    EXPECT_EQ(0, list.Count());
}

TEST(PaletteList, SelectingOutsideTheListRaisesTheListIndexError)
{
    PaletteList list;
    try {
        (void)list.SelectedImage();
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ("リストのインデックスが範囲を超えています (-1)", error.what());
    }
    EXPECT_THROW(list.Select(0), Error);
    EXPECT_NO_THROW(list.Select(-1));
}

} // namespace
} // namespace orvane
