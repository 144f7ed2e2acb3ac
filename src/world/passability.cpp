// Passability and collision: tile look-up, edge and quarter passage, counters, tags, and the step test.
#include <cstdint>

#include "data/script_arithmetic.h"
#include "shell/runtime.h"
#include "world/character.h"
#include "world/hero.h"
#include "world/map_state.h"
#include "world/map_wrap.h"

namespace tarn {

namespace {

// Marks a tile that is tested by quarters: its low four bits then close quarters of the tile, as
// QuarterBit picks them, instead of edges.
constexpr int32_t kFlagQuarterMode = 0x20;
constexpr int32_t kFlagLookThrough = 0x10; // drawn above characters; the cell query looks below
// Read only by IsCounterAt, on any of the three layers.
constexpr int32_t kFlagCounter = 0x80;
// A tile with this flag leaves the decision to the layer below it. IsTilePassable goes on down the
// column, and IsCellPassable continues past it.
constexpr int32_t kFlagDefersBelow = 0x200;
// The four edge bits as EdgeBit gives them. A non-quarter tile with all four set blocks every
// step, diagonals included.
constexpr int32_t kClosedAllEdges = 0xF;
// TileAt divides stored values at or above this unit by it and subtracts one, and adds 16 to
// smaller values: 250000 reads as tile 1 and 5 as tile 21.
constexpr int64_t kAutotileUnit = 100000;

// Parity of a half-tile coordinate as the wrapped cell has it (the map spans an even number of
// half-tiles, so a coordinate and its wrapped form share their parity, negative ones included).
int32_t Parity(int64_t v) {
    return static_cast<int32_t>(v & 1);
}

// The quarter bit that closes cell (cx, cy) of a quarter-mode tile: upper-left 0x8, upper-right 0x4,
// lower-left 0x2, lower-right 0x1.
int32_t QuarterBit(int64_t cx, int64_t cy) {
    static constexpr int32_t bits[2][2] = {{0x8, 0x2}, {0x4, 0x1}}; // [column parity][row parity]
    // Cell (5, 2) has column parity 1 and row parity 0, so it reads bits[1][0], which is 0x4.
    return bits[Parity(cx)][Parity(cy)];
}

int32_t EdgeBit(int32_t d) {
    switch (d) {
    case 2:
        return 0x1;
    case 4:
        return 0x2;
    case 6:
        return 0x4;
    case 8:
        return 0x8;
    default:
        return 0; // diagonals and no direction test no edge
    }
}

} // namespace

// Coordinates are half-tiles, two per tile. A looping axis accepts any value. Otherwise x stops
// one short of the edge, because IsTilePassable also reads column x + 1: a 10-tile-wide map takes
// x from 0 to 18.
bool MapState::InBounds(int32_t x, int32_t y) const {
    const int64_t halfWidth = 2 * int64_t{Width()};
    const int64_t halfHeight = 2 * int64_t{Height()};
    const bool acrossOk = loopHorizontal || (x >= 0 && x < halfWidth - 1);
    const bool downOk = loopVertical || (y >= 0 && y < halfHeight);
    return acrossOk && downOk;
}

int32_t MapState::TileAt(int32_t x, int32_t y, int32_t layer) const {
    const int64_t halfWidth = 2 * int64_t{Width()};
    const int64_t halfHeight = 2 * int64_t{Height()};
    // Wrapping comes before the range test, so on a looping map a coordinate off either side reads
    // its wrapped cell. Whatever is still outside reads -1, which blocks the passage tests and
    // carries no flags or tag.
    const int64_t cx = WrapTwice(x, halfWidth);
    const int64_t cy = WrapTwice(y, halfHeight);
    if (layer < 0 || layer > 2 || cx < 0 || cy < 0 || cx >= halfWidth || cy >= halfHeight) return -1;
    // The layers are checked too: a record whose header and layers disagree reads no tile.
    const auto& columns = mapData.layers[static_cast<size_t>(layer)];
    // Each tile spans two half-tiles each way, so half-tiles 6 and 7 both read column 3.
    const size_t column = static_cast<size_t>(cx / 2);
    const size_t row = static_cast<size_t>(cy / 2);
    if (column >= columns.size() || row >= columns[column].size()) return -1;
    const int64_t v = columns[column][row];
    return static_cast<int32_t>(v < kAutotileUnit ? v + 16 : v / kAutotileUnit - 1);
}

// Steps down past tiles of value 0 and leaves layer at the layer it stopped on, so a caller's
// top-down loop resumes below the tile found. On layer 0, a 0 is returned as it is.
int32_t MapState::TileLookingThroughEmpty(int32_t x, int32_t y, int32_t& layer) const {
    int32_t t = TileAt(x, y, layer);
    while (t == 0 && layer > 0)
        t = TileAt(x, y, --layer);
    return t;
}

// Indexes outside the table, including -1 from TileAt, read 0: no edge closed, no quarter mode, no
// deferring.
int32_t MapState::FlagsOf(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < passageFlags.size() ? passageFlags[static_cast<size_t>(index)]
                                                                          : 0;
}

// Likewise, an index outside the table has tag 0, which TileTagAt treats as no tag.
int32_t MapState::TagOf(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < tileTags.size() ? tileTags[static_cast<size_t>(index)] : 0;
}

// Tests the step's footprint: the feet row y + 1 in the two columns x and x + 1. Each column is
// walked from layer 2 down. The first tile without kFlagDefersBelow decides that column, and both
// columns must pass.
bool MapState::IsTilePassable(int32_t x, int32_t y, int32_t d, int32_t stepSize) const {
    const int64_t feetRow = int64_t{y} + 1;
    // The feet row is computed in 64 bits, so y = INT32_MAX is refused rather than overflowing.
    if (feetRow > INT32_MAX || !InBounds(x, static_cast<int32_t>(feetRow))) return false;
    const int32_t fy = static_cast<int32_t>(feetRow);
    const int32_t bit = EdgeBit(d);
    const bool xOdd = Parity(x) == 1;
    const bool yOdd = Parity(y) == 1;
    for (int32_t i = 0; i < 2; ++i) {
        const int64_t c64 = int64_t{x} + i;
        if (c64 > INT32_MAX) return false;
        const int32_t c = static_cast<int32_t>(c64);
        for (int32_t layer = 2; layer >= 0; --layer) {
            // layer is passed by reference, so after empty tiles are skipped, the loop's --layer
            // continues below the tile just read.
            const int32_t t = TileLookingThroughEmpty(c, fy, layer);
            // A cell off the map, or missing from the layer data, blocks the step.
            if (t == -1) return false;
            const int32_t f = FlagsOf(t);
            if (f & kFlagQuarterMode) {
                // A whole step (stepSize 2) is blocked by a quarter-mode tile with any quarter
                // closed. A half step is blocked only by the quarter under this cell.
                if (stepSize == 2 && (f & kClosedAllEdges)) return false;
                if (f & QuarterBit(c, fy)) return false;
            } else {
                // Straddling two tiles, the step crosses the inner edge between them.
                if (d == 6 && i == 0 && (f & 0x4) && xOdd) return false;
                if (d == 4 && i == 1 && (f & 0x2) && xOdd) return false;
                // A half step crosses an edge only from the half of the tile that touches it.
                if (stepSize == 1 && (f & bit)) {
                    // Sideways, only the left column is tested, and only from an even x, where
                    // both columns lie in one tile.
                    if ((d == 6 || d == 4) && i == 0 && !xOdd) return false;
                    // Example: y = 4 gives feet row 5, the lower half of tile row 2, so a closed
                    // down edge blocks. y = 5 gives row 6, an upper half, so the edge is not
                    // reached.
                    if (d == 2 && !yOdd) return false;
                    if (d == 8 && yOdd) return false;
                }
                // A whole step crosses the edge from either half.
                if (stepSize == 2 && (f & bit)) return false;
                // All four edges closed blocks diagonals too, for which bit is 0.
                if ((f & kClosedAllEdges) == kClosedAllEdges) return false;
            }
            if (!(f & kFlagDefersBelow)) break; // this column is decided: passable
        }
    }
    // Reached when both columns are decided passable, or when a column defers on every layer down
    // to 0.
    return true;
}

// Tests one half-tile cell with no direction. The first layer from the top that neither defers nor
// looks through decides, and a quarter-mode tile decides by its quarter bit. Its bounds allow x up
// to the last column, unlike InBounds.
bool MapState::IsCellPassable(int32_t x, int32_t y) const {
    const int64_t halfWidth = 2 * int64_t{Width()};
    const int64_t halfHeight = 2 * int64_t{Height()};
    if (!loopHorizontal && (x < 0 || x >= halfWidth)) return false;
    if (!loopVertical && (y < 0 || y >= halfHeight)) return false;
    for (int32_t layer = 2; layer >= 0; --layer) {
        const int32_t t = TileLookingThroughEmpty(x, y, layer);
        if (t == -1) return false;
        const int32_t f = FlagsOf(t);
        // A fully closed tile blocks even when it defers or looks through.
        if ((f & kClosedAllEdges) == kClosedAllEdges) return false;
        if (f & kFlagDefersBelow) continue;
        if (f & kFlagQuarterMode) return !(f & QuarterBit(x, y));
        if (f & kFlagLookThrough) continue;
        return true;
    }
    return true;
}

bool MapState::IsCounterAt(int32_t x, int32_t y) const {
    if (mapNumber < 0) return false;
    // With the whole-tile steps option at 1, only the cell's own tile counts. Off-map cells read
    // flags 0 through TileAt's -1.
    if (CurrentRuntime().gameBasicInfo.option(WholeTileSteps) == 1) {
        for (int32_t layer = 2; layer >= 0; --layer)
            if (FlagsOf(TileAt(x, y, layer)) & kFlagCounter) return true;
        return false;
    }
    // The cell and its neighbours left, right and below; all six must lie on the map (no wrap).
    const int64_t around[6][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, 1}, {-1, 1}, {1, 1}};
    const int64_t halfWidth = 2 * int64_t{Width()};
    const int64_t halfHeight = 2 * int64_t{Height()};
    // On a 10-tile-wide map, x must lie in 1 to 18 and y in 0 to halfHeight - 2. Otherwise the
    // answer is false.
    if (x < 1 || int64_t{x} + 1 >= halfWidth || y < 0 || int64_t{y} + 1 >= halfHeight) return false;
    // Layers form the outer loop. Any flagged tile, on any layer and at any offset, returns true.
    for (int32_t layer = 2; layer >= 0; --layer)
        for (const auto& offset : around)
            if (FlagsOf(TileAt(static_cast<int32_t>(x + offset[0]), static_cast<int32_t>(y + offset[1]), layer)) &
                kFlagCounter)
                return true;
    return false;
}

