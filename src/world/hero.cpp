// Hero: its defaults, its party, its refresh and the record of its steps.
#include "world/hero.h"

#include <algorithm>

#include "data/game_basic_info.h"
#include "data/script_arithmetic.h"
#include "shell/runtime.h"
#include "world/map_state.h"

namespace tarn {

// Delegates to the two-argument constructor, reading both the game settings and the hero shadow
// number from the current runtime.
Hero::Hero() : Hero(CurrentRuntime().gameBasicInfo, CurrentRuntime().systemState.heroShadow) {}

Hero::Hero(const GameBasicInfo& info, int16_t heroShadow) : Character(info) {
    ApplyGameSettings(info);
    SetGraphic("");
    isHero = true;
    slideAlways = true;
    // The first extra byte holds the hero shadow number; a loadedShadow of -1 makes Update compare
    // it with the state's shadow number and rewrite this byte while the two differ.
    extraBytes[0] = static_cast<uint8_t>(heroShadow);
    loadedShadow = -1;
    movedThisFrame = false;
    trail.clear();
    route.commands.clear();
    // Exactly five members are built, one per slot of kPartySize, each from the same settings as
    // the hero.
    party.reserve(kPartySize);
    for (int32_t i = 0; i < kPartySize; ++i) {
        Character& member = party.emplace_back(info);
        member.passThrough = true;
        member.isPartyMember = true;
        // Member ids count down from -3: member 0 gets -3 and member 4 gets -7.
        member.id = -3 - i;
    }
}

void Hero::Refresh() {
    // The hero ignores page or state here: every refresh sets full opacity and blend mode 0.
    opacity = 255;
    blendMode = 0;
}

void Hero::RecordStep(int32_t d) {
    // In lockstep the trail is left untouched and only the latest direction is kept; otherwise the
    // newest step goes to index 0, so trail[n] is the step made n recorded steps ago. Both paths
    // set movedThisFrame, which UpdateFollowers reads and clears.
    if (lockstep)
        lastHeroStep = d;
    else
        trail.insert(trail.begin(), d);
    movedThisFrame = true;
}

bool Hero::MoveInDirection(int32_t d, bool turnFirst) {
    // Numpad directions: 3, 6 and 9 go right and 1, 4 and 7 go left by stepSize; 1, 2 and 3 go
    // down and 7, 8 and 9 go up. Example: d 7 with stepSize 2 gives across -2 and down -2; any
    // other d gives 0 and 0.
    const int32_t across = d == 3 || d == 6 || d == 9 ? stepSize : (d == 1 || d == 4 || d == 7 ? -stepSize : 0);
    const int32_t down = d == 1 || d == 2 || d == 3 ? stepSize : (d == 7 || d == 8 || d == 9 ? -stepSize : 0);
    // The touch test runs at the target before the step whatever it answers; its result is dropped
    // and only the step's result is returned.
    CheckTouchAt(WrapAdd(x, across), WrapAdd(y, down));
    return StepInDirection(d, turnFirst);
}

namespace {

// The input's step: a diagonal key takes the diagonal when both its keys are enabled, else the
// vertical, else the horizontal one.
void MoveByInput(Hero& hero, const InputState& input, bool turnFirst) {
    const uint8_t* enabled = input.systemUseEnabled;
    const bool down = enabled[kSlotDown] != 0;
    const bool up = enabled[kSlotUp] != 0;
    const bool left = enabled[kSlotLeft] != 0;
    const bool right = enabled[kSlotRight] != 0;
    auto diagonal = [&](int32_t d, bool vOn, int32_t v, bool hOn, int32_t h) {
        if (vOn && hOn)
            hero.MoveInDirection(d, turnFirst);
        else if (vOn)
            hero.MoveInDirection(v, turnFirst);
        else if (hOn)
            hero.MoveInDirection(h, turnFirst);
    };
    // The MoveDirections option picks the input's 8-way or 4-way direction; any other option value
    // yields 0, which the switch turns into no step.
    const int32_t option = CurrentRuntime().gameBasicInfo.option(MoveDirections);
    const int32_t d = option == 8 ? input.direction8 : (option == 4 ? input.direction4 : 0);
    switch (d) {
    case 1:
        // Example: direction 1 with down enabled and left disabled steps down (2); with both
        // disabled nothing moves.
        return diagonal(1, down, 2, left, 4);
    case 3:
        return diagonal(3, down, 2, right, 6);
    case 7:
        return diagonal(7, up, 8, left, 4);
    case 9:
        return diagonal(9, up, 8, right, 6);
    case 2:
        // A straight direction steps only when its own key slot is enabled.
        if (down) hero.MoveDown(turnFirst);
        return;
    case 4:
        if (left) hero.MoveLeft(turnFirst);
        return;
    case 6:
        if (right) hero.MoveRight(turnFirst);
        return;
    case 8:
        if (up) hero.MoveUp(turnFirst);
        return;
    default:
        return;
    }
}

// The screen position in whole pixels of a quarter-pixel position against the scroll; on a looping
// axis whole map sizes are added while it is negative (one division).
int64_t ScreenOffset(int32_t pixel, int32_t scroll, bool loops, int64_t mapPixels) {
    // Pixel and scroll are quarter pixels, each divided by 4 on its own (truncating toward zero)
    // before the subtraction.
    int64_t s = pixel / 4 - scroll / 4;
    // Example: s of -10 on a 320-pixel looping axis adds (10 + 319) / 320 = 1 map, giving 310; a
    // non-looping or zero-size axis keeps the negative value.
    if (loops && s < 0 && mapPixels > 0) s += (-s + mapPixels - 1) / mapPixels * mapPixels;
    return s;
}

// The loop wrap of a standing hero on one axis of `span` half-tiles: by whole map sizes, with the
// scroll shifted alike so the view does not jump; under the scroll lock the position alone, by the
// single remainder.
void WrapAxis(int32_t& position, int32_t& pixel, int32_t& scroll, int64_t span, int64_t tile, bool locked) {
    // Nothing changes when the axis has no size, the position already lies in 0..span-1, or the
    // hero is between tiles, i.e. its quarter-pixel position is not exactly 2 * tile * position.
    if (span <= 0 || (position >= 0 && position < span) || int64_t{pixel} != 2 * tile * position) return;
    if (locked) {
        // Adding 2 * span first keeps the remainder non-negative for positions down to -2 * span:
        // span 40, position -1 gives 79 % 40 = 39; the scroll is left alone.
        position = static_cast<int32_t>((int64_t{position} + 2 * span) % span);
        pixel = static_cast<int32_t>(2 * tile * position);
        return;
    }
    // Maps to add: with span 40, position 40 gives -1 and becomes 0, position 85 gives -2 and
    // becomes 5, position -1 gives (1 + 39) / 40 = 1 and becomes 39.
    const int64_t maps = position >= span ? -(position / span) : (-int64_t{position} + span - 1) / span;
    const int64_t quarterPixels = 2 * tile * span; // 4 * W * TileSize
    position = static_cast<int32_t>(position + maps * span);
    // Pixel and scroll shift by the same amount, so ScreenOffset's pixel-minus-scroll result stays
    // the same; the sums are clamped into int32 range.
    pixel = static_cast<int32_t>(ClampTo(pixel + maps * quarterPixels, INT32_MIN, INT32_MAX));
    scroll = static_cast<int32_t>(ClampTo(scroll + maps * quarterPixels, INT32_MIN, INT32_MAX));
}

} // namespace

void Hero::Update() {
    Runtime& runtime = CurrentRuntime();
    const SystemState& state = runtime.systemState;
    const GameSystem& game = runtime.gameSystem;
    MapState& map = runtime.mapState;
    // Taken before any movement so an arrival this frame (between tiles before, standing after)
    // runs the touch tests at the end.
    const bool wasBetween = IsBetweenTiles();
    const int32_t oldX = x;
    const int32_t oldY = y;

    if (loadedShadow != state.heroShadow && !extraBytes.empty())
        extraBytes[0] = static_cast<uint8_t>(state.heroShadow);

    // Input waits for a standing hero, an idle main interpreter, no forced route, no window and no
    // transition held.
    const bool free = !MainInterpreterRuns() && !forcedRoute && !game.textWindowOpen && !game.transitionHold;
    // An input step turns first unless the direction is fixed.
    if (!IsBetweenTiles() && free) MoveByInput(*this, runtime.inputState, !directionFix);
    // Set only when an input step changed x or y; it stays set until the hero stands and the touch
    // tests run.
    if (x != oldX || y != oldY) touchPending = true;

    // The old pixel positions let the scroll follow exactly how far Character::Update moved the
    // hero this frame.
    const int32_t oldPixelX = pixelX;
    const int32_t oldPixelY = pixelY;
    Character::Update();
    // Followers run after the hero's own update so they read this frame's trail and
    // movedThisFrame.
    UpdateFollowers();

    const int64_t tile = runtime.DrawTileSize;
    if (!state.scrollLock) {
        const int64_t sx = ScreenOffset(pixelX, map.ScrollX, map.loopHorizontal, int64_t{map.Width()} * tile);
        const int64_t sy = ScreenOffset(pixelY, map.ScrollY, map.loopVertical, int64_t{map.Height()} * tile);
        // In quarter pixels: 4 * sx > 2 * (width - tile) means sx is past half the screen minus
        // half a tile; a width of 320 with tile 16 gives 608, so scrolling right starts once sx
        // exceeds 152.
        const int64_t centreX = 2 * (int64_t{runtime.GameScreenWidth} - tile);
        const int64_t centreY = 2 * (int64_t{runtime.GameScreenHeight} - tile);
        // Each side scrolls only when the hero moved that way this frame and stands beyond the
        // centre on that side, and by the distance the hero moved.
        if (pixelY > oldPixelY && 4 * sy > centreY) map.ScrollDown(WrapSub(pixelY, oldPixelY));
        if (pixelX < oldPixelX && 4 * sx < centreX) map.ScrollLeft(WrapSub(oldPixelX, pixelX));
        if (pixelX > oldPixelX && 4 * sx > centreX) map.ScrollRight(WrapSub(pixelX, oldPixelX));
        if (pixelY < oldPixelY && 4 * sy < centreY) map.ScrollUp(WrapSub(oldPixelY, pixelY));
    }

    const bool locked = state.scrollLock != 0;
    // Spans are in half-tiles, twice the map size, matching x and y.
    if (map.loopHorizontal) WrapAxis(x, pixelX, map.ScrollX, 2 * int64_t{map.Width()}, tile, locked);
    if (map.loopVertical) WrapAxis(y, pixelY, map.ScrollY, 2 * int64_t{map.Height()}, tile, locked);

    const bool mayMove = state.moveDuringEvents || !MainInterpreterRuns();
    // Move type 1 runs its route only once the stop timer passes 20 * frequency squared, computed
    // in 64 bits; frequency 3 gives 180. A forced route runs every frame.
    if (mayMove && int64_t{stopTimer} > 20 * int64_t{frequency} * frequency && moveType == 1) RunMoveRoute();
    if (forcedRoute) RunMoveRoute();

    if (IsBetweenTiles()) return;
    // An arrival or input position change tests kinds 3 and 4 (hero touch and contact); a hero
    // standing on without either tests contact only.
    if (wasBetween || touchPending) {
        touchPending = false;
        CheckEventsHere({false, false, false, true, true});
    } else {
        CheckEventsHere({false, false, false, false, true});
    }
    const InputState& input = runtime.inputState;
    // Recomputed because the tests above may have started the main interpreter, which then blocks
    // the action key this frame.
    const bool stillFree = !MainInterpreterRuns() && !forcedRoute && !game.textWindowOpen && !game.transitionHold;
    if (stillFree && input.systemUseEnabled[kSlotConfirm] && input.buttonsPressed[0]) {
        CheckEventsHere({true, false, false, false, false});
        CheckEventsAhead({true, false, false, false, false});
    }
}

void Hero::UpdateFollowers() {
    Runtime& runtime = CurrentRuntime();
    const SystemState& state = runtime.systemState;
    const MapState& map = runtime.mapState;
    const int64_t tile = runtime.DrawTileSize;
    // Spacing is at least 1; spacing 3 makes the five members read trail[3], [6], [9], [12] and
    // [15].
    const int64_t spacing = std::max<int64_t>(state.followerDistance, 1);
    for (size_t i = 0; i < party.size(); ++i) {
        Character& member = party[i];
        if (state.partyFollows) member.moveSpeed = moveSpeed;
        // A missing entry or -1 takes the hero's shadow, -2 or less gives 255, any other value is
        // cast to a byte.
        const int32_t shadow = i < state.partyShadows.size() ? state.partyShadows[i] : -1;
        if (!member.extraBytes.empty())
            member.extraBytes[0] =
                static_cast<uint8_t>(shadow == -1 ? state.heroShadow : (shadow <= -2 ? 255 : shadow));
        // Members step only in a frame where the hero recorded a step, so their walking keeps pace
        // with the hero's steps.
        if (state.partyFollows && movedThisFrame) {
            int32_t d = 0;
            if (lockstep) {
                d = lastHeroStep;
            } else {
                const int64_t at = static_cast<int64_t>(i + 1) * spacing;
                // An index past the trail leaves d at 0; with the 100 entries GatherParty sets,
                // spacing 20 makes member 4 read index 100 and take no step.
                if (at < static_cast<int64_t>(trail.size())) d = trail[static_cast<size_t>(at)];
            }
            member.StepInDirection(d, true);
        }
        member.Update();
        // A member outside a looping map comes back by the single remainder, once it stands.
        if (member.IsBetweenTiles()) continue;
        const int64_t spanX = 2 * int64_t{map.Width()};
        const int64_t spanY = 2 * int64_t{map.Height()};
        if (map.loopHorizontal && spanX > 0 && (member.x < 0 || member.x >= spanX)) {
            // Single remainder, valid from -span upward: x of -1 with span 40 becomes 39, and the
            // pixel is set to the exact standing value.
            member.x = static_cast<int32_t>((member.x + spanX) % spanX);
            member.pixelX = static_cast<int32_t>(2 * tile * member.x);
        }
        if (map.loopVertical && spanY > 0 && (member.y < 0 || member.y >= spanY)) {
            member.y = static_cast<int32_t>((member.y + spanY) % spanY);
            member.pixelY = static_cast<int32_t>(2 * tile * member.y);
        }
    }
    // The back entry leaves for the one RecordStep put at the front, so the trail keeps its
    // length; popping after the loop lets every member read the same trail this frame.
    if (movedThisFrame && !lockstep && !trail.empty()) trail.pop_back();
    // Cleared here, so next frame's followers move only after a new step.
    movedThisFrame = false;
}

void Hero::GatherParty() {
    for (Character& member : party) {
        // Position and pixels are copied, direction and animation are not.
        member.x = x;
        member.y = y;
        member.pixelX = pixelX;
        member.pixelY = pixelY;
    }
    // With 100 zero steps member i first moves on the hero's ((i + 1) * spacing + 1)-th step,
    // repeating the hero's first; spacing 1 makes member 0 move on step 2.
    trail.assign(100, 0);
}

void Hero::PlaceAndCentre(int32_t placeX, int32_t placeY, int32_t unit) {
    PlaceAt(placeX, placeY, unit);
    // Unit 1 (half-tiles) gives scale 1 and unit 0 (tiles) gives scale 2, so CentreOn always gets
    // half-tiles: tile (5, 3) becomes (10, 6).
    const int32_t scale = 2 - unit;
    CurrentRuntime().mapState.CentreOn(WrapMul(scale, placeX), WrapMul(scale, placeY));
}

} // namespace tarn
