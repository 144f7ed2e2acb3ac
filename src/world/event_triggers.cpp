// Event triggers: when a map event asks the main interpreter to run its commands.
#include <cstdint>

#include "shell/runtime.h"
#include "world/hero.h"
#include "world/map_event.h"
#include "world/map_state.h"

namespace tarn {

bool MainInterpreterRuns() {
    const link::MainInterpreter* main = CurrentRuntime().links.mainInterpreter;
    return main && main->IsRunning();
}

namespace {

bool InMask(const Hero::TriggerMask& mask, int32_t kind) {
    return kind >= 0 && kind < static_cast<int32_t>(mask.size()) && mask[static_cast<size_t>(kind)];
}

// The event stands within reach of row ty, widened upward by e (the hero's tall extension).
bool VerticalHit(const MapEvent& event, int64_t ty, int64_t e) {
    const int64_t reach = event.TriggerRange(true);
    const int64_t low = ty - reach - e;
    const int64_t high = ty + reach + (event.tall ? 1 : 0);
    return low <= event.y && event.y <= high;
}

bool NearAcross(const MapEvent& event, int64_t tx) {
    const int64_t reach = event.TriggerRange(false);
    return tx - 1 - reach <= event.x && event.x <= tx + reach + 1;
}

bool SameColumn(const MapEvent& event, int64_t tx) {
    const int64_t reach = event.TriggerRange(false);
    return tx - reach <= event.x && event.x <= tx + reach;
}

// The hero meets a contact event standing at (ex, ey).
bool HeroInContactReach(const MapEvent& event, int64_t ex, int64_t ey) {
    const Hero& hero = CurrentRuntime().hero;
    const int64_t heroTall = hero.tall ? 1 : 0;
    const int64_t rH = event.TriggerRange(false);
    const int64_t rV = event.TriggerRange(true);
    const bool vertical = hero.y >= ey - rV - heroTall && hero.y - (event.tall ? 0 : heroTall) <= ey + rV;
    const bool across = ex - 1 - rH <= hero.x && hero.x <= ex + rH + 1;
    return vertical && across && !event.IsJumping();
}

// One pass of the action key ahead: the first solid event of a wanted kind is requested.
bool RequestFirstAhead(const Hero::TriggerMask& mask, int64_t tx, int64_t ty, int64_t e) {
    for (MapEvent& event : CurrentRuntime().mapState.events) {
        if (!InMask(mask, event.trigger) || !VerticalHit(event, ty, e) || !NearAcross(event, tx)) continue;
        if (event.IsJumping() || event.IsWalkable()) continue;
        event.RequestStart(-1);
        return true;
    }
    return false;
}

// The position ahead on a looping axis of span half-tiles: it wraps at span - 1 and by span - 1,
// one less than the map, as games know it.
int64_t WrapAhead(int64_t t, int64_t span) {
    if (t >= span - 1) return t - (span - 1);
    if (t < 0) return t + span;
    return t;
}

} // namespace

int32_t MapEvent::TriggerRange(bool vertical) const {
    if (activePage < 0 || static_cast<size_t>(activePage) >= stored.pages.size()) return 0;
    const SmallByteList& bytes = stored.pages[static_cast<size_t>(activePage)].extraBytes;
    if (bytes.size() < 3) return 0;
    return bytes[vertical ? 2 : 1];
}

void MapEvent::RequestStart(int32_t arg) {
    if (!commands->empty() && eraseTotal == -1 && arg == -1) startRequested = true;
}

bool MapEvent::MayStartByContact() const {
    return trigger == 4 && !MainInterpreterRuns();
}

void MapEvent::CheckContactAt(int32_t targetX, int32_t targetY) {
    if (!MayStartByContact()) return;
    if (HeroInContactReach(*this, targetX, targetY) && !IsWalkable()) RequestStart(-1);
}

void MapEvent::CheckTriggers() {
    // Autorun asks every time, busy or not; the main interpreter takes it when it is free.
    if (trigger == 1) RequestStart(-1);
    if (trigger != 4 || MainInterpreterRuns()) return;
    if (HeroInContactReach(*this, x, y) && IsWalkable()) RequestStart(-1);
}

bool Hero::CheckEventsHere(const TriggerMask& mask) {
    if (MainInterpreterRuns()) return false;
    const int64_t heroTall = tall ? 1 : 0;
    bool any = false;
    for (MapEvent& event : CurrentRuntime().mapState.events) {
        if (!InMask(mask, event.trigger) || !VerticalHit(event, y, heroTall)) continue;
        const bool across = event.trigger == 4 ? NearAcross(event, x) : SameColumn(event, x);
        if (!across || event.IsJumping()) continue;
        event.RequestStart(-1);
        any = true;
    }
    return any;
}

bool Hero::CheckEventsAhead(const TriggerMask& mask) {
    if (MainInterpreterRuns()) return false;
    const MapState& map = CurrentRuntime().mapState;
    const int32_t d = direction;
    const int64_t dx = (d == 3 || d == 6 || d == 9) ? stepSize : (d == 1 || d == 4 || d == 7) ? -stepSize : 0;
    const int64_t dy = (d == 1 || d == 2 || d == 3)   ? stepSize
                       : (d == 7 || d == 8 || d == 9) ? (tall ? -2 : -stepSize)
                                                      : 0;
    int64_t tx = x + dx;
    int64_t ty = y + dy;
    if (map.loopHorizontal) tx = WrapAhead(tx, 2 * int64_t{map.Width()});
    if (map.loopVertical) ty = WrapAhead(ty, 2 * int64_t{map.Height()});
    const int64_t e = (d == 4 || d == 5 || d == 6) && tall ? 1 : 0;
    if (RequestFirstAhead(mask, tx, ty, e)) return true;
    if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) return false;
    if (!map.IsCounterAt(static_cast<int32_t>(tx), static_cast<int32_t>(ty))) return false;
    // Across a counter: one whole tile further, without wrapping again.
    tx += (d == 3 || d == 6 || d == 9) ? 2 : (d == 1 || d == 4 || d == 7) ? -2 : 0;
    ty += (d == 1 || d == 2 || d == 3) ? 2 : (d == 7 || d == 8 || d == 9) ? -2 : 0;
    return RequestFirstAhead(mask, tx, ty, 0);
}

bool Hero::CheckTouchAt(int32_t targetX, int32_t targetY) {
    if (MainInterpreterRuns()) return false;
    const int64_t heroTall = tall ? 1 : 0;
    bool any = false;
    for (MapEvent& event : CurrentRuntime().mapState.events) {
        if (event.trigger != 3 && event.trigger != 4) continue;
        if (!VerticalHit(event, targetY, heroTall) || !NearAcross(event, targetX)) continue;
        if (event.IsJumping() || event.IsWalkable()) continue;
        event.RequestStart(-1);
        any = true;
    }
    return any;
}

} // namespace tarn
