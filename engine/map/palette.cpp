#include "map/palette.h"

#include "colour_tables/colour_table.h"
#include "colour_tables/colour_table_errors.h"
#include "core/error.h"
#include "core/file_io.h"
#include "map/height_palette.h"
#include "map/resources.h"
#include "png/png_shared.h"
#include "text/ascii.h"

#include <algorithm>
#include <cassert>

namespace orvane {
namespace {

constexpr std::uint32_t Pixel(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint32_t fourth)
{
    return fourth << 24 | red << 16 | green << 8 | blue;
}

// Colour times alpha over 255, rounded, for images with an alpha channel. Indexed images with a
// tRNS chunk are blended another way, (t c + 255) / 256 (ConvertIndexedRow): both are the
// program's long-standing conversions, which keep 255 and 0 exact, and palettes saved from either
// kind of image depend on them to the last bit, so they stay two.
constexpr std::uint32_t Premultiply(std::uint32_t colour, std::uint32_t alpha) { return (colour * alpha + 127) / 255; }

// An indexed image counts as transparent when its tRNS chunk has no entry below 255 or two or more.
bool IndexedImageIsTransparent(const PngImage& image)
{
    if (!image.hasTransparency)
        return false;
    const auto belowOpaque = std::ranges::count_if(image.transparency, [](std::uint8_t t) { return t < 255; });
    return belowOpaque != 1;
}

void ConvertIndexedRow(const PngImage& image, std::span<const std::uint8_t> in, std::span<std::uint32_t> out,
                       bool transparent)
{
    for (std::size_t x = 0; x < out.size(); ++x) {
        const std::size_t index = in[x];
        // An index past the palette's end has no colour; libpng lets it through, so read it as black.
        const std::array<std::uint8_t, 3> rgb =
            index < image.palette.size() ? image.palette[index] : std::array<std::uint8_t, 3> { 0, 0, 0 };
        if (!transparent) {
            out[x] = Pixel(rgb[0], rgb[1], rgb[2], 0);
            continue;
        }
        const std::uint32_t t = index < image.transparency.size() ? image.transparency[index] : 255;
        // Not Premultiply's rounding: see there.
        const auto blend = [t](std::uint32_t c) { return (t * c + 255) / 256; };
        out[x] = Pixel(blend(rgb[0]), blend(rgb[1]), blend(rgb[2]), 0);
    }
}

void ConvertRow(const PngImage& image, std::span<const std::uint8_t> in, std::span<std::uint32_t> out)
{
    switch (image.colourType) {
    case PngColourType::TruecolourAlpha:
        for (std::size_t x = 0; x < out.size(); ++x) {
            const std::uint32_t a = in[4 * x + 3];
            out[x] = Pixel(Premultiply(in[4 * x], a), Premultiply(in[4 * x + 1], a), Premultiply(in[4 * x + 2], a), a);
        }
        break;
    case PngColourType::GreyAlpha:
        for (std::size_t x = 0; x < out.size(); ++x) {
            const std::uint32_t a = in[2 * x + 1];
            const std::uint32_t g = Premultiply(in[2 * x], a);
            out[x] = Pixel(g, g, g, a);
        }
        break;
    case PngColourType::Truecolour:
        for (std::size_t x = 0; x < out.size(); ++x)
            out[x] = Pixel(in[3 * x], in[3 * x + 1], in[3 * x + 2], 0);
        break;
    case PngColourType::Grey:
        for (std::size_t x = 0; x < out.size(); ++x)
            out[x] = Pixel(in[x], in[x], in[x], 0);
        break;
    case PngColourType::Indexed: ConvertIndexedRow(image, in, out, IndexedImageIsTransparent(image)); break;
    }
}

Bitmap IndicesOf(const PngImage& image)
{
    Bitmap bitmap = Bitmap::ForOverwrite(image.width, image.height, PixelFormat::k8Bit);
    for (int y = 0; y < image.height; ++y)
        std::ranges::copy(image.Row(y), bitmap.Row8(y).begin());
    return bitmap;
}

// Images up to this many pixels are decoded before their size is judged (a megapixel, 4 MB).
constexpr std::uint64_t kMaxDecodedPalettePixels = 1 << 20;

// A palette image from a PNG file. It is decoded first, so that a damaged file says what is
// wrong with it, and the size is checked after. Only a header claiming more pixels than any
// palette could sensibly have is refused before decoding, which keeps a vast claimed image from
// costing anything.
Bitmap PaletteFromPng(std::span<const std::uint8_t> bytes)
{
    const PngSize claimed = ReadPngSize(bytes);
    if (std::uint64_t { claimed.width } * claimed.height > kMaxDecodedPalettePixels)
        throw Error(kPaletteSizeMessage);
    Bitmap image = ConvertPaletteImage(DecodePng(bytes));
    if (image.Width() != kPaletteWidth || image.Height() != kPaletteHeight)
        throw Error(kPaletteSizeMessage);
    return image;
}

// A palette image of the 256 colours a colour table gives, opaque as the built-in ones, each of
// its rows alike. The table's errors and warnings name the file.
Bitmap PaletteFromColourTable(std::span<const std::uint8_t> bytes, PaletteKind kind, std::string_view name,
                              Reporter* warnings)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ColourTablePalette palette;
    try {
        palette = ReadColourTable(text, kind, name);
    } catch (const Error& error) {
        throw Error(InTableFile(name, error.what()));
    }
    Bitmap image(kPaletteWidth, kPaletteHeight, PixelFormat::k32Bit);
    for (int y = 0; y < kPaletteHeight; ++y)
        std::ranges::transform(palette.entries, image.Row32(y).begin(),
                               [](std::uint32_t rgb) { return 0xFF000000u | rgb; });
    if (warnings)
        for (const std::string& warning : palette.warnings)
            warnings->ShowMessage(InTableFile(name, warning));
    return image;
}

// Files named *.png are PNG files, whatever they hold, so that one that is damaged gets the PNG
// reader's message, and so are files that start as PNG files do. Files named as colour tables are
// read as tables for the same reason; anything else is when it looks like one.
bool ReadsAsColourTable(std::span<const std::uint8_t> bytes, std::string_view name)
{
    if (HasExtension(name, ".png") || HasPngSignature(bytes))
        return false;
    return HasColourTableName(name) || LooksLikeColourTable(bytes);
}

} // namespace

