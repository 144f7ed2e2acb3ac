// MapEvent: construction, page selection, the per-frame update and erase, and copies that keep its
// interpreter on its own commands.
#include "world/map_event.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "data/game_basic_info.h"
#include "data/script_arithmetic.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Self-variable ids: 1000000 + event * 10 + k, and the map's spare block 9100000 + event * 10 + k.
constexpr int32_t kSelfBase = 1000000;
// Left operands are rebased from kSelfBase, right ones only from this bound, so right ids
// 1000000..1099999 are read unchanged.
constexpr int32_t kSelfRightFrom = 1100000;
constexpr int32_t kSelfEnd = 1200000;
constexpr int32_t kSpareFrom = 9190000;
constexpr int32_t kSpareEnd = 9200000;
constexpr int32_t kSpareBase = 9100000;

int32_t Rebased(int32_t id, int32_t from, int32_t eventId) {
    // The last digit stays as slot k and the event takes the middle: event 7 with id 1000003 gives
    // 1000073, and id 9190005 gives 9100075; ids outside both ranges pass through.
    if (id >= from && id < kSelfEnd) return WrapAdd(kSelfBase, WrapAdd(WrapMul(eventId, 10), id % 10));
    if (id >= kSpareFrom && id < kSpareEnd) return WrapAdd(kSpareBase, WrapAdd(WrapMul(eventId, 10), id % 10));
    return id;
}

bool Compare(int32_t a, int32_t b, int32_t op, int32_t storedRight) {
    // op is the high nibble of the comparison byte; operator 6 compares a & b with the raw stored
    // right operand, not the value read through it, and unknown operators fail.
    switch (op) {
    case 0:
        return a > b;
    case 1:
        return a >= b;
    case 2:
        return a == b;
    case 3:
        return a <= b;
    case 4:
        return a < b;
    case 5:
        return a != b;
    case 6:
        return (a & b) == storedRight;
    default:
        return false;
    }
}

// The erase fade's opacity; it is kept within 0..255 (the fade runs on below 0 after the erase, and
// the opacity is saved).
int16_t FadedOpacity(int32_t start, int32_t remaining, int32_t total) {
    // Example: start 200 with 15 of 30 frames remaining gives 100; a total of 0 divides by 1, and
    // negative remaining frames clamp to 0.
    const int64_t faded = int64_t{start} * remaining / (total == 0 ? 1 : total);
    return static_cast<int16_t>(ClampTo(faded, 0, 255));
}

// Moves a half-tile position by whole map sizes (span half-tiles) onto 0 .. span - 1, its drawing
// position with it: the steps of one map size each, taken at once (a damaged position may lie far out).
void WrapOntoMap(int32_t& position, int32_t& pixel, int64_t span, int64_t tile) {
    if (span <= 0) return;
    // With span 40, position 85 takes -2 maps and becomes 5; position -41 takes (41 + 39) / 40 = 2
    // and becomes 39; each map shifts the pixel by 2 * tile * span quarter pixels.
    int64_t maps = 0;
    if (position >= span) maps = -(position / span);
    if (position < 0) maps = (-int64_t{position} + span - 1) / span;
    position = static_cast<int32_t>(position + maps * span);
    pixel = ClampTo(pixel + maps * 2 * tile * span, INT32_MIN, INT32_MAX);
}

} // namespace

const EventPage& BlankEventPage() {
    // A page made by default holds one blank command; the blank page serves none.
    static const EventPage blank = [] {
        EventPage page;
        page.commands.clear();
        return page;
    }();
    return blank;
}

bool CheckPageConditions(const PageCondition& condition, int32_t eventId) {
    VariableStore& store = CurrentRuntime().variableStore;
    for (size_t i = 0; i < condition.comparisons.size(); ++i) {
        // Bit 0 marks a condition enabled and the high nibble selects the operator, so 0x21 is an
        // enabled equality test; an empty list holds.
        const uint8_t op = condition.comparisons[i];
        // A disabled condition ends the list: the ones before it held.
        if ((op & 1) == 0) return true;
        // Both sides are read from the variable store, the left id rebased over the whole self
        // range, the right only from kSelfRightFrom.
        const int32_t a = store.ReadInt(Rebased(condition.leftOperands[i], kSelfBase, eventId));
        const int32_t right = condition.rightOperands[i];
        const int32_t b = store.ReadInt(Rebased(right, kSelfRightFrom, eventId));
        if (!Compare(a, b, op >> 4, right)) return false;
    }
    return true;
}

