// The variable operation plus: one fact of the world, the pictures, the sound or the input combined into a variable.
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/game_basic_info.h"
#include "data/script_arithmetic.h"
#include "events/interpreter.h"
#include "events/interpreter_links.h"
#include "events/store_links.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Bits of the command's settings argument, tested by CommandVariableOperationPlus: bit 0 is handed
// to ClampLiteralValue as its limit flag, bit 4 makes the target indirect, and bit 5 makes
// PositionInfo take its coordinates as half-tile cells instead of whole tiles.
constexpr uint32_t kLimitToLiteral = 1u << 0;
constexpr uint32_t kTargetIndirect = 1u << 4;
constexpr uint32_t kHalfTiles = 1u << 5;

// (value + modulus) mod modulus; a map without width or height (no map) skips the modulo.
int32_t Wrap(int64_t value, int64_t modulus) {
    if (modulus <= 0) return static_cast<int32_t>(value);
    // The double modulo turns a negative remainder into a non-negative one: Wrap(-3, 20) gives -3
    // % 20 = -3, then (-3 + 20) % 20 = 17.
    return static_cast<int32_t>(((value % modulus) + modulus) % modulus);
}

// The sheet kind the graphic's file name sets: 1 "$", 2 "T", 3 "TX", 0 plain.
int SheetKind(const std::string& name) {
    // Each pattern is looked for anywhere in the name, not only at its end, and in either of the
    // two spellings.
    auto has = [&](const char* a, const char* b) {
        return name.find(a) != std::string::npos || name.find(b) != std::string::npos;
    };
    // The tests run in this order, so a name that matches several patterns takes the kind of the
    // first one that matches.
    if (has("$.png", "$.PNG")) return 1;
    if (has("TX.png", "TX.PNG")) return 3;
    if (has("T.png", "T.PNG")) return 2;
    return 0;
}

int32_t MouseButton(const InputState& input, int k) {
    // Pressed wins over held: 2 when the pressed flag is set, otherwise 1 for held and 0 for
    // neither.
    if (input.mousePressed[k]) return 2;
    return input.mouseHeld[k] ? 1 : 0;
}

} // namespace

