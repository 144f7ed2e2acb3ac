// Character: defaults, game settings, sheet kind, facings, screen position and the effect setters.
#include "world/character.h"

#include <cstdlib>

#include "data/character_set.h"
#include "data/game_basic_info.h"
#include "data/script_arithmetic.h"
#include "shell/runtime.h"
#include "world/map_state.h"
#include "world/map_wrap.h"

namespace tarn {

namespace {

// The quotient rounded up: quarter pixels toward the screen round this way.
int64_t CeilQuarter(int64_t v) {
    // This is the ceiling in both signs: 5 gives 2 (1.25 up), and -5 gives -1 (-1.25 up), because
    // truncating a negative quotient already rounds up.
    return v >= 0 ? (v + 3) / 4 : -((-v) / 4);
}

// Whether `name` holds `pattern` with its first byte a character of its own (not the second byte of
// a double-byte character). Only the first occurrence counts, as a plain search finds it.
bool ContainsAsCharacter(std::string_view name, const char* pattern) {
    const size_t at = name.find(pattern);
    return at != std::string_view::npos && ClassifyByte(name, static_cast<int>(at)) == 0;
}

} // namespace

// Reads its settings from the current runtime's game info.
Character::Character() : Character(CurrentRuntime().gameBasicInfo) {}

Character::Character(const GameBasicInfo& info) {
    // The eight-direction choice is made only here; ApplyGameSettings does not change it later.
    eightDirGraphics = info.option(SheetDirections) == 8;
    SetGraphic("");
    ApplyGameSettings(info);
}

void Character::ApplyGameSettings() {
    ApplyGameSettings(CurrentRuntime().gameBasicInfo);
}

void Character::ApplyGameSettings(const GameBasicInfo& info) {
    tall = info.option(TallCollision) == 1;
    stepSize = info.option(WholeTileSteps) == 1 ? 2 : 1;
    const int mode = info.option(AnimationPatterns);
    // Any mode other than 3 or 5 leaves patternBase and restPattern as they were.
    if (mode == 3) patternBase = restPattern = 1;
    if (mode == 5) patternBase = restPattern = 2;
}

void Character::SetGraphic(const std::string& name) {
    SetGraphicText(name);
}

void Character::SetGraphicText(SharedText text) {
    graphicName = std::move(text);
    const std::string_view name = graphicName.view();
    graphicKind = 0;
    // The checks run in order and the later ones override: "$" (-1) takes precedence. Only kind 1
    // applies the double-byte check; the others use a plain search. Only the exact spellings
    // ".png" and ".PNG" match.
    if (ContainsAsCharacter(name, "T.png") || ContainsAsCharacter(name, "T.PNG")) graphicKind = 1;
    if (name.find("TX.png") != std::string_view::npos || name.find("TX.PNG") != std::string_view::npos) graphicKind = 2;
    if (name.find("$.png") != std::string_view::npos || name.find("$.PNG") != std::string_view::npos) graphicKind = -1;
}

// With directionFix set, both the facing and stopTimer stay unchanged.
void Character::Turn(int32_t to) {
    if (directionFix) return;
    direction = static_cast<int16_t>(to);
    stopTimer = 0;
}

void Character::FaceDown() {
    Turn(2);
}
void Character::FaceLeft() {
    Turn(4);
}
void Character::FaceRight() {
    Turn(6);
}
void Character::FaceUp() {
    Turn(8);
}
// Without eight-direction sheets, a diagonal becomes a straight facing: for down-left, a character
// facing right (6) turns left (4), and any other turns down (2).
void Character::FaceDownLeft() {
    Turn(eightDirGraphics ? 1 : (direction == 6 ? 4 : 2));
}
void Character::FaceDownRight() {
    Turn(eightDirGraphics ? 3 : (direction == 4 ? 6 : 2));
}
void Character::FaceUpLeft() {
    Turn(eightDirGraphics ? 7 : (direction == 6 ? 4 : 8));
}
void Character::FaceUpRight() {
    Turn(eightDirGraphics ? 9 : (direction == 4 ? 6 : 8));
}

// Any value not listed, such as 0 or 5, leaves the facing unchanged.
void Character::Face(int32_t d) {
    switch (d) {
    case 1:
        return FaceDownLeft();
    case 2:
        return FaceDown();
    case 3:
        return FaceDownRight();
    case 4:
        return FaceLeft();
    case 6:
        return FaceRight();
    case 7:
        return FaceUpLeft();
    case 8:
        return FaceUp();
    case 9:
        return FaceUpRight();
    default:
        return;
    }
}

void Character::FaceHero() {
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t dx = LoopOffset(x, runtime.hero.x, map.loopHorizontal, 2 * int64_t{map.Width()});
    const int64_t dy = LoopOffset(y, runtime.hero.y, map.loopVertical, 2 * int64_t{map.Height()});
    // On the same spot as the hero, the facing stays. A diagonal is chosen when both offsets are
    // non-zero and neither is more than three times the other. Example: dx -2, dy -5 gives 6 >= 5,
    // so Face(3). With dx -1, dy -4, the test fails, so Face(2).
    if (dx == 0 && dy == 0) return;
    const int64_t ax = std::abs(dx), ay = std::abs(dy);
    if (ax >= 1 && ay >= 1 && 3 * ax >= ay && 3 * ay >= ax) {
        if (dx < 1) return Face(dy < 1 ? 3 : 9);
        return Face(dy < 1 ? 1 : 7);
    }
    if (ay >= ax) return Face(dy < 1 ? 2 : 8);
    Face(dx < 1 ? 6 : 4);
}

bool Character::IsBetweenTiles() {
    const int32_t unit = 2 * CurrentRuntime().DrawTileSize;
    // The result is cached in betweenTiles as well as returned; the character is on a tile only
    // when both pixel coordinates equal the WrapMul of twice DrawTileSize with x and y.
    betweenTiles = !(pixelX == WrapMul(unit, x) && pixelY == WrapMul(unit, y));
    return betweenTiles;
}

int32_t Character::TileTag() const {
    return CurrentRuntime().mapState.TileTagAt(x, y);
}

int32_t Character::ScreenX(bool wrap) const {
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t tile = runtime.DrawTileSize;
    const int64_t mapWidth = int64_t{map.Width()} * tile;
    const int64_t screenWidth = runtime.GameScreenWidth;
    // Example of the wrap: sx -10 with mapWidth 320 gives (10+319)/320 = 1 width, so sx becomes
    // 310.
    int64_t sx = CeilQuarter(int64_t{pixelX} - map.ScrollX) + tile / 2;
    // The smallest number of whole map widths that brings the position to 0 or more.
    if (wrap && map.loopHorizontal && sx < 0 && mapWidth > 0) sx += (-sx + mapWidth - 1) / mapWidth * mapWidth;
    const int64_t margin = mapWidth - screenWidth > 0 ? (mapWidth - screenWidth) / 2 : 0;
    // Example: mapWidth 640 and screen 320 give margin 160; an sx of 500 lies past 480, so it
    // becomes -140.
    if (map.loopHorizontal && sx > margin + screenWidth) sx -= mapWidth;
    return static_cast<int32_t>(sx + shakeOffsetX);
}

int32_t Character::ScreenY(bool wrap) const {
    const Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    const int64_t tile = runtime.DrawTileSize;
    const int64_t mapHeight = int64_t{map.Height()} * tile;
    int64_t sy = CeilQuarter(int64_t{pixelY} - map.ScrollY) + tile - height;
    // The jump arc: 0 at both ends, highest halfway.
    const int64_t e = int64_t{jumpRemaining} - jumpHalf;
    // Example: with tile 16 the divisor is 10; jumpHalf 10 and jumpRemaining 10 give e = 0, so sy
    // rises by 3*100/10 = 30. At jumpRemaining 0 or 20 the rise is 0. A tile above 160 gives
    // divisor 0, and then there is no arc.
    const int64_t arcDivisor = tile > 0 ? 160 / tile : 0;
    if (arcDivisor != 0) sy -= (3 * int64_t{jumpHalf} * jumpHalf - 3 * e * e) / arcDivisor;
    if (wrap && map.loopVertical && sy < 0 && mapHeight > 0) sy += (-sy + mapHeight - 1) / mapHeight * mapHeight;
    // Unlike ScreenX, the vertical fold uses no screen margin: sy moves by one map height from
    // above mapHeight, or from 0 and below.
    if (map.loopVertical && sy > mapHeight) sy -= mapHeight;
    if (map.loopVertical && sy <= 0) sy += mapHeight;
    return static_cast<int32_t>(sy + shakeOffsetY);
}

void Character::SetColourEffect(int32_t colour, int32_t frames) {
    tintColour = colour;
    // The total and the remaining count both start at `frames`.
    tintTotal = frames;
    tintRemaining = frames;
}

void Character::SetShakeEffect(int32_t ampX, int32_t ampY, int32_t count, int32_t frames) {
    shakeAmpX = ampX;
    shakeAmpY = ampY;
    shakeCount = count;
    // The period is at least 1 (frames 0 gives period 1), and the phase starts at the WrapMul of 2
    // with that period.
    shakePeriod = frames > 1 ? frames : 1;
    shakePhase = WrapMul(2, shakePeriod);
}

void Character::SetColourCycle(int32_t colour, int32_t mode, int32_t frames) {
    cycleColour = colour;
    // Every call restarts the cycle from phase 0.
    cyclePhase = 0;
    cyclePeriod = frames;
    cycleMode = mode;
}

} // namespace tarn
