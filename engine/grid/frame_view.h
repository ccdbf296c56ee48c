// A view of the map's frame: a rectangle of it in full-size cell coordinates (cell (x, y) spans
// x..x+1, y..y+1) drawn at `width` x `height` pixels, so that pixel (px, py) covers the cells
// left + px / PixelsPerCellX() .. left + (px + 1) / PixelsPerCellX(), and likewise down. Every
// drawing of the map beyond its designed sizes goes through one: the maps at print size are the
// whole frame at 960 K x 970 K pixels, a page's map the whole frame at the page's own pixels.
#pragma once

#include "grid/map_geometry.h"
#include "grid/projection.h"

#include <cmath>

namespace orvane {

struct FrameView {
    double left { 0 };
    double top { 0 };
    double right { kGridWidth };
    double bottom { kGridHeight };
    int width { kGridWidth };
    int height { kGridHeight };

    // The whole frame at `width` x `height` pixels.
    [[nodiscard]] static FrameView WholeFrame(int width, int height)
    {
        return { 0, 0, kGridWidth, kGridHeight, width, height };
    }
    // The whole frame at `scale` pixels a cell: 960 scale x 970 scale pixels.
    [[nodiscard]] static FrameView AtScale(int scale) { return WholeFrame(kGridWidth * scale, kGridHeight * scale); }

    [[nodiscard]] double PixelsPerCellX() const { return width / (right - left); }
    [[nodiscard]] double PixelsPerCellY() const { return height / (bottom - top); }
    // The cell coordinate of a pixel coordinate (pixel i spans i..i+1), along each axis.
    [[nodiscard]] double CellX(double pixelX) const { return left + pixelX / PixelsPerCellX(); }
    [[nodiscard]] double CellY(double pixelY) const { return top + pixelY / PixelsPerCellY(); }
    // The pixel coordinate of a cell point. On the whole frame at K pixels a cell this is the
    // point times K, to the bit.
    [[nodiscard]] projection::CellPoint PixelOf(projection::CellPoint cell) const
    {
        return { (cell.x - left) * PixelsPerCellX(), (cell.y - top) * PixelsPerCellY() };
    }
    // K when this is the whole frame at a whole number K of pixels a cell; 0 otherwise.
    [[nodiscard]] int WholeScale() const
    {
        if (left != 0 || top != 0 || right != kGridWidth || bottom != kGridHeight || width % kGridWidth != 0)
            return 0;
        const int scale = width / kGridWidth;
        return scale > 0 && height == kGridHeight * scale ? scale : 0;
    }
    [[nodiscard]] bool IsValid() const
    {
        return width > 0 && height > 0 && std::isfinite(left) && std::isfinite(top) && std::isfinite(right)
            && std::isfinite(bottom) && right > left && bottom > top;
    }
};

} // namespace orvane