PaletteEntries EntriesOf(const Bitmap& palette)
{
    PaletteEntries entries {};
    const auto row = palette.Row32(0);
    std::copy_n(row.begin(), std::min(row.size(), entries.size()), entries.begin());
    return entries;
}

Bitmap ConvertPaletteImage(const PngImage& image)
{
    Bitmap bitmap = Bitmap::ForOverwrite(image.width, image.height, PixelFormat::k32Bit);
    for (int y = 0; y < image.height; ++y)
        ConvertRow(image, image.Row(y), bitmap.Row32(y));
    return bitmap;
}

bool LoadPngResource(Bitmap& bitmap, std::string_view name) noexcept
{
    // Any failure, from a missing resource to memory running out, answers false; callers decide
    // whether that matters.
    try {
        const PngImage image = DecodePng(FindResource(name));
        const bool indices =
            image.colourType == PngColourType::Indexed && image.bitDepth == 8 && !image.hasTransparency;
        bitmap = indices ? IndicesOf(image) : ConvertPaletteImage(image);
        return true;
    } catch (...) {
        return false;
    }
}

int ImportPaletteBytes(PaletteList& list, PaletteKind kind, std::span<const std::uint8_t> bytes, std::string_view name,
                       Reporter* warnings)
{
    Bitmap image =
        ReadsAsColourTable(bytes, name) ? PaletteFromColourTable(bytes, kind, name, warnings) : PaletteFromPng(bytes);
    const char* prefix = kind == PaletteKind::kLand ? kLandPalettePrefix : kSeaPalettePrefix;
    list.Append(prefix + std::to_string(list.Count()), std::move(image));
    return list.Count() - 1;
}

int ImportPaletteFile(PaletteList& list, PaletteKind kind, const std::string& path, Reporter* warnings)
{
    // A palette is a few kilobytes; a PNG file past this size cannot be 256 x 12 in any sensible
    // encoding, but it is still read and decoded by the rules, so the limit only caps memory.
    constexpr std::size_t kReadLimit = std::size_t { 64 } << 20;
    return ImportPaletteBytes(list, kind, ReadWholeFile(path, kReadLimit), path, warnings);
}

void PaletteList::Append(std::string name, Bitmap image)
{
    assert(image.Width() >= kPaletteWidth && image.Height() >= 1 && image.Format() == PixelFormat::k32Bit);
    m_items.push_back({ std::move(name), std::move(image), nullptr });
}

void PaletteList::SetHeights(int index, const HeightPalette& heights)
{
    (void)Item(index); // raises the list-index error
    m_items[static_cast<std::size_t>(index)].heights = std::make_shared<const HeightPalette>(heights);
}

void PaletteList::Select(int index)
{
    if (index < -1 || index >= Count())
        throw ListIndexError(index);
    m_selected = index;
}

const PaletteItem& PaletteList::Item(int index) const
{
    if (index < 0 || index >= Count())
        throw ListIndexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

void PaletteList::FreeImages()
{
    for (PaletteItem& item : m_items) {
        item.image = Bitmap();
        item.heights.reset();
    }
}

} // namespace orvane