// Reads the tags of the two tiles under the feet row y + 1, columns x and x + 1, from the top
// layer down. The INT32_MAX guards keep those additions from overflowing.
int32_t MapState::TileTagAt(int32_t x, int32_t y) const {
    if (mapNumber < 0 || x == INT32_MAX || y == INT32_MAX) return 0;
    constexpr int32_t kNoTag = -10000;
    for (int32_t layer = 2; layer >= 0; --layer) {
        int32_t left = TagOf(TileAt(x, y + 1, layer));
        int32_t right = TagOf(TileAt(x + 1, y + 1, layer));
        // Tag 0 means none and becomes kNoTag, so a negative tag beside it can win. Left 0 and
        // right -3 give -10000 and -3, so -3 is returned where 0 would have won.
        if (left == 0) left = kNoTag;
        if (right == 0) right = kNoTag;
        const int32_t larger = left > right ? left : right;
        // The first layer with any tag decides. A stored tag equal to kNoTag reads as none.
        if (larger != kNoTag) return larger;
    }
    return 0;
}

// True only when both feet-row tiles carry the half-hide flag on the same layer. Flags on
// different layers do not combine.
bool MapState::IsOnHalfHideTile(int32_t x, int32_t y) const {
    constexpr int32_t kFlagHalfHide = 0x40;
    if (mapNumber < 0 || x == INT32_MAX || y == INT32_MAX) return false;
    for (int32_t layer = 2; layer >= 0; --layer)
        if ((FlagsOf(TileAt(x, y + 1, layer)) & kFlagHalfHide) && (FlagsOf(TileAt(x + 1, y + 1, layer)) & kFlagHalfHide))
            return true;
    return false;
}