MapEvent::MapEvent(int32_t eventMapNumber, MapEventData storedEvent)
    : mapNumber(eventMapNumber), stored(std::move(storedEvent)) {
    id = stored.id;
    erased = false;
    passThrough = true;
    PlaceAt(stored.x, stored.y, 0);
    // An event stored without pages has no page to start from.
    if (!stored.pages.empty()) {
        // FindActivePage's -1 becomes page 0 here, only for this option test.
        const int32_t first = std::max(FindActivePage(), 0);
        if (stored.pages[static_cast<size_t>(first)].movement.options & 0x40) {
            // With the option bit set, y becomes twice the stored row minus one half-tile: stored
            // y 5 gives 9 and pixelY 18 * tile.
            y = WrapSub(WrapMul(2, stored.y), 1);
            pixelY = static_cast<int32_t>(int64_t{2} * CurrentRuntime().DrawTileSize * y);
        }
    }
    // activePage starts at -1, so when no page holds Refresh returns at once and the defaults
    // above stay.
    Refresh();
}

int32_t MapEvent::FindActivePage() const {
    for (int32_t n = static_cast<int32_t>(stored.pages.size()) - 1; n >= 0; --n)
        if (CheckPageConditions(stored.pages[static_cast<size_t>(n)].conditions, id)) return n;
    return -1;
}

void MapEvent::Refresh() {
    // An erased event has no page; the same page returns early, so a page whose conditions stay
    // true is not retaken.
    const int32_t n = erased ? -1 : FindActivePage();
    if (n == activePage) return;
    activePage = n;
    // page and commands are re-pointed before anything below reads them.
    ServeActivePage(nullptr);
    startRequested = false;
    if (n < 0) {
        tileGraphic = -1;
        SetGraphic("");
        moveType = 0;
        passThrough = true;
        trigger = 0;
        ownInterpreter.clear();
        return;
    }
    const Runtime& runtime = CurrentRuntime();
    const EventPage& page = *this->page;
    const MoveRoute& movement = page.movement;
    tileGraphic = page.tileGraphic;
    // After a load the saved looks and speeds stay; the page still gives trigger and commands.
    if (!runtime.ExtraMapUpdate) {
        SetGraphicText(page.graphicFile);
        walkAnimation = (movement.options & 0x02) != 0;
        stepAnimation = (movement.options & 0x01) != 0;
        opacity = page.opacity;
        blendMode = page.blendMode;
        moveType = movement.moveType;
        moveSpeed = movement.moveSpeed;
        frequency = movement.frequency;
        animSpeed = movement.animationSpeed;
    }
    // Direction and pattern are reset only when the page's differs from the one last taken, so a
    // turn made since survives a refresh to a page with the same direction.
    if (pageDirection != page.direction) {
        direction = pageDirection = page.direction;
        savedDirection = 0;
    }
    if (restPattern != page.pattern) pattern = restPattern = page.pattern;
    // While a forced route runs, the page's route is stored as the saved route and the running
    // route is left alone.
    if (forcedRoute) {
        savedRoute = movement;
        savedRouteIndex = 0;
    } else {
        route = movement;
        routeIndex = 0;
        forcedRoute = false;
    }
    eraseRemaining = eraseTotal = -1;
    tall = (movement.options & 0x20) != 0;
    directionFix = (movement.options & 0x04) != 0;
    passThrough = (movement.options & 0x08) != 0;
    topLayer = (movement.options & 0x10) != 0;
    trigger = page.conditions.trigger;
    extraBytes = page.extraBytes;
    stepSize = runtime.gameBasicInfo.option(WholeTileSteps) == 1 ? 2 : 1;
    ownInterpreter.clear();
    // Only a parallel page (trigger 2) gets its own interpreter.
    if (trigger == 2) {
        ownInterpreter.emplace_back();
        ownInterpreter.front().Init(0, false);
    }
    CheckTriggers();
}

void MapEvent::Update() {
    Runtime& runtime = CurrentRuntime();
    if (eraseTotal != -1 && !erased) {
        // With 30 frames and FrameStepFactor 1, remaining reaches 0 on the 30th update; the 31st
        // marks the event erased and refreshes it to no page, remaining goes to -1 and opacity
        // stays 0.
        if (eraseRemaining <= 0) {
            erased = true;
            Refresh();
        }
        eraseRemaining = WrapSub(eraseRemaining, runtime.FrameStepFactor);
        opacity = FadedOpacity(eraseStartOpacity, eraseRemaining, eraseTotal);
    }
    Character::Update();
    MoveByType();
    const MapState& map = runtime.mapState;
    const int64_t tile = runtime.DrawTileSize;
    // Across, the wrap is made as the step toward outside begins; down, when the step arrives.
    if (map.loopHorizontal &&
        ((x < 0 && pixelX >= 2 * tile * x) || (x >= 2 * int64_t{map.Width()} && pixelX <= 2 * tile * x)))
        WrapOntoMap(x, pixelX, 2 * int64_t{map.Width()}, tile);
    if (map.loopVertical &&
        ((y < 0 && pixelY <= 2 * tile * y) || (y >= 2 * int64_t{map.Height()} && pixelY >= 2 * tile * y)))
        WrapOntoMap(y, pixelY, 2 * int64_t{map.Height()}, tile);
    CheckTriggers();
    // The own interpreter pauses during a fade and restarts each time it finishes, so a parallel
    // page repeats.
    if (!ownInterpreter.empty() && eraseTotal == -1) {
        Interpreter& own = ownInterpreter.front();
        if (!own.IsRunning()) own.Start(commands, id, -1);
        own.RunFrame();
    }
}

