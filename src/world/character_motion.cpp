// Stepping and per-frame motion: placing, straight and diagonal steps, the update, jumps and animation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/game_basic_info.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "shell/runtime.h"
#include "world/character.h"
#include "world/hero.h"
#include "world/map_state.h"
#include "world/map_wrap.h"

namespace tarn {

namespace {

constexpr int32_t kSpeedCount = 7;

// Speeds and animation speeds come from pages and routes unchecked; outside the tables they take the
// nearest entry.
int32_t TableIndex(int32_t index) {
    return std::clamp(index, 0, kSpeedCount - 1);
}

// Animation time that must be exceeded before the pattern changes. Games of five patterns a
// direction animate faster; the table follows the loaded game's pattern mode, so one process can
// run games of both kinds.
constexpr int32_t kAnimationWaitThree[kSpeedCount] = {0, 6, 10, 16, 24, 60, 84};
constexpr int32_t kAnimationWaitFive[kSpeedCount] = {0, 3, 5, 8, 12, 40, 63};

// Half-tile offsets of a step of `s` in direction d.
int32_t ColumnStep(int32_t d, int32_t s) {
    return d == 3 || d == 6 || d == 9 ? s : (d == 1 || d == 4 || d == 7 ? -s : 0);
}
int32_t RowStep(int32_t d, int32_t s) {
    return d == 1 || d == 2 || d == 3 ? s : (d == 7 || d == 8 || d == 9 ? -s : 0);
}

// Moves `value` by `step` toward `target` without passing it.
int32_t Approach(int32_t value, int64_t step, int32_t target) {
    const int64_t moved = value < target ? std::min<int64_t>(int64_t{value} + step, target)
                                         : std::max<int64_t>(int64_t{value} - step, target);
    return static_cast<int32_t>(moved);
}

} // namespace

int32_t Character::StepPixels() const {
    const Runtime& runtime = CurrentRuntime();
    const GameBasicInfo& info = runtime.gameBasicInfo;
    const int32_t speed = TableIndex(moveSpeed);
    const int32_t perFrame = isHero || isPartyMember ? info.PlayerMoveSpeed(speed) : info.EventMoveSpeed(speed);
    return WrapMul(perFrame, runtime.FrameStepFactor);
}

int32_t Character::AnimationWait() const {
    const bool five = CurrentRuntime().gameBasicInfo.option(AnimationPatterns) == 5;
    return (five ? kAnimationWaitFive : kAnimationWaitThree)[TableIndex(animSpeed)];
}

void Character::PlaceAt(int32_t placeX, int32_t placeY, int32_t unit) {
    Runtime& runtime = CurrentRuntime();
    const MapState& map = runtime.mapState;
    // Any non-zero unit means half-tiles; the divisions below then stay defined.
    const int32_t halfTiles = unit != 0 ? 1 : 0;
    const int32_t width = map.Width();
    const int32_t height = map.Height();
    if (placeX / (halfTiles + 1) >= width || placeY / (halfTiles + 1) >= height) {
        ReportError(FormatText(Translate(kMsgCharacterMovedOffMap), id, placeX, placeY, map.mapNumber),
                    FormatText(Translate(kMsgCharacterClampedToMap), width - 1, height - 1), FormatErrorLocation());
        // The last tile the report names, in the unit given. The original clamps half-tiles to the
        // tile numbers too, which puts the character in the middle of the map.
        const int64_t lastX = halfTiles ? 2 * int64_t{width} - 2 : int64_t{width} - 1;
        const int64_t lastY = halfTiles ? 2 * int64_t{height} - 2 : int64_t{height} - 1;
        placeX = static_cast<int32_t>(std::min<int64_t>(placeX, lastX));
        placeY = static_cast<int32_t>(std::min<int64_t>(placeY, lastY));
    }
    const int32_t scale = 2 - halfTiles;
    x = static_cast<int32_t>(TruncMod(placeX, 2 * int64_t{width}) * scale);
    y = static_cast<int32_t>(TruncMod(placeY, 2 * int64_t{height}) * scale);
    StandOnPosition();
    savedDirection = 0;
}

void Character::StandOnPosition() {
    const int32_t unitPixels = 2 * CurrentRuntime().DrawTileSize;
    pixelX = WrapMul(unitPixels, x);
    pixelY = WrapMul(unitPixels, y);
}

void Character::MoveAlong(int32_t d, int32_t facing) {
    Face(facing);
    x = WrapAdd(x, ColumnStep(d, stepSize));
    y = WrapAdd(y, RowStep(d, stepSize));
    stopTimer = 0;
    if (isHero)
        if (Hero* hero = dynamic_cast<Hero*>(this)) hero->RecordStep(d);
    lastStepDirection = d;
}

bool Character::StepStraight(int32_t d, bool turnFirst) {
    if (turnFirst) Face(d);
    if (!CanMove(x, y, d)) return false;
    MoveAlong(d, d);
    return true;
}

bool Character::StepDiagonal(int32_t d, int32_t vertical, int32_t horizontal, bool turnFirst) {
    if (turnFirst) Face(d);
    const int32_t vs = RowStep(vertical, stepSize);
    const int32_t hs = ColumnStep(horizontal, stepSize);
    // Nothing moves until the step is chosen, so each of the two straight tests from here is made
    // at most once (each scans every event on the map).
    int8_t verticalFree = -1, horizontalFree = -1;
    auto canVertical = [&] {
        if (verticalFree < 0) verticalFree = CanMove(x, y, vertical);
        return verticalFree == 1;
    };
    auto canHorizontal = [&] {
        if (horizontalFree < 0) horizontalFree = CanMove(x, y, horizontal);
        return horizontalFree == 1;
    };
    // Diagonally only when both L-shaped paths are open.
    if (canVertical() && CanMove(x, WrapAdd(y, vs), horizontal) && canHorizontal() &&
        CanMove(WrapAdd(x, hs), y, vertical)) {
        MoveAlong(d, d);
        return true;
    }
    const bool slides = slideAlways || slideOnce;
    // A blocked diagonal slides along one axis, the vertical one first unless the last step was
    // vertical: repeated diagonals alternate.
    if (lastStepDirection != vertical && slides && canVertical()) {
        MoveAlong(vertical, d);
        return true;
    }
    if (slides && canHorizontal()) {
        MoveAlong(horizontal, d);
        return true;
    }
    if (!slides) return false;
    if (canVertical()) {
        MoveAlong(vertical, d);
        return true;
    }
    return false;
}

bool Character::StepDown(bool turnFirst) {
    return StepStraight(2, turnFirst);
}
bool Character::StepLeft(bool turnFirst) {
    return StepStraight(4, turnFirst);
}
bool Character::StepRight(bool turnFirst) {
    return StepStraight(6, turnFirst);
}
bool Character::StepUp(bool turnFirst) {
    return StepStraight(8, turnFirst);
}
bool Character::StepDownLeft(bool turnFirst) {
    return StepDiagonal(1, 2, 4, turnFirst);
}
bool Character::StepDownRight(bool turnFirst) {
    return StepDiagonal(3, 2, 6, turnFirst);
}
bool Character::StepUpLeft(bool turnFirst) {
    return StepDiagonal(7, 8, 4, turnFirst);
}
bool Character::StepUpRight(bool turnFirst) {
    return StepDiagonal(9, 8, 6, turnFirst);
}

void Character::Update() {
    const Runtime& runtime = CurrentRuntime();
    const int32_t factor = runtime.FrameStepFactor;
    if (IsJumping())
        UpdateJump();
    else if (IsBetweenTiles())
        AdvanceStep();
    else
        UpdateStanding();

    // The effects count one per frame whatever the frame rate.
    if (tintRemaining > 0) --tintRemaining;
    if (cyclePeriod > 0) {
        const int64_t span = cycleMode == 0 ? 2 * int64_t{cyclePeriod} : cyclePeriod;
        cyclePhase = static_cast<int32_t>((int64_t{cyclePhase} + 1) % span);
    }
    if (shakeCount >= 1) {
        const int64_t sign = shakeCount % 2 != 0 ? 1 : -1;
        const int64_t period = shakePeriod > 0 ? shakePeriod : 1;
        // Each swing rises from 0 to the amplitude and falls back over 2 * shakePeriod frames.
        auto offset = [&](int64_t amp) -> int32_t {
            const int64_t value =
                shakePhase >= shakePeriod ? amp - (shakePhase - period) * amp / period : amp * shakePhase / period;
            return static_cast<int32_t>(sign * value);
        };
        shakeOffsetX = offset(shakeAmpX);
        shakeOffsetY = offset(shakeAmpY);
        shakePhase = WrapSub(shakePhase, 1);
        if (shakePhase <= 0) {
            --shakeCount;
            shakePhase = WrapMul(2, shakePeriod);
        }
    } else {
        shakeOffsetX = shakeOffsetY = 0;
    }

    if (AnimationWait() < animAccumulator) {
        if (!stepAnimation && stopTimer > factor) {
            pattern = restPattern;
            animPhase = 0;
        } else {
            const int mode = runtime.gameBasicInfo.option(AnimationPatterns);
            if (mode == 3) {
                // Patterns base + 0, +1, 0, -1.
                animPhase = static_cast<int16_t>((animPhase + 1) % 4);
                pattern = static_cast<int16_t>(animPhase < 2 ? patternBase + animPhase : patternBase - (animPhase - 2));
            } else if (mode == 5) {
                // Patterns base + 0, +1, +2, +1, 0, -1, -2, -1.
                animPhase = static_cast<int16_t>((animPhase + 1) % 8);
                pattern = static_cast<int16_t>(animPhase <= 4 ? patternBase + 2 - std::abs(2 - animPhase)
                                                              : patternBase + std::abs(6 - animPhase) - 2);
            }
        }
        animAccumulator = 0.0;
    }

    if (routeWait > 0)
        routeWait = WrapSub(routeWait, factor);
    else if (!isHero && forcedRoute)
        RunMoveRoute();

    wasBetweenTiles2 = wasBetweenTiles;
    wasBetweenTiles = betweenTiles;
}

void Character::AdvanceStep() {
    const Runtime& runtime = CurrentRuntime();
    const int32_t factor = runtime.FrameStepFactor;
    const int64_t v = StepPixels();
    const int32_t unitPixels = 2 * runtime.DrawTileSize;
    const int32_t tx = WrapMul(unitPixels, x);
    const int32_t ty = WrapMul(unitPixels, y);
    // Down, left, right, up, in this order, each stopping at its target.
    if (pixelY < ty) pixelY = Approach(pixelY, v, ty);
    if (pixelX > tx) pixelX = Approach(pixelX, v, tx);
    if (pixelX < tx) pixelX = Approach(pixelX, v, tx);
    if (pixelY > ty) pixelY = Approach(pixelY, v, ty);
    if (pixelX > tx && pixelY == ty) slideOnce = false;
    if (pixelX == tx && pixelY == ty) stopTimer = WrapAdd(stopTimer, factor);
    if (walkAnimation)
        animAccumulator += factor;
    else if (stepAnimation)
        animAccumulator += 0.75 * factor;
}

void Character::UpdateStanding() {
    const int32_t factor = CurrentRuntime().FrameStepFactor;
    if (stepAnimation)
        animAccumulator += 0.75 * factor;
    else if (pattern != restPattern)
        animAccumulator += factor;
    stopTimer = WrapAdd(stopTimer, factor);
}

void Character::UpdateJump() {
    const Runtime& runtime = CurrentRuntime();
    jumpRemaining = std::max(0, WrapSub(jumpRemaining, runtime.FrameStepFactor));
    const int64_t unitPixels = 2 * int64_t{runtime.DrawTileSize};
    const int64_t left = jumpRemaining;
    pixelX = static_cast<int32_t>((int64_t{pixelX} * left + unitPixels * x) / (left + 1));
    pixelY = static_cast<int32_t>((int64_t{pixelY} * left + unitPixels * y) / (left + 1));
}

void Character::ResetAnimation() {
    if (walkAnimation || stepAnimation) pattern = restPattern;
    animAccumulator = 0.0;
    savedDirection = 0;
}

} // namespace tarn
