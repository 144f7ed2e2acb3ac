// MapView: the tile layers of the running map as the map scene draws them: tileset and autotile images in
// the graphics cache, per-tile drawing priorities, the drawn-layer grid and the three tile passes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

class MapState;

// Per screen cell of a frame, the highest layer drawn so far (-1 none). It covers whatever range the
// frame's pass 0 asks for (the map-setting mode visits cells above and left of the screen), grows only
// when a larger range is asked for and keeps its storage between frames, so a steady frame allocates
// nothing. A cell outside the range has no entry (At answers null) and is not drawn.
class DrawnLayerGrid {
public:
    // Rows rowBegin .. rowEnd - 1 and columns colBegin .. colEnd - 1, every entry -1.
    void Reset(int32_t rowBegin, int32_t rowEnd, int32_t colBegin, int32_t colEnd);
    int32_t* At(int32_t row, int32_t column);

private:
    std::vector<int32_t> cells_;
    int32_t rowBegin_ = 0, rows_ = 0, colBegin_ = 0, cols_ = 0;
};

// The screen cells a tile pass visits: rows rowBegin .. rowEnd - 1, columns colBegin .. colEnd - 1.
struct TileRange {
    int32_t rowBegin, rowEnd, colBegin, colEnd;
};
// The fixed range of the normal mode for a game screen of w x h at tile size t.
TileRange VisibleTileRange(int32_t w, int32_t h, int32_t t);

// Lifetimes: the view holds image numbers of the graphics cache (valid until the cache is released, after
// which the scene builds a new view) and never a reference to the map: every pass reads the running map
// of the current Runtime afresh.
class MapView {
public:
    static constexpr size_t kAutotileSlots = 15;

    // The construction of the map scene's member: defaults, the priority table sized to the map's
    // passage flags, then BuildTilePriorities.
    void Init();
    // Loads the images (LoadTileGraphics), then the priority of every passage-flag entry: 2 for bit
    // 0x10, else 1 for bit 0x100, else 0.
    void BuildTilePriorities();
    void LoadTileGraphics();
    // Pass 0 draws what lies under every character, pass 1 the one map row `row`, pass 2 the rest.
    void DrawTiles(int32_t pass, int32_t row);
    // The same passes drawn from the whole images of the map-setting list (tile-image mode 1).
    void DrawTilesPreSplit(int32_t pass, int32_t row);
    // The priority of a table index; an index past the table (a damaged map's cells) reads 0.
    int32_t PriorityOf(int64_t index) const;

    // Fields, in the record's order.
    std::string tilesetImageName;
    std::array<std::string, kAutotileSlots> autotileImageNames;
    int32_t tilesetImage = -1;
    std::array<int32_t, kAutotileSlots> autotileImages{};
    std::array<int32_t, kAutotileSlots> autotileFrames{};
    std::vector<int8_t> tilePriorities;
    std::array<uint8_t, kAutotileSlots> autotilePresent{};
    int32_t animationCounter = 0;
    DrawnLayerGrid drawnLayers;
    std::vector<int> mapSettingHandles;
    int32_t viewScrollX = 0; // pixels
    int32_t viewScrollY = 0;

private:
    // Start of a pass shared by both modes: the shake on pass 0, the animation counter, the blend, the grid.
    void BeginPass(int32_t pass, const MapState& map, const TileRange& range);
    // One piece drawn at its unscaled rectangle, scaled and zoomed as the screen and the map ask.
    void DrawPiece(int handle, int64_t x, int64_t y, int64_t w, int64_t h, const MapState& map) const;
};

} // namespace tarn
