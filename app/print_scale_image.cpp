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
    // The map's own sources, the lakes beside the program among them, with the palettes copied.
    orvane::ScaledMapSources sources = orvane::ScaledMapSourcesOf(map, settings);
    sources.landPalette = land.get();
    sources.seaPalette = sea.get();
    // The copies live as long as the drawing.
    return [sources, settings, scale, land, sea](const orvane::FrameView& view, std::stop_token stop) {
        // The lines as wide in the view's pixels as they are at the scale.
        const double width = orvane::DefaultBorderWidth(scale) * view.PixelsPerCellX() / scale;
        const orvane::ScaledMapOptions options { .lineWidth = width, .hillshade = true };
        return orvane::DrawMapViewImage(sources, settings, view, options,
                                        [&stop](double) { return !stop.stop_requested(); });
    };
}
