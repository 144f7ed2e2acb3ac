// The map-chip commands' pure parts: the autotile corner code and the chip fill with its recomputed ring.
#pragma once

#include <array>
#include <cstdint>

namespace tarn {

namespace link {
class MapChips;
}

// One quarter's digit from its vertical, horizontal and diagonal neighbours being the same autotile:
// 0 neither, 1 vertical only, 2 horizontal only, 3 both but not the diagonal, 4 all three.
int32_t AutotileCornerDigit(bool vertical, bool horizontal, bool diagonal);
// The four-digit corner code (top-left, top-right, bottom-left, bottom-right) of a cell from the 3 x 3
// block around it, row by row, the cell itself in the middle (true: the same autotile or off the map).
int32_t AutotileCornerCode(const std::array<bool, 9>& same);

// Fills the rectangle of `layer` (0..2) with `chip` and recomputes the corner codes of the autotiles on
// and around its edge. Nothing for a layer, chip or top-left cell outside the map; the rectangle is
// clipped to the map.
void FillMapChips(link::MapChips& map, int32_t layer, int32_t x, int32_t y, int32_t width, int32_t height,
                  int32_t chip);

} // namespace tarn
