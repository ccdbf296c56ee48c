// Palette images, their conversion from PNG, and the two palette lists.
#pragma once

#include "colour_tables/palette_kind.h"
#include "core/reporter.h"
#include "image/bitmap.h"
#include "png/png_bitmap.h"
#include "png/png_reader.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

constexpr int kPaletteWidth = 256;
constexpr int kPaletteHeight = 12;

// Entry i of a palette is pixel (i, 0) of its image, copied whole into the work image.
using PaletteEntries = std::array<std::uint32_t, kPaletteWidth>;
// The top row of a palette image; entries past a narrower image's edge are 0.
[[nodiscard]] PaletteEntries EntriesOf(const Bitmap& palette);

// Loads the embedded PNG image `name` into `bitmap`, as BitmapOfPng makes it (png/png_bitmap.h):
// decoded when the program was built where it can be, else now. Never raises; false leaves
// `bitmap` as it was.
[[nodiscard]] bool LoadPngResource(Bitmap& bitmap, std::string_view name) noexcept;

struct HeightPalette;

struct PaletteItem {
    std::string name;
    Bitmap image;
    // A print palette's own heights (height_palette.h), which the maps at print size and pages read
    // instead of the image's entries; null for the palettes of the window.
    std::shared_ptr<const HeightPalette> heights;
};

// An ordered list of named palette images with a selected index (-1 while nothing is selected).
// Every image in a list is at least 256 pixels wide, so all 256 entries of its top row exist.
class PaletteList {
public:
    void Append(std::string name, Bitmap image);
    // Gives an item heights of its own (a print palette's).
    void SetHeights(int index, const HeightPalette& heights);
    // Selects an item; -1 clears the selection. Any other index outside the list raises the
    // list-index error.
    void Select(int index);
    // Releases every palette image; the items stay.
    void FreeImages();

    [[nodiscard]] int Count() const { return static_cast<int>(m_items.size()); }
    [[nodiscard]] int Selected() const { return m_selected; }
    [[nodiscard]] const PaletteItem& Item(int index) const;
    // The palette image of the selected item; raises the list-index error when there is none.
    [[nodiscard]] const Bitmap& SelectedImage() const { return Item(m_selected).image; }
    // The selected item's own heights; null for a palette of the window, or while nothing is selected.
    [[nodiscard]] const HeightPalette* SelectedHeights() const
    {
        return m_selected < 0 ? nullptr : Item(m_selected).heights.get();
    }

private:
    std::vector<PaletteItem> m_items;
    int m_selected { -1 };
};

inline constexpr const char* kLandPalettePrefix = "LandPalette0";
inline constexpr const char* kSeaPalettePrefix = "SeaPalette0";
inline constexpr const char* kPaletteSizeMessage = "画像ファイルは幅256px、高さ12pxのみです。";

// Adds a palette as the import buttons do, from a PNG file of 256 x 12 pixels or from a colour
// table (a GMT .cpt or a gdaldem colour file, colour_table.h). A PNG file is decoded and converted,
// and only an image of 256 x 12 pixels is taken; a header claiming more than a megapixel is
// refused with the size message before any pixel is decoded, while smaller images are decoded
// first, so a damaged file gets the reader's message whatever its size. A file whose name ends in
// ".png", or that starts with the PNG signature, is always read as PNG; one named as a colour table
// (".cpt", ".txt", ".clr") is read as one, and any other is when it looks like one.
// The new item is named "LandPalette0" or "SeaPalette0" followed by the item count before the
// import, appended, and its index returned; the list's selection is left to whoever makes the
// next map. Raises the file's, the reader's or the table's error, or the size message; the list
// is then unchanged. A table's errors and warnings name its file (`path` or `name`); its warnings
// go to `warnings` when given, and the palette is taken all the same.
int ImportPaletteFile(PaletteList& list, PaletteKind kind, const std::string& path, Reporter* warnings = nullptr);
int ImportPaletteBytes(PaletteList& list, PaletteKind kind, std::span<const std::uint8_t> bytes,
                       std::string_view name = {}, Reporter* warnings = nullptr);

} // namespace orvane
