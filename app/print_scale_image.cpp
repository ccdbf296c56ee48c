#include "print_scale_image.h"

#include "grid/map_geometry.h"
#include "map/land_polygons.h"
#include "map/orvane_map.h"
#include "map/resources.h"
#include "map/scaled_map.h"
#include "page/page.h"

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
            settings.borders ? orvane::FindResource(orvane::kBorderListResource) : std::span<const std::uint8_t> {},
            fine,
        };
        const orvane::ScaledMapOptions options { .lineWidth = orvane::DefaultBorderWidth(scale), .hillshade = true };
        return orvane::DrawScaledMapImage(sources, settings, scale, options,
                                          [&stop](double) { return !stop.stop_requested(); });
    };
}