// The id is read once to classify it (-2 hero, -3 and below party members, anything else an event,
// including -1 for the running event) and once more through ResolveCharacter; with no character or
// no map every code reads -1.
int32_t Interpreter::CharacterInfo(int32_t idRef, int32_t code) {
    Runtime& runtime = CurrentRuntime();
    link::MapState* map = runtime.links.mapState;
    const int32_t id = ReadIntVariable(idRef);
    link::Character* character = ResolveCharacter(idRef);
    if (!character || !map) return -1;
    const bool hero = id == -2;
    const bool member = id <= -3;
    const bool event = !hero && !member;
    // Widened to 64 bits so that the doubled sizes and the size times the tile size below cannot
    // overflow.
    const int64_t width = map->Width(), height = map->Height();
    const int32_t tile = runtime.DrawTileSize;
    switch (code) {
    case 0:
        // Stored positions are in half tiles, so halving gives the tile: PositionX 7 on a 20-wide
        // map gives 3 + 20 = 23, wrapped to 3.
        return Wrap(character->PositionX() / 2 + width, width);
    case 1:
        return Wrap(character->PositionY() / 2 + height, height);
    case 2:
        // The raw half-tile coordinate, wrapped by twice the map size: PositionX -1 on a 20-wide
        // map gives -1 + 40 = 39.
        return Wrap(int64_t{character->PositionX()} + 2 * width, 2 * width);
    case 3:
        return Wrap(int64_t{character->PositionY()} + 2 * height, 2 * height);
    case 4:
        return character->Height();
    case 5:
        return character->Direction();
    case 6:
        return character->ScreenX(map->LoopsHorizontally());
    case 7:
        return character->ScreenY(map->LoopsVertically());
    case 8:
        // A page without the extra byte reads -1.
        return character->HasPageExtraByte() ? character->PageExtraByte() : -1;
    case 9:
        return character->TileTag();
    case 10:
        return character->Id();
    case 11: {
        // In game pixels; with no map the modulo is skipped.
        const int32_t sx = Wrap(character->ScreenX(true), width * tile);
        const int32_t sy = Wrap(character->ScreenY(true), height * tile);
        const GameBasicInfo& info = runtime.gameBasicInfo;
        const int32_t screenWidth = info.number(ScreenWidth), screenHeight = info.number(ScreenHeight);
        // Visible with a margin of one tile to the left, right and top and two tiles at the
        // bottom: with tile 32 on a 640x480 screen, sx must lie in (-32, 672) and sy in (-32,
        // 544).
        return -tile < sx && sx < screenWidth + tile && -tile < sy && sy < screenHeight + 2 * tile ? 1 : 0;
    }
    case 12:
        // A negative page (no active page) reads 0, and the first page reads 1; the hero and party
        // members always read 0.
        return event ? character->ActivePage() + 1 : 0;
    case 13:
        return event && character->ActivePage() >= 0 ? character->ActiveTriggerKind() : 0;
    case 14:
    case 15:
        // Both codes need a non-negative byte at index 2; code 14 then reads the byte at index 1
        // and code 15 the byte at index 2.
        if (!event || character->ActivePage() < 0 || character->PageExtraByteAt(2) < 0) return 0;
        return character->PageExtraByteAt(code - 13);
    case 16:
    case 17: {
        // Only events can have no active page; the hero and party members go on.
        if (event && character->ActivePage() < 0) return 0;
        // Left to us: party members count as the hero does.
        const bool moving = hero || member ? character->IsMoving() : character->IsBetweenTiles();
        if (code == 17) return moving ? 1 : 0;
        const int32_t pattern = character->AnimationPattern();
        // The sheet kind picks the number: "$" sheets always read 0, "T" sheets read the pattern
        // plus 1 while moving and 0 at rest, "TX" sheets add the AnimationPatterns option while
        // moving, and plain sheets read the raw pattern.
        switch (SheetKind(character->GraphicName())) {
        case 1:
            return 0;
        case 2:
            return moving ? pattern + 1 : 0;
        case 3:
            return moving ? pattern + runtime.gameBasicInfo.option(AnimationPatterns) : pattern;
        default:
            return pattern;
        }
    }
    default:
        return 0;
    }
}

// x and y arrive as values already read from variables; with no map every code reads 0, even code
// 1, which reads -1 for "nobody" when there is a map.
int32_t Interpreter::PositionInfo(int32_t x, int32_t y, bool halfTiles, int32_t code) {
    Runtime& runtime = CurrentRuntime();
    link::MapState* map = runtime.links.mapState;
    if (!map) return 0;
    // Tile coordinates examine the cell (2x, 2y).
    const int32_t cx = halfTiles ? x : WrapMul(x, 2), cy = halfTiles ? y : WrapMul(y, 2);
    const int8_t tall = runtime.gameBasicInfo.option(TallCollision);
    auto blocked = [&] {
        // In half-tile mode only the given cell is checked. In tile mode a TallCollision value
        // other than 0 or 1 makes every tile blocked, and 1 also checks the cell above: tile (3,
        // 4) checks cells (6, 8) and (6, 7).
        if (halfTiles) return !map->IsCellPassable(x, y);
        if (tall != 0 && tall != 1) return true;
        return !map->IsTilePassable(cx, cy) || (tall == 1 && !map->IsTilePassable(cx, WrapSub(cy, 1)));
    };
    switch (code) {
    case 0:
        // The tag of the doubled cell is used, unless coordinates are in half tiles and the
        // behaviour version is 202 or below; then the raw cell's topmost non-zero layer tag is
        // used, searching layers 2, 1, 0.
        if (!halfTiles || runtime.gameBasicInfo.number(BehaviourVersion) > 202) return map->TileTagAt(cx, cy);
        for (int32_t layer = 2; layer >= 0; --layer)
            if (const int32_t tag = map->LayerTileTagAt(x, y, layer)) return tag;
        return 0;
    case 1:
        // The first event in list order at the position wins, not the lowest id; null events and
        // erased or fading ones are skipped.
        for (int32_t i = 0; i < map->EventCount(); ++i) {
            link::Character* event = map->EventAt(i);
            if (!event || event->IsErasedOrFading()) continue;
            const int32_t ex = halfTiles ? event->PositionX() : event->PositionX() / 2;
            const int32_t ey = halfTiles ? event->PositionY() : event->PositionY() / 2;
            if (ex == x && ey == y) return event->Id();
        }
        return -1;
    case 2:
        return blocked() ? 1 : 0;
    case 3: {
        link::Character* hero = map->GetHero();
        // Code 3 adds the hero's check for events at the cell on top of the passability test of
        // code 2.
        return blocked() || (hero && !hero->IsFreeOfEventsAt(cx, cy)) ? 1 : 0;
    }
    case 4:
        // The topmost non-zero tile id, searching layers 2, 1, 0.
        for (int32_t layer = 2; layer >= 0; --layer)
            if (const int32_t tile = map->TileAt(cx, cy, layer)) return tile;
        return 0;
    case 5:
    case 6:
    case 7:
        // Codes 5, 6 and 7 read layers 0, 1 and 2 directly, zero included.
        return map->TileAt(cx, cy, code - 5);
    case 8:
    case 9:
    case 10:
        if (halfTiles) return map->LayerTileTagAt(x, y, code - 8);
        // In tile mode the two cells of the tile's lower row are read and the larger tag is
        // returned: tile (3, 4) reads cells (6, 9) and (7, 9).
        return std::max(map->LayerTileTagAt(cx, WrapAdd(cy, 1), code - 8),
                        map->LayerTileTagAt(WrapAdd(cx, 1), WrapAdd(cy, 1), code - 8));
    default:
        return 0;
    }
}

