#include "png/png_reader.h"

#include "core/error.h"
#include "png/png_chunks.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace orvane {
namespace {

constexpr std::size_t kMaxDecodedBytes = std::size_t { 256 } << 20;

enum class PngFault { NotPng, BadHeader, Truncated, BadChecksum, Damaged, TooLarge, OutOfMemory };

std::string FaultText(PngFault fault)
{
    switch (fault) {
    case PngFault::NotPng: return "PNG 形式の画像ファイルではありません。";
    case PngFault::BadHeader: return "PNG 画像のヘッダーが正しくありません。";
    case PngFault::Truncated: return "PNG 画像のデータが途中で終わっています。";
    case PngFault::BadChecksum: return "PNG 画像のチェックサムが一致しません。";
    case PngFault::Damaged: return "PNG 画像のデータが壊れています。";
    case PngFault::TooLarge: return "PNG 画像が大きすぎます。";
    case PngFault::OutOfMemory: return "PNG 画像を読み込むためのメモリが足りません。";
    }
    return {};
}

PngFault ClassifyLibpngMessage(std::string_view message)
{
    const auto has = [&](std::string_view word) { return message.find(word) != std::string_view::npos; };
    if (has("CRC"))
        return PngFault::BadChecksum;
    if (has("Read past end") || has("Not enough image data") || has("end of"))
        return PngFault::Truncated;
    if (has("exceeds user limit") || has("too large"))
        return PngFault::TooLarge;
    if (has("IHDR") || has("Invalid image") || has("Image width") || has("Image height") || has("bit depth")
        || has("color type"))
        return PngFault::BadHeader;
    if (has("Out of memory") || has("out of memory") || has("Insufficient memory"))
        return PngFault::OutOfMemory;
    return PngFault::Damaged;
}

// Once the last row is decoded, libpng goes on inflating the image data to its end before it
// returns. That end may lie gigabytes of zeros away in a file of a few kilobytes, so only this
// much more input is given to it; a longer tail is cut and the complete rows kept.
constexpr std::size_t kMaxTailBytes = 16 << 10;

struct ReadContext {
    std::span<const std::uint8_t> input;
    std::size_t position { 0 };
    std::string error; // libpng's message when it gave up
    std::size_t rowsToDecode { 0 };
    std::size_t rowsDecoded { 0 };
    std::size_t tailBytes { 0 };
    bool tailCut { false };
};

void ReadCallback(png_structp png, png_bytep out, png_size_t length)
{
    auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    if (context->rowsDecoded == context->rowsToDecode && context->rowsToDecode > 0) {
        context->tailBytes += length;
        if (context->tailBytes > kMaxTailBytes) {
            context->tailCut = true;
            png_error(png, "Image data goes on past the image");
        }
    }
    if (length > context->input.size() - context->position)
        png_error(png, "Read past end of data");
    std::memcpy(out, context->input.data() + context->position, length);
    context->position += length;
}

// Called by libpng for every row it decodes, before the row is stored; it changes nothing.
void CountDecodedRow(png_structp png, png_row_infop, png_bytep)
{
    ++static_cast<ReadContext*>(png_get_io_ptr(png))->rowsDecoded;
}

// How many rows libpng decodes: the height, or for Adam7 the rows of every pass that has pixels
// (PNG standard 8.2).
std::size_t RowsToDecode(png_uint_32 width, png_uint_32 height, bool interlaced)
{
    if (!interlaced)
        return height;
    std::size_t rows = 0;
    for (int pass = 0; pass < 7; ++pass) {
        if (PNG_PASS_COLS(width, pass) > 0)
            rows += PNG_PASS_ROWS(height, pass);
    }
    return rows;
}

void ErrorCallback(png_structp png, png_const_charp message)
{
    auto* context = static_cast<ReadContext*>(png_get_error_ptr(png));
    context->error = message ? message : "";
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp) {}

// Owns libpng's read and info structs.
struct PngReadStructs {
    png_structp png { nullptr };
    png_infop info { nullptr };
    PngReadStructs() = default;
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;
    ~PngReadStructs() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// libpng reports errors by longjmp, so everything it may jump out of lives in this one function,
// whose only locals are trivially destructible. It returns false when libpng gave up.
bool RunLibpng(png_structp png, png_infop info, PngImage& image, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;

    png_set_user_limits(png, kMaxPngDimension, kMaxPngDimension);
    png_set_chunk_malloc_max(png, 8u << 20);
    // Only the chunks that decide the pixels are read. The others (text, profiles, ...) are
    // skipped unread: libpng would otherwise allocate whatever length a text chunk claims.
    static constexpr png_byte kSkippedChunks[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0"
                                                 "pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    static_assert(sizeof(kSkippedChunks) == 17 * 5);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, 17);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);

    if (bitDepth == 16)
        png_set_strip_16(png); // keeps the high byte
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE && bitDepth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    // libpng has checked the header already; an unknown type would still be refused here.
    const std::optional<PngColourType> type = PngColourTypeFrom(static_cast<std::uint8_t>(colourType));
    if (!type)
        png_error(png, "Invalid color type");
    image.colourType = *type;
    image.bitDepth = bitDepth;

    png_colorp plte = nullptr;
    int plteCount = 0;
    if (png_get_PLTE(png, info, &plte, &plteCount) & PNG_INFO_PLTE) {
        image.palette.resize(static_cast<std::size_t>(plteCount));
        for (int i = 0; i < plteCount; ++i)
            image.palette[static_cast<std::size_t>(i)] = { plte[i].red, plte[i].green, plte[i].blue };
    }
    png_bytep trns = nullptr;
    int trnsCount = 0;
    if (png_get_tRNS(png, info, &trns, &trnsCount, nullptr) & PNG_INFO_tRNS) {
        image.hasTransparency = true;
        if (colourType == PNG_COLOR_TYPE_PALETTE && trns)
            image.transparency.assign(trns, trns + trnsCount);
    }

    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t expected = static_cast<std::size_t>(width) * static_cast<std::size_t>(image.Channels());
    if (rowBytes != expected || rowBytes > kMaxDecodedBytes / std::max<png_uint_32>(height, 1))
        png_error(png, "Image too large to decode");

    image.samples.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.samples.data() + rowBytes * y;
    auto* context = static_cast<ReadContext*>(png_get_io_ptr(png));
    context->rowsToDecode = RowsToDecode(width, height, interlace != PNG_INTERLACE_NONE);
    png_set_read_user_transform_fn(png, CountDecodedRow);
    png_read_image(png, rows.data());
    // The rest of the file is not read: png_read_end would inflate whatever image data is left.
    // CheckChunks looks at what follows without inflating it.
    return true;
}

// Walks the chunks of the whole file (PNG standard 5.3): each must be complete with a matching
// CRC, up to IEND. This tells a truncated or damaged file after its rows were decoded.
void CheckChunks(std::span<const std::uint8_t> bytes)
{
    PngChunkWalker chunks(bytes);
    while (const std::optional<PngChunk> chunk = chunks.Next()) {
        if (!chunk->crcMatches)
            throw Error(FaultText(PngFault::BadChecksum));
        if (chunk->type == "IEND")
            return;
    }
    throw Error(FaultText(PngFault::Truncated));
}

} // namespace

int PngImage::Channels() const
{
    switch (colourType) {
    case PngColourType::Grey:
    case PngColourType::Indexed: return 1;
    case PngColourType::GreyAlpha: return 2;
    case PngColourType::Truecolour: return 3;
    case PngColourType::TruecolourAlpha: return 4;
    }
    return 1;
}

std::span<const std::uint8_t> PngImage::Row(int y) const
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(Channels());
    return std::span(samples).subspan(rowBytes * static_cast<std::size_t>(y), rowBytes);
}

PngSize ReadPngSize(std::span<const std::uint8_t> bytes)
{
    if (!HasPngSignature(bytes))
        throw Error(FaultText(PngFault::NotPng));
    // The first chunk must be IHDR, 13 bytes long (PNG standard 11.2.2).
    static constexpr std::uint8_t kIhdrStart[8] = { 0, 0, 0, 13, 'I', 'H', 'D', 'R' };
    if (bytes.size() < 24 || !std::equal(std::begin(kIhdrStart), std::end(kIhdrStart), bytes.begin() + 8))
        throw Error(FaultText(PngFault::BadHeader));
    return { ReadBigEndian32(bytes, 16), ReadBigEndian32(bytes, 20) };
}

PngImage DecodePng(std::span<const std::uint8_t> bytes)
{
    if (!HasPngSignature(bytes))
        throw Error(FaultText(PngFault::NotPng));

    ReadContext context { bytes, 0, {} };
    PngReadStructs structs;
    structs.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, ErrorCallback, WarningCallback);
    if (structs.png)
        structs.info = png_create_info_struct(structs.png);
    if (!structs.info)
        throw Error(FaultText(PngFault::OutOfMemory));
    png_set_read_fn(structs.png, &context, ReadCallback);

    PngImage image;
    std::vector<png_bytep> rows;
    // A tail cut short leaves every row decoded and stored.
    if (!RunLibpng(structs.png, structs.info, image, rows) && !context.tailCut)
        throw Error(FaultText(ClassifyLibpngMessage(context.error)));
    CheckChunks(bytes);
    return image;
}

} // namespace orvane
