#include "map/palette.h"

#include "colour_tables/colour_table.h"
#include "colour_tables/colour_table_errors.h"
#include "core/error.h"
#include "core/file_io.h"
#include "map/height_palette.h"
#include "map/resources.h"
#include "png/png_bitmap.h"
#include "png/png_shared.h"
#include "text/ascii.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace orvane {
namespace {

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

bool LoadPngResource(Bitmap& bitmap, std::string_view name) noexcept
{
    // Any failure, from a missing resource to memory running out, answers false; callers decide
    // whether that matters.
    try {
        // Decoded as the program was built (resources/), or here.
        if (const DecodedResource* decoded = FindDecodedResource(name)) {
            const bool indices = !decoded->indices.empty();
            Bitmap image = Bitmap::ForOverwrite(decoded->width, decoded->height,
                                                indices ? PixelFormat::k8Bit : PixelFormat::k32Bit);
            const auto width = static_cast<std::size_t>(decoded->width);
            for (int y = 0; y < decoded->height; ++y) {
                const std::size_t at = static_cast<std::size_t>(y) * width;
                if (indices)
                    std::ranges::copy(decoded->indices.subspan(at, width), image.Row8(y).begin());
                else
                    std::ranges::copy(decoded->pixels.subspan(at, width), image.Row32(y).begin());
            }
            bitmap = std::move(image);
            return true;
        }
        bitmap = BitmapOfPng(DecodePng(FindResource(name)));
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