int32_t Interpreter::OtherInfo(int32_t code) {
    Runtime& runtime = CurrentRuntime();
    link::MapState* map = runtime.links.mapState;
    link::SoundManager* sound = runtime.links.soundManager;
    const InputState& input = runtime.inputState;
    const GameSystem& game = runtime.gameSystem;
    switch (code) {
    case 0:
        // A pending transfer's map is reported before the current one; with neither, -1.
        return game.transferRequested ? game.transferMap : (map ? map->CurrentMapNumber() : -1);
    case 1:
    case 2: {
        // Codes 1 and 2 read channels 0 and 1; a number outside that channel's sound list reads
        // -1.
        const int32_t number = sound ? sound->CurrentNumber(code - 1) : -1;
        return number >= 0 && number < game.soundListSizes[static_cast<size_t>(code - 1)] ? number : -1;
    }
    case 3:
        // Code 3 reads a position only while channel 0 has a current number; code 4 does not check
        // channel 1.
        return sound && sound->CurrentNumber(0) >= 0 ? sound->PositionMs(0) : 0;
    case 4:
        return sound ? sound->PositionMs(1) : 0;
    case 5:
    case 6:
        return sound ? sound->LengthMs(code - 5) : 0;
    case 7:
    case 8:
    case 9:
        return MouseButton(input, code - 7);
    case 10:
        return input.wheel;
    case 11:
        return input.mouseDeltaX;
    case 12:
        return input.mouseDeltaY;
    case 13:
        return EventUnderMouse();
    case 14:
        return eventId;
    case 15:
        return map ? map->Width() : 0;
    case 16:
        return map ? map->Height() : 0;
    case 17:
        return commonId;
    case 18:
    case 19: {
        // Starting at the main interpreter, the walk goes down through running children to the
        // deepest one that runs.
        const Interpreter* deepest = runtime.links.mainInterpreter ? runtime.links.mainInterpreter->Get() : nullptr;
        if (!deepest || !deepest->IsRunning()) return -1;
        while (deepest->child && deepest->child->IsRunning())
            deepest = deepest->child.get();
        // A common event is reported as its number plus 500000, so common event 12 gives 500012; a
        // map event gives its own id.
        if (code == 18) return deepest->commonId == -1 ? deepest->eventId : WrapAdd(deepest->commonId, 500000);
        return deepest->eventId == -1 && deepest->commonId == -1 ? -1 : deepest->line;
    }
    case 20:
        return input.mouseX;
    case 21:
        return input.mouseY;
    default:
        return 0;
    }
}

