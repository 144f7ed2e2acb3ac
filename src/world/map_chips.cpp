// MapState as the map-chip commands see it: chip flags and the cells of the three layers.
#include "world/map_state.h"

namespace tarn {

// Chip numbers outside the passage table are ignored; the unsigned flags are stored as int32_t.
void MapState::SetChipFlags(int32_t chip, uint32_t flags) {
    if (chip >= 0 && static_cast<size_t>(chip) < passageFlags.size())
        passageFlags[static_cast<size_t>(chip)] = static_cast<int32_t>(flags);
}

// Layers are indexed column first, [x][y], and each column's length is checked on its own; an
// out-of-range layer or cell reads as 0 here and is ignored by SetCell.
int32_t MapState::Cell(int32_t layer, int32_t x, int32_t y) const {
    if (layer < 0 || layer > 2 || x < 0 || y < 0) return 0;
    const auto& columns = mapData.layers[static_cast<size_t>(layer)];
    if (static_cast<size_t>(x) >= columns.size() || static_cast<size_t>(y) >= columns[static_cast<size_t>(x)].size())
        return 0;
    return columns[static_cast<size_t>(x)][static_cast<size_t>(y)];
}

void MapState::SetCell(int32_t layer, int32_t x, int32_t y, int32_t value) {
    if (layer < 0 || layer > 2 || x < 0 || y < 0) return;
    auto& columns = mapData.layers[static_cast<size_t>(layer)];
    if (static_cast<size_t>(x) >= columns.size() || static_cast<size_t>(y) >= columns[static_cast<size_t>(x)].size())
        return;
    columns[static_cast<size_t>(x)][static_cast<size_t>(y)] = value;
}

} // namespace tarn
