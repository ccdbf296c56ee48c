#include "print_scale_image.h"

#include "grid/map_geometry.h"
#include "map/land_polygons.h"
#include "map/orvane_map.h"
#include "map/resources.h"
#include "map/scaled_map.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

using orvane::Bitmap;

// The palette a gradient takes, copied; none for a single colour.
std::shared_ptr<const Bitmap> PaletteCopy(const orvane::PaletteList& list, bool singleColour, int index)
{
    if (singleColour)
        return nullptr;
    return std::make_shared<const Bitmap>(list.Item(index).image.Clone());
}

} // namespace

MapView::Drawing PrintScaleDrawing(const orvane::OrvaneMap& map, const orvane::MapSettings& settings, int scale)
{
    const std::shared_ptr<const Bitmap> land =
        PaletteCopy(map.LandPalettes, settings.landSingleColour, settings.landPalette);
    const std::shared_ptr<const Bitmap> sea =
        PaletteCopy(map.SeaPalettes, settings.seaSingleColour, settings.seaPalette);
    const orvane::ElevationGrid* heights = &map.MapData;
    const orvane::FineGrid* fine = map.FineData.IsEmpty() ? nullptr : &map.FineData;
    return [=](std::stop_token stop) {
        const orvane::ScaledMapSources sources {
            heights,
            land.get(),
            sea.get(),
            orvane::BuiltInLandPolygons(),
            // The built-in border list, as the map passes take it.
            settings.borders ? orvane::FindResource("Kenkyo") : std::span<const std::uint8_t> {},
            fine,
        };
        QImage image(orvane::kWorkWidth * scale, orvane::kWorkHeight * scale, QImage::Format_RGB32);
        if (image.isNull())
            throw std::bad_alloc();
        // Both keep a pixel as the word red << 16 | green << 8 | blue; Qt wants the top byte 0xFF.
        const auto copyRow = [&image](int y, std::span<const std::uint32_t> pixels) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::ranges::transform(pixels, row, [](std::uint32_t word) { return word | 0xFF000000u; });
        };
        const orvane::ScaledMapOptions options { .lineWidth = orvane::DefaultBorderWidth(scale), .hillshade = true };
        const bool drawn = orvane::DrawScaledMapRows(sources, settings, scale, options, copyRow,
                                                     [&stop](double) { return !stop.stop_requested(); });
        return drawn ? image : QImage();
    };
}