// Scroll and draw coordinates are divided by 4 before being compared with the mouse position. The
// mouse point is wrapped by the map's pixel size, and among the events hit, the lowest id wins.
int32_t Interpreter::EventUnderMouse() {
    Runtime& runtime = CurrentRuntime();
    link::MapState* map = runtime.links.mapState;
    if (!map) return -1;
    const int64_t tile = runtime.DrawTileSize;
    const int64_t width = map->Width() * tile, height = map->Height() * tile;
    const InputState& input = runtime.inputState;
    int32_t best = -1;
    for (int32_t i = 0; i < map->EventCount(); ++i) {
        link::Character* event = map->EventAt(i);
        if (!event) continue;
        const int64_t dx = Wrap(int64_t{map->ScrollX() / 4} + input.mouseX + width, width) - event->DrawX() / 4;
        const int64_t dy = Wrap(int64_t{map->ScrollY() / 4} + input.mouseY + height, height) - event->DrawY() / 4;
        // The hit box is one tile wide; a tall-collision event is hit over its full height, any
        // other only in its lower half. With tile 32, dy must lie in [16, 32).
        const int64_t top = event->HasTallCollision() ? 0 : tile / 2;
        if (dx >= 0 && dx < tile && dy >= top && dy < tile && (best == -1 || event->Id() < best)) best = event->Id();
    }
    return best;
}

bool Interpreter::CommandVariableOperationPlus() {
    const EventCommand& command = *currentCommand;
    Runtime& runtime = CurrentRuntime();
    // The settings argument packs the flags (bits 0, 4, 5), the operation (bits 8–11), the source
    // (bits 12–15) and the position code (bits 16–19).
    const uint32_t settings = static_cast<uint32_t>(CommandArg(command, 2));
    int32_t target = CommandArg(command, 1);
    int32_t current = ReadIntVariable(target);
    if (settings & kTargetIndirect) {
        // The variable's value names the real target; values below 1000000 are offset by 2000000,
        // so a variable holding 5 targets 2000005. The current value is then re-read from that
        // target.
        target = current >= 1000000 ? current : WrapAdd(2000000, current);
        current = ReadIntVariable(target);
    }
    int32_t v = 0;
    // An unknown source returns at once: nothing is written and no refresh is requested.
    switch ((settings >> 12) & 15) {
    case 1:
        v = CharacterInfo(CommandArg(command, 3), CommandArg(command, 4));
        break;
    case 2:
        v = PositionInfo(ReadIntVariable(CommandArg(command, 3)), ReadIntVariable(CommandArg(command, 4)),
                         (settings & kHalfTiles) != 0, static_cast<int32_t>((settings >> 16) & 15));
        break;
    case 3:
        v = runtime.pictureManager.GetPictureInfo(ReadIntVariable(CommandArg(command, 3)), CommandArg(command, 4));
        break;
    case 4:
        v = OtherInfo(CommandArg(command, 3));
        break;
    default:
        return true;
    }
    // The refresh is requested once a source is read, even if the operation code turns out to be
    // unknown.
    if (link::EventWorld* world = runtime.links.eventWorld) world->RequestEventRefresh();
    const int32_t op = static_cast<int32_t>((settings >> 8) & 15);
    int32_t result = 0;
    switch (op) {
    case 0:
        result = v;
        break;
    case 1:
        // Sums, differences and products are formed in 64 bits and then clamped, so they saturate
        // instead of wrapping.
        result = ClampVariableValue(int64_t{current} + v);
        break;
    case 2:
        result = ClampVariableValue(int64_t{current} - v);
        break;
    case 3:
        result = ClampVariableValue(int64_t{current} * v);
        break;
    case 4:
        // A zero divisor is replaced by 1 for both division and remainder.
        result = WrapDiv(current, v == 0 ? 1 : v);
        break;
    case 5:
        result = WrapMod(current, v == 0 ? 1 : v);
        break;
    case 6:
        result = std::max(current, v);
        break;
    case 7:
        result = std::min(current, v);
        break;
    case 8:
        // The absolute value ignores the current value.
        result = WrapAbs(v);
        break;
    default:
        return true;
    }
    // Every operation ends here with the same write through ClampLiteralValue.
    WriteIntVariable(target, ClampLiteralValue((settings & kLimitToLiteral) != 0, result));
    return true;
}

} // namespace tarn