void MapEvent::BeginErase(int32_t frames) {
    // Zero frames gives opacity 0 at once, and the next Update erases.
    eraseRemaining = eraseTotal = frames;
    eraseStartOpacity = opacity;
    opacity = FadedOpacity(eraseStartOpacity, eraseRemaining, eraseTotal);
}

bool MapEvent::IsWalkable() const {
    // A visible solid event blocks; otherwise the map's passability at its position decides, with
    // step size 2 when whole-tile steps is 1.
    if (HasGraphic() && !passThrough) return false;
    const int32_t s = CurrentRuntime().gameBasicInfo.option(WholeTileSteps) == 1 ? 2 : 1;
    return CurrentRuntime().mapState.IsTilePassable(x, y, 0, s);
}

void MapEvent::FaceHeroForEvent() {
    // Repeated calls keep the first saved direction until RestoreDirection.
    if (facedHero) return;
    savedDirection = direction;
    facedHero = true;
    FaceHero();
}

void MapEvent::RestoreDirection() {
    // A fixed direction or a saved 0 leaves the direction as it is; the saved state is cleared
    // either way.
    if (facedHero && !directionFix && savedDirection != 0) direction = static_cast<int16_t>(savedDirection);
    savedDirection = 0;
    facedHero = false;
}

void MapEvent::DrawTextEntry() {
    if (!ownInterpreter.empty()) ownInterpreter.front().DrawTextEntry();
}

MapEvent::MapEvent(const MapEvent& other)
    : Character(other), mapNumber(other.mapNumber), ownInterpreter(other.ownInterpreter), activePage(other.activePage),
      trigger(other.trigger), startRequested(other.startRequested), stored(other.stored),
      eraseRemaining(other.eraseRemaining), eraseTotal(other.eraseTotal), eraseStartOpacity(other.eraseStartOpacity) {
    // The copied interpreter still follows other's commands; this re-points page, commands and
    // interpreter at this event's own stored pages.
    ServeActivePage(other.commands);
}

MapEvent::MapEvent(MapEvent&& other) noexcept
    : Character(std::move(other)), mapNumber(other.mapNumber), ownInterpreter(std::move(other.ownInterpreter)),
      activePage(other.activePage), trigger(other.trigger), startRequested(other.startRequested),
      stored(std::move(other.stored)), eraseRemaining(other.eraseRemaining), eraseTotal(other.eraseTotal),
      eraseStartOpacity(other.eraseStartOpacity) {
    // The moved interpreters are switched from other's command list to this event's; other is then
    // re-pointed at its own stored copy, or the blank page when its index no longer fits.
    ServeActivePage(other.commands);
    other.ServeActivePage(nullptr);
}

MapEvent& MapEvent::operator=(const MapEvent& other) {
    if (this == &other) return *this;
    Character::operator=(other);
    mapNumber = other.mapNumber;
    ownInterpreter = other.ownInterpreter;
    activePage = other.activePage;
    trigger = other.trigger;
    startRequested = other.startRequested;
    stored = other.stored;
    eraseRemaining = other.eraseRemaining;
    eraseTotal = other.eraseTotal;
    eraseStartOpacity = other.eraseStartOpacity;
    ServeActivePage(other.commands);
    return *this;
}

MapEvent& MapEvent::operator=(MapEvent&& other) noexcept {
    if (this == &other) return *this;
    Character::operator=(std::move(other));
    mapNumber = other.mapNumber;
    ownInterpreter = std::move(other.ownInterpreter);
    activePage = other.activePage;
    trigger = other.trigger;
    startRequested = other.startRequested;
    stored = std::move(other.stored);
    eraseRemaining = other.eraseRemaining;
    eraseTotal = other.eraseTotal;
    eraseStartOpacity = other.eraseStartOpacity;
    ServeActivePage(other.commands);
    other.ServeActivePage(nullptr);
    return *this;
}

void MapEvent::ServeActivePage(const CommandList* previous) {
    // An index outside the pages, e.g. 3 with two pages, falls back to the blank page, so page and
    // commands are never null.
    const bool inRange = activePage >= 0 && static_cast<size_t>(activePage) < stored.pages.size();
    page = inRange ? &stored.pages[static_cast<size_t>(activePage)] : &BlankEventPage();
    commands = &page->commands;
    // Each own interpreter is told both the old and the new list.
    for (Interpreter& interpreter : ownInterpreter)
        interpreter.FollowCommandList(previous, commands);
}

} // namespace tarn
