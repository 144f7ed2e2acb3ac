// The draw order of the map scene: characters sorted into bands by the screen height of their feet, in three
// priority lists, and the merge that interleaves them with the rows of the middle tile pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarn {

class Character;

// Ids the merge hands out.
inline constexpr int32_t kDrawHero = -10;
inline constexpr int32_t kDrawFirstParty = -11; // party member i is -11 - i
inline constexpr int32_t kDrawEnd = -1;
// A tile-row marker for map row r is -1000 - r; every id at or below this one is a marker.
inline constexpr int32_t kDrawLastMarker = -20;

// The screen y (pixels) of the bottom of a character's tile; on a vertically looping map brought into one
// map height (with `wrap`, from above the screen too).
int32_t ComputeSortDepth(const Character& character, bool wrap);

// Where the tile-row markers fall for a view scroll y: a marker at each band whose index mod the bands per
// tile equals `sub`, naming the row shifted by `off` pixels.
struct TileRowPhase {
    int32_t sub;
    int32_t off;
};
TileRowPhase ComputeTileRowPhase(int32_t sy, int32_t tileSize, int32_t bandHeight);

// Lifetimes: ids only (event indexes, hero and party codes); the storage is kept between frames, so a
// steady frame's build allocates nothing.
class DrawOrderBuckets {
public:
    // Band height 10 for a tile-size byte of 40, else 8, and the bands per tile. A byte that gives less
    // than one band per tile (a damaged "Game.dat"; the start-up then keeps the drawing tile size) takes
    // both from the drawing tile size instead.
    void Init(int32_t tileSizeByte, int32_t drawTileSize);
    // Sorts the map events, the party and the hero of the current Runtime into the buckets.
    void BuildRowBuckets();
    // The next id of the merge (kDrawEnd when all is drawn); `sy` is the map view's scroll y.
    int32_t NextDrawItem(int32_t sy);

    // Fields, in the record's order.
    std::array<std::vector<std::vector<int32_t>>, 3> lists;
    int32_t cursorBucket = 0;
    int32_t cursorIndex = 0;
    int32_t bucketCount = 0; // N
    int32_t cursorList = 0;
    std::array<std::vector<int32_t>, 3> counts;
    int32_t bandHeight = 8;
    int32_t bandsPerTile = 4; // p

private:
    void Append(int32_t list, int64_t bucket, int32_t id);
};

} // namespace tarn
