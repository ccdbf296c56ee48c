// Shaded relief: the map darkened and lightened by the slope of the terrain and the sea floor
// under a low sun, as gdaldem hillshade and GMT's grdimage -I shade their maps.
#pragma once

#include "image/bitmap.h"
#include "grid/elevation_grid.h"

namespace orvane {

struct ReliefShading {
    bool enabled { false };
    double strength { 0.6 };      // 0 leaves the colours, 1 shades fully
    double sunAzimuth { 315.0 };  // degrees clockwise from north
    double sunAltitude { 45.0 };  // degrees above the horizon
    double exaggeration { 5.0 };  // heights are multiplied by this for the slopes
};

// Shades every pixel of the 960 x 970 work image by the slope of its cell. Slopes are Horn's,
// on the true ground distances of the map's projection at each row's latitude; cells beyond the
// grid's edges repeat the edge. Flat ground keeps its colour; a slope facing the sun gets
// lighter, one facing away darker. The fourth byte is left as it is.
void ShadeRelief(Bitmap& work, const ElevationGrid& heights, const ReliefShading& shading);

} // namespace orvane
