// A row of a palette picker: the item's whole palette image as a strip.
#pragma once

#include "owner_draw_combo_box.h"

#include "map/palette.h"

#include <QColor>

class QPainter;

constexpr int kStripMargin = 2;
constexpr int kStripHeight = 12;

// Draws item `index` of `list` into the row `rect`: a selected row of the open list is filled
// with `highlight` first; then the whole palette image is averaged into the strip 2 pixels in
// from the row's left and top edges, 4 pixels narrower than the row and 12 pixels high. Any
// error leaves the row as far as it was drawn.
void DrawPaletteStrip(const orvane::PaletteList& list, QPainter& canvas, int index, const QRect& rect,
                      OwnerDrawState state, const QColor& highlight) noexcept;
