// The names on a page's map and on a map at print size: the size of their type there, the rank
// they are cut at, and where the layout may put them (the map inside its frame, clear of anything
// else on it), placed by labels/label_layout.h with the type as Qt sets it.
#pragma once

#include "labels/label_layout.h"
#include "page/map_labels.h"
#include "page/page.h"
#include "page/page_layout.h"

#include <memory>
#include <optional>

namespace orvane {

// The labels' type in millimetres of an A4 page; larger papers get larger type, by the square root
// of the page's own type's growth, so that they name more than a smaller page.
inline constexpr double kLabelEmMm = 2.4;

[[nodiscard]] double PageLabelEm(const PageLayout& layout);
// The lowest rank named: the layout's when its options chose one, else as the map's size suits.
[[nodiscard]] int PageLabelRank(const PageLayout& layout);
// Where the layout may put a page's labels: the map's rectangle, clear of the parts of the page
// over it, with the map's projection placed there.
[[nodiscard]] LabelRequest PageLabelRequest(const PageLayout& layout);
// A page's labels, placed once for all its drawing; null for a page without names.
[[nodiscard]] std::shared_ptr<const LabelLayout> PlacePageLabels(const PageLayout& layout);
// Names the places of a page that has names in its content: its labels placed, and their halos
// found, which the map's pixels take as it is drawn, under where PaintPage writes the names.
void NamePlaces(PageContent& content, const PageLayout& layout);

// The same for a map at print size, `scale` pixels a cell (960 scale x 970 scale pixels), its type
// sized as a page's of that map would be at 300 dpi.
[[nodiscard]] LabelRequest PrintMapLabelRequest(int scale, std::optional<int> rank);
[[nodiscard]] LabelLayout PlacePrintMapLabels(int scale, std::optional<int> rank);

} // namespace orvane
