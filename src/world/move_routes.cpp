// Move routes: the route runner over the route codes, forced routes, jumps, turns, the random and
// approach moves, and the automatic movement types of map events.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/game_basic_info.h"
#include "data/random.h"
#include "data/script_arithmetic.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/runtime.h"
#include "world/character.h"
#include "world/hero.h"
#include "world/map_event.h"
#include "world/map_state.h"
#include "world/map_wrap.h"

namespace tarn {

namespace {

// Route codes by their role in the runner.
bool IsMoveCode(int32_t code) {
    // Only these codes count as moves in RunRoute: the eight steps (0 to 7), the random, toward,
    // away, forward, backward and jump codes (16 to 21), and the two target steps (53, 54). A
    // blocked move is retried on the next call instead of being passed over.
    return (code >= 0 && code <= 7) || (code >= 16 && code <= 21) || code == 53 || code == 54;
}

// The direction of each step and facing code, in code order.
constexpr std::array<int32_t, 8> kCodeDirections{2, 4, 6, 8, 1, 3, 7, 9};

// Directions follow the numeric keypad: 3, 6 and 9 lie one column right, and 1, 4 and 7 one column
// left. RowOf counts rows downward, so d = 9 gives column +1 and row -1.
int32_t ColumnOf(int32_t d) {
    return d == 3 || d == 6 || d == 9 ? 1 : (d == 1 || d == 4 || d == 7 ? -1 : 0);
}
int32_t RowOf(int32_t d) {
    return d == 1 || d == 2 || d == 3 ? 1 : (d == 7 || d == 8 || d == 9 ? -1 : 0);
}

// The random move and face tables are indexed by a draw modulo this option. Any value other than 4
// or 8 makes those commands do nothing.
int32_t MoveDirectionsOption() {
    return CurrentRuntime().gameBasicInfo.option(MoveDirections);
}

// Callers reduce the draw modulo 2, 4, 6 or 8 to pick one of that many outcomes.
int32_t Draw() {
    return NextRandom(RandomStep, 0);
}

// A route argument as the character's own: its self variable and its event information. Self
// variables of the hero and the party, and a common event's, do not exist here: refused, 0.
int32_t RebaseArgument(int32_t v, int32_t id, bool refuseSelf) {
    // A self variable is rebased to the character's block of ten. For id 5, v = 1100003 becomes
    // 1000000 + 50 + 3 = 1000053. The event-information range works the same way: for id 12, v =
    // 9190007 becomes 9100127. The sums use wrapping arithmetic, so a huge id wraps instead of
    // overflowing.
    if (v >= 1100000 && v < 1200000) {
        if (refuseSelf) {
            ReportError(Translate(kMsgMoveRouteNoSelfForParty), FormatErrorLocation(), "");
            return 0;
        }
        return WrapAdd(1000000, WrapAdd(WrapMul(id, 10), v % 10));
    }
    if (v >= 9190000 && v < 9200000) return WrapAdd(9100000, WrapAdd(WrapMul(id, 10), v % 10));
    if (v >= 1600000 && v < 1700000) {
        ReportError(Translate(kMsgMoveRouteNoCommonSelf), FormatErrorLocation(), "");
        return 0;
    }
    return v;
}

// The offsets from a target to `self` (own - target), the shorter way round on looping maps.
struct Offsets {
    int64_t dx, dy, ax, ay;
};

// Positions are in half-tiles, so a looping axis spans twice the tile count. On a looping map 20
// tiles wide, own x = 38 and target x = 2 give d = 36, but 36 - 40 = -4 is shorter, so dx = -4 and
// ax = 4.
Offsets OffsetsTo(const Character& self, int64_t tx, int64_t ty) {
    const MapState& map = CurrentRuntime().mapState;
    Offsets o{};
    o.dx = LoopOffset(self.x, tx, map.loopHorizontal, 2 * int64_t{map.Width()});
    o.dy = LoopOffset(self.y, ty, map.loopVertical, 2 * int64_t{map.Height()});
    o.ax = std::abs(o.dx);
    o.ay = std::abs(o.dy);
    return o;
}

} // namespace

// Runs with pageRoute false. Steps therefore skip the contact test, and self-variable arguments
// are refused for the hero and the party.
void Character::RunMoveRoute() {
    RunRoute(false);
}

// An empty parked route marks that nothing is parked. RunRoute clears it when the forced route
// ends, so the next forced route parks the page route again. The first command runs at once, in
// this same call.
void Character::StartForcedRoute(MoveRoute given) {
    // The page route is parked only once: a second forced route replaces the first.
    if (savedRoute.commands.empty()) {
        savedRoute = route;
        savedRouteIndex = routeIndex;
    }
    route = std::move(given);
    routeIndex = 0;
    forcedRoute = true;
    savedDirection = 0;
    routeWait = 0;
    RunMoveRoute();
}

void Character::RunRoute(bool pageRoute) {
    Runtime& runtime = CurrentRuntime();
    // The route-without-waiting value lets forced and hero routes go on while a step or jump runs.
    if (pageRoute || runtime.systemState.moveRouteAtOnce == 0)
        if (IsJumping() || IsBetweenTiles()) return;
    const bool refuseSelf = !pageRoute && (isHero || isPartyMember);
    for (;;) {
        const size_t count = route.commands.size();
        // A negative index (a damaged save) counts as beyond the end.
        if (routeIndex < 0 || static_cast<size_t>(routeIndex) > count || routeWait > 0) return;
        if (static_cast<size_t>(routeIndex) == count) {
            // Flag bit 1 repeats the route. Otherwise a finished forced route gives back the
            // parked page route at its parked index.
            if (route.flags & 1) {
                routeIndex = 0;
            } else {
                if (forcedRoute) {
                    forcedRoute = false;
                    route = savedRoute;
                    routeIndex = savedRouteIndex;
                    savedRoute.commands.clear();
                }
                stopTimer = 0;
            }
            return;
        }
        // The arguments the commands read, rebased on the stack; every argument is checked.
        const MoveCommand& command = route.commands[static_cast<size_t>(routeIndex)];
        const int32_t code = command.code;
        int32_t args[2] = {0, 0};
        // Every argument is rebased, so an error is reported for each self variable even beyond
        // the first two. Only the first two reach the command.
        for (size_t i = 0; i < command.args.size(); ++i) {
            const int32_t v = RebaseArgument(command.args[i], id, refuseSelf);
            if (i < 2) args[i] = v;
        }
        const bool ends = RunRouteCommand(code, args, pageRoute);
        // A move always ends this call. The index moves on only if the move started (the character
        // is now between tiles or jumping) or flag bit 2 skips impossible moves. Without either,
        // the same move is tried again on the next call.
        if (IsMoveCode(code)) {
            if ((route.flags & 2) || IsBetweenTiles() || IsJumping()) ++routeIndex;
            return;
        }
        // Commands that return false, such as a speed change, let the loop run the next command in
        // the same call. So codes 29 then 8 set the speed and turn in one frame.
        ++routeIndex;
        if (ends) return;
    }
}

// Returns true when the command ends this call's run. Codes 0 to 7 index kCodeDirections directly
// (code 5 steps toward 3, down-right). Codes 8 to 15 face the same table (code 12 faces 1).
bool Character::RunRouteCommand(int32_t code, const int32_t* args, bool pageRoute) {
    Runtime& runtime = CurrentRuntime();
    VariableStore& store = runtime.variableStore;
    // value reads the variable an argument names. Codes 28 and 55 use args[0] itself as the
    // variable to write, while codes 29 to 31 take args[0] as a literal.
    auto value = [&](int32_t k) { return store.ReadInt(args[k]); };
    if (code >= 0 && code <= 7) {
        const int32_t d = kCodeDirections[static_cast<size_t>(code)];
        if (pageRoute)
            StepTouching(d, true);
        else
            StepInDirection(d, true);
        return true;
    }
    if (code >= 8 && code <= 15) {
        Face(kCodeDirections[static_cast<size_t>(code - 8)]);
        return true;
    }
    switch (code) {
    case 16:
        pageRoute ? RandomStep() : RandomMove();
        return true;
    case 17:
        pageRoute ? StepTowardHero() : MoveTowardHero();
        return true;
    case 18:
        MoveAwayFromHero();
        return true;
    case 19:
        pageRoute ? StepForwardTouching() : StepForward();
        return true;
    case 20:
        StepBackward();
        return true;
    case 21:
        Jump(value(0), value(1));
        return true;
    case 22:
        TurnClockwise();
        return true;
    case 23:
        TurnCounterClockwise();
        return true;
    case 24:
        RandomTurn();
        return true;
    case 25:
        RandomFace();
        return true;
    case 26:
        FaceHero();
        return true;
    case 27:
        FaceAwayFromHero();
        return true;
    case 28:
        // Code 28 copies variable args[1] into variable args[0], and code 55 adds it with
        // wrapping. Both set refreshPending on the map state.
        store.WriteInt(args[0], value(1));
        runtime.mapState.refreshPending = true;
        return false;
    case 29:
        moveSpeed = static_cast<int16_t>(args[0]);
        return false;
    case 30:
        frequency = static_cast<int16_t>(args[0]);
        return false;
    case 31:
        animSpeed = static_cast<int16_t>(args[0]);
        return false;
    case 32:
    case 33:
        stepAnimation = code == 32;
        return false;
    case 34:
    case 35:
        walkAnimation = code == 34;
        return false;
    case 36:
    case 37:
        directionFix = code == 36;
        return false;
    case 38:
    case 39:
        passThrough = code == 38;
        return false;
    case 40:
    case 41:
        topLayer = code == 40;
        return false;
    case 44:
        if (const Database* system = runtime.links.SysDataBase) SetGraphic(system->ReadString(8, value(0), 0));
        return false;
    case 45:
        // The opacity is clamped to 0 to 255 before it is narrowed to 16 bits.
        opacity = static_cast<int16_t>(std::clamp(value(0), 0, 255));
        return false;
    case 46:
        if (link::SoundManager* sound = runtime.links.soundManager) sound->Play(2, value(0), 1, 0);
        return false;
    case 47:
        routeWait = value(0);
        return false;
    case 48:
    case 49:
        // stepSize scales both a jump's offsets and the tile that the contact test in StepTouching
        // looks at.
        stepSize = code == 48 ? 1 : 2;
        return false;
    case 50:
    case 51:
    case 52:
        // Codes 50 to 52 give rest patterns 0 to 2, and codes 56 and 57 give 3 and 4, so the two
        // ranges form one run.
        restPattern = static_cast<int16_t>(code - 50);
        return false;
    case 53:
        StepTowardTarget(true, value(0), 0);
        return true;
    case 54:
        StepTowardTarget(false, value(0), value(1));
        return true;
    case 55:
        store.WriteInt(args[0], WrapAdd(store.ReadInt(args[0]), value(1)));
        runtime.mapState.refreshPending = true;
        return false;
    case 56:
    case 57:
        restPattern = static_cast<int16_t>(code - 53);
        return false;
    case 58:
        height = value(0);
        return false;
    default:
        return false;
    }
}

// Only the eight keypad directions step. Direction 5 or anything else takes no step and returns
// false.
bool Character::StepInDirection(int32_t d, bool turnFirst) {
    switch (d) {
    case 1:
        return StepDownLeft(turnFirst);
    case 2:
        return StepDown(turnFirst);
    case 3:
        return StepDownRight(turnFirst);
    case 4:
        return StepLeft(turnFirst);
    case 6:
        return StepRight(turnFirst);
    case 7:
        return StepUpLeft(turnFirst);
    case 8:
        return StepUp(turnFirst);
    case 9:
        return StepUpRight(turnFirst);
    default:
        return false;
    }
}

// The contact tile lies one stepSize along d. With d = 3 and stepSize 2, a character at (10, 4)
// checks (12, 6). The check runs when the event has a trigger reach, or when the step is blocked.
// The step is attempted either way.
bool Character::StepTouching(int32_t d, bool turnFirst) {
    // Only a contact event can be started by the test: for the others the reach and the collision
    // scan (over every event on the map) would decide nothing.
    auto* event = dynamic_cast<MapEvent*>(this);
    if (event && event->MayStartByContact()) {
        const bool reach = event->TriggerRange(false) != 0 || event->TriggerRange(true) != 0;
        if (reach || !CanMove(x, y, d))
            event->CheckContactAt(WrapAdd(x, WrapMul(ColumnOf(d), stepSize)),
                                  WrapAdd(y, WrapMul(RowOf(d), stepSize)));
    }
    return StepInDirection(d, turnFirst);
}

// The offsets are scaled by stepSize before the landing is tested. For dx = 2, dy = 1 and stepSize
// 2, the jump covers (4, 2) and faces right, because |4| > |2|. Then distance = floor(sqrt(20)) =
// 4, and with moveSpeed 4, half = (4 + 15 - 4) / 2 = 7, so jumpRemaining = 14. A zero jump skips
// the facing and CanMove and jumps in place.
bool Character::Jump(int64_t dx, int64_t dy) {
    dx *= stepSize;
    dy *= stepSize;
    const int64_t tx = x + dx;
    const int64_t ty = y + dy;
    if (dx != 0 || dy != 0) {
        if (std::abs(dx) > std::abs(dy))
            Face(dx < 0 ? 4 : 6);
        else
            Face(dy < 0 ? 8 : 2);
        // A landing place outside the 32-bit plane is off every map.
        if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) return false;
        if (!CanMove(static_cast<int32_t>(tx), static_cast<int32_t>(ty), 0)) return false;
    }
    ResetAnimation();
    x = static_cast<int32_t>(tx);
    y = static_cast<int32_t>(ty);
    const double distance = std::floor(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    const int64_t half = (static_cast<int64_t>(distance) + 15 - moveSpeed) / 2;
    // Clamping to half the int32 range keeps jumpRemaining = 2 * jumpHalf from overflowing.
    jumpHalf = static_cast<int32_t>(ClampTo(half, INT32_MIN / 2, INT32_MAX / 2));
    jumpRemaining = 2 * jumpHalf;
    stopTimer = 0;
    return true;
}

bool Character::StepForward() {
    return StepInDirection(direction, false);
}

bool Character::StepForwardTouching() {
    return StepTouching(direction, false);
}

bool Character::StepBackward() {
    // 10 - direction is the opposite keypad direction (2 gives 8, 1 gives 9, 3 gives 7). Direction
    // 5 maps to itself, where StepInDirection does not step.
    if (direction < 1 || direction > 9) return false;
    // The facing stays: the step is taken with the direction held.
    const bool held = directionFix;
    directionFix = true;
    const bool stepped = StepInDirection(10 - direction, true);
    directionFix = held;
    return stepped;
}

void Character::TurnClockwise() {
    // Each table maps a direction to its clockwise neighbour on screen. With eight directions,
    // down (2) turns to down-left (1). With four, down turns to left (4), and a diagonal maps to
    // 0.
    static constexpr int32_t kEight[10] = {0, 4, 1, 2, 7, 0, 3, 8, 9, 6};
    static constexpr int32_t kFour[10] = {0, 0, 4, 0, 8, 0, 2, 0, 6, 0};
    if (direction >= 0 && direction <= 9) Face((eightDirGraphics ? kEight : kFour)[direction]);
}

void Character::TurnCounterClockwise() {
    // The counter-clockwise neighbours: down (2) turns to down-right (3) with eight directions,
    // and to right (6) with four.
    static constexpr int32_t kEight[10] = {0, 2, 3, 6, 1, 0, 9, 4, 7, 8};
    static constexpr int32_t kFour[10] = {0, 0, 6, 0, 2, 0, 8, 0, 4, 0};
    if (direction >= 0 && direction <= 9) Face((eightDirGraphics ? kEight : kFour)[direction]);
}

void Character::RandomTurn() {
    if (Draw() % 2 != 0)
        TurnCounterClockwise();
    else
        TurnClockwise();
}

void Character::RandomFace() {
    // With option 4 the draw picks among the first four entries, the straight facings. With option
    // 8 it picks among all eight.
    static constexpr int32_t kFaces[8] = {8, 6, 4, 2, 1, 3, 7, 9};
    const int32_t option = MoveDirectionsOption();
    if (option != 8 && option != 4) return;
    Face(kFaces[Draw() % option]);
}

namespace {

// Down, left, right, up, then the diagonals: the random moves' order.
constexpr int32_t kRandomMoves[8] = {2, 4, 6, 8, 1, 3, 7, 9};

} // namespace

// As in RandomFace, option 4 reaches only the first four table entries, 2, 4, 6 and 8.
void Character::RandomMove() {
    const int32_t option = MoveDirectionsOption();
    if (option != 8 && option != 4) return;
    StepInDirection(kRandomMoves[Draw() % option], false);
}

void Character::RandomStep() {
    const int32_t option = MoveDirectionsOption();
    if (option != 8 && option != 4) return;
    StepTouching(kRandomMoves[Draw() % option], false);
}

void Character::StepRelativeTo(int64_t tx, int64_t ty, bool away, bool touching) {
    Offsets o = OffsetsTo(*this, tx, ty);
    if (o.dx == 0 && o.dy == 0) return;
    auto step = [&](int32_t d) { return touching ? StepTouching(d, true) : StepInDirection(d, true); };
    // Toward: left when the target is left of us (dx > 0); away: the other way.
    const int32_t across = (o.dx > 0) != away ? 4 : 6;
    const int32_t vertical = (o.dy > 0) != away ? 8 : 2;
    const int32_t option = MoveDirectionsOption();
    // Moving toward with eight directions always steps diagonally when both offsets are nonzero.
    // For dx = 3 and dy = -1, the target is left and below, so the step is 1.
    if (!away && option == 8) {
        slideOnce = true;
        if (o.ax != 0 && o.ay != 0)
            step(o.dx > 0 ? (o.dy > 0 ? 7 : 1) : (o.dy > 0 ? 9 : 3));
        else
            step(o.ax != 0 ? across : vertical);
        return;
    }
    if (away && option == 8 && CurrentRuntime().gameBasicInfo.number(BehaviourVersion) >= 220) {
        slideOnce = true;
        // Moving away steps diagonally only when neither offset exceeds three times the other.
        // With ax = 4 and ay = 1, the test 4 <= 3 fails, so the character steps straight across.
        // With eight directions and a BehaviourVersion below 220, moving away falls through to the
        // four-direction rule below.
        if (o.ax != 0 && o.ay != 0 && 3 * o.ax >= o.ay && o.ax <= 3 * o.ay)
            step(o.dx > 0 ? (o.dy > 0 ? 3 : 9) : (o.dy > 0 ? 1 : 7));
        else
            step(o.ax > o.ay ? across : vertical);
        return;
    }
    // Toward takes this rule only with four directions; away with every other setting.
    if (!away && option != 4) return;
    // An equal distance is broken at random by adding one to either axis. The larger axis is then
    // tried first, and the other axis only when the first step fails and that axis has an offset.
    if (o.ax == o.ay) (Draw() % 2 == 0 ? o.ax : o.ay) += 1;
    if (o.ax > o.ay) {
        if (!step(across) && o.dy != 0) step(vertical);
    } else {
        if (!step(vertical) && o.dx != 0) step(across);
    }
}

void Character::MoveTowardHero() {
    const Hero& hero = CurrentRuntime().hero;
    StepRelativeTo(hero.x, hero.y, false, false);
}

void Character::StepTowardHero() {
    const Hero& hero = CurrentRuntime().hero;
    StepRelativeTo(hero.x, hero.y, false, true);
}

void Character::MoveAwayFromHero() {
    const Hero& hero = CurrentRuntime().hero;
    StepRelativeTo(hero.x, hero.y, true, false);
}

void Character::StepTowardTarget(bool byCharacter, int32_t a, int32_t b) {
    // Coordinate targets are given in tiles and doubled into half-tiles. For a character target, a
    // = -2 is the hero, and a <= -3 is party member -3 - a, so a = -5 is member 2. An out-of-range
    // member or a = -1 finds no target and takes no step.
    if (!byCharacter) return StepRelativeTo(2 * int64_t{a}, 2 * int64_t{b}, false, false);
    Runtime& runtime = CurrentRuntime();
    const Character* target = nullptr;
    if (a == -2) {
        target = &runtime.hero;
    } else if (a <= -3) {
        const int64_t member = -3 - int64_t{a};
        if (member < static_cast<int64_t>(runtime.hero.party.size()))
            target = &runtime.hero.party[static_cast<size_t>(member)];
    } else if (a >= 0) {
        target = runtime.mapState.FindEvent(a);
    }
    if (target) StepRelativeTo(target->x, target->y, false, false);
}

void Character::FaceAwayFromHero() {
    const Hero& hero = CurrentRuntime().hero;
    const Offsets o = OffsetsTo(*this, hero.x, hero.y);
    // With eight directions and BehaviourVersion 220 or later, the facing can be diagonal. For dx
    // = -2 and dy = 4, both offsets are within three times each other, so the character faces 1,
    // down-left, away from the hero. Otherwise it faces along the larger axis, and a tie faces
    // vertically.
    if (MoveDirectionsOption() == 8 && CurrentRuntime().gameBasicInfo.number(BehaviourVersion) >= 220) {
        if (o.dx == 0 && o.dy == 0) return;
        if (o.ax >= 1 && o.ay >= 1 && 3 * o.ax >= o.ay && 3 * o.ay >= o.ax)
            return Face(o.dx < 1 ? (o.dy < 1 ? 7 : 1) : (o.dy < 1 ? 9 : 3));
        if (o.ay >= o.ax) return Face(o.dy < 1 ? 8 : 2);
        return Face(o.dx < 1 ? 4 : 6);
    }
    if (o.ax > o.ay) return Face(o.dx > 0 ? 6 : 4);
    Face(o.dy > 0 ? 2 : 8);
}

void MapEvent::MoveRandomly() {
    // Draws 0 to 3 take a random step (four of six). A draw of 4 steps forward. A draw of 5 stands
    // still and restarts the stop timer.
    const int32_t r = Draw() % 6;
    if (r <= 3)
        RandomStep();
    else if (r == 4)
        StepForwardTouching();
    else
        stopTimer = 0;
}

void MapEvent::ApproachHero() {
    const Hero& hero = CurrentRuntime().hero;
    const Offsets o = OffsetsTo(*this, hero.x, hero.y);
    // Ten tiles or more apart in total: the hero is out of sight.
    if (o.ax + o.ay >= 20) return RandomStep();
    const int32_t r = Draw() % 6;
    if (r <= 3)
        StepTowardHero();
    else if (r == 4)
        RandomStep();
    else
        StepForwardTouching();
}

// The stop timer must exceed 20 * frequency squared before the event moves. Frequency 3 needs more
// than 180. The product is taken in 64 bits.
void MapEvent::MoveByType() {
    const Runtime& runtime = CurrentRuntime();
    if (!runtime.systemState.moveDuringEvents && MainInterpreterRuns()) return;
    if (int64_t{stopTimer} <= 20 * int64_t{frequency} * frequency) return;
    switch (moveType) {
    case 1:
        return RunPageRoute();
    case 2:
        return MoveRandomly();
    case 3:
        return ApproachHero();
    default:
        return;
    }
}

} // namespace tarn