bool Character::CanMove(int32_t fromX, int32_t fromY, int32_t d) const {
    // The move must first pass for the character's own row. The second test is skipped at
    // INT32_MIN so that fromY - 1 cannot overflow.
    if (!CanMoveOnce(fromX, fromY, d)) return false;
    // A tall character in half steps also fits its upper half one row higher.
    if (tall && stepSize == 1 && fromY != INT32_MIN) return CanMoveOnce(fromX, fromY - 1, d);
    return true;
}

// Computes the destination and refuses it if out of bounds. It then tests the tiles on leaving and
// entering, the events near the destination, and, for characters other than the hero, the hero.
bool Character::CanMoveOnce(int32_t fromX, int32_t fromY, int32_t d) const {
    Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t halfWidth = 2 * int64_t{map.Width()};
    const int64_t halfHeight = 2 * int64_t{map.Height()};
    const int32_t s = stepSize;
    int64_t dx = 0;
    // Directions follow a numeric keypad: 3, 6 and 9 move right, and 1, 4 and 7 move left; 1 to 3
    // move down, and 7 to 9 move up. d = 9 gives dx = +s and dy = -s, while d = 0 gives no
    // movement.
    if (d > 0 && d % 3 == 0)
        dx = s;
    else if ((int64_t{d} + 2) % 3 == 0)
        dx = -int64_t{s};
    int64_t dy = 0;
    if (d > 0 && d / 4 == 0)
        dy = s;
    else if (d / 7 == 1)
        dy = -int64_t{s};
    int64_t nx = fromX + dx;
    int64_t ny = fromY + dy;
    // A tall, half-stepping character must also have row ny + 1 inside the map.
    const int64_t h = tall && s == 1 ? 1 : 0;
    if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny + h > INT32_MAX) return false;
    if (!map.InBounds(static_cast<int32_t>(nx), static_cast<int32_t>(ny + h))) return false;
    // On a looping axis, the destination is brought back onto the map; a non-looping axis was
    // already bounded by InBounds.
    if (map.loopHorizontal) nx = WrapOnce(nx, halfWidth);
    if (map.loopVertical) ny = WrapOnce(ny, halfHeight);
    // Pass-through characters skip the tile and character tests, but not the bounds.
    if (passThrough) return true;
    // The edge is tested twice: leaving the start tile in direction d, and entering the
    // destination with WrapSub(10, d).
    if (!map.IsTilePassable(fromX, fromY, d, s)) return false;
    if (!map.IsTilePassable(static_cast<int32_t>(nx), static_cast<int32_t>(ny), WrapSub(10, d), s)) return false;

    const bool heroOrParty = isHero || isPartyMember;
    const int64_t targetRow = TruncMod(ny, halfHeight);
    const int64_t rowBelow = TruncMod(ny + 1, halfHeight);
    // halfWidth is added before TruncMod so that nx = 0 gives column halfWidth - 1 rather than -1.
    const int64_t columnLeft = TruncMod(nx + halfWidth - 1, halfWidth);
    const int64_t columnRight = TruncMod(nx + 1, halfWidth);
    for (const MapEvent& event : map.events) {
        // The row first: most events stand on other rows, and nothing else of them is read (the tall
        // flag only for the two rows where it counts).
        const int64_t ey = WrapOnce(event.y, halfHeight);
        if (ey != targetRow && ((ey != ny && ey != rowBelow) || !event.tall)) continue;
        if (event.id == id) continue;
        const int64_t ex = WrapOnce(event.x, halfWidth);
        // Events within one column either side of nx overlap, since each footprint is two columns
        // wide.
        if (ex != columnLeft && ex != nx && ex != columnRight) continue;
        if (event.passThrough) continue;
        // A hero or party member passes events without a graphic. Any other character is stopped
        // by every overlapping solid event.
        if (!heroOrParty || event.HasGraphic()) return false;
    }

    if (!isHero) {
        const Hero& hero = runtime.hero;
        const int64_t hx = WrapOnce(hero.x, halfWidth);
        const bool rowOverlap = WrapOnce(hero.y, halfHeight) == ny ||
                                (hero.tall && TruncMod(int64_t{hero.y} + halfHeight - 1, halfHeight) == ny);
        const bool columnOverlap = columnRight == hx || TruncMod(nx, halfWidth) == hx || columnLeft == hx;
        // The mover's own HasGraphic is tested, so a character without a graphic does not collide
        // with the hero here.
        if (rowOverlap && columnOverlap && !hero.passThrough && HasGraphic()) return false;
    }
    return true;
}

// An event overlaps the cell when it stands on the cell's row, or on the row above while tall, and
// in the cell's column or the one to its left.
bool Character::IsFreeOfEventsAt(int32_t cellX, int32_t cellY) const {
    const MapState& map = CurrentRuntime().mapState;
    const int64_t halfWidth = 2 * int64_t{map.Width()};
    const int64_t halfHeight = 2 * int64_t{map.Height()};
    const int64_t row = TruncMod(cellY, halfHeight);
    const int64_t columnLeft = TruncMod(int64_t{cellX} + halfWidth - 1, halfWidth);
    for (const MapEvent& event : map.events) {
        if (event.id == id) continue;
        const int64_t ey = WrapOnce(event.y, halfHeight);
        const bool rowOverlap = ey == row || (ey == int64_t{cellY} - 1 && event.tall);
        const int64_t ex = WrapOnce(event.x, halfWidth);
        const bool columnOverlap = ex == columnLeft || ex == cellX;
        if (rowOverlap && columnOverlap && !event.passThrough) {
            // A non-hero is blocked by any overlapping solid event; the hero is blocked only by
            // one with a graphic.
            if (!isHero) return false;
            if (event.HasGraphic()) return false;
        }
    }
    return true;
}

} // namespace tarn
