// Character: the record of everything that stands on the map (hero, party members, map events).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/move_route.h"
#include "data/shared_text.h"
#include "data/small_byte_list.h"
#include "events/store_links.h"

namespace tarn {

class GameBasicInfo;

// Lifetimes: a Character owns its texts, lists and routes and holds no pointer to anything, so it
// is copied whole (a snapshot, a reset's replacement). It reaches the running map, the hero and the
// game settings through CurrentRuntime() at the moment an operation runs.
//
// Units: `x`/`y` in half-tiles, `pixelX`/`pixelY` in quarter pixels; standing means
// pixel = 2 * TileSize * position. Directions are numpad digits.
//
// `Refresh` is the record's own virtual operation; the overrides of link::Character are how the
// variable store reads and writes characters, not behaviour of the record.
class Character : public link::Character {
public:
    // Defaults, then ApplyGameSettings with the current game's settings.
    Character();
    // The same with the given settings (the Runtime builds its hero before it is installed).
    explicit Character(const GameBasicInfo& info);
    Character(const Character&) = default;
    Character& operator=(const Character&) = default;
    Character(Character&&) = default;
    Character& operator=(Character&&) = default;
    ~Character() override = default;

    // Characters and party members do nothing; the hero and map events refresh their looks.
    virtual void Refresh() {}

    void ApplyGameSettings();
    void ApplyGameSettings(const GameBasicInfo& info);
    void SetGraphic(const std::string& name) override;
    // The same for a name held shared (a page's graphic file), which the character then shares too.
    void SetGraphicText(SharedText text);

    // Facings: nothing at all with `directionFix`; otherwise the direction and stopTimer = 0. With
    // four-direction sheets a diagonal keeps the horizontal facing it has, else takes the vertical.
    void FaceDown();
    void FaceLeft();
    void FaceRight();
    void FaceUp();
    void FaceDownLeft();
    void FaceDownRight();
    void FaceUpLeft();
    void FaceUpRight();
    // The facing operation of direction `d` (1..9 but 5); nothing for other values.
    void Face(int32_t d);
    // Faces the hero: diagonally when neither axis outweighs the other three to one.
    void FaceHero();

    void ResetStopTimer() { stopTimer = 0; }
    // Stores and returns betweenTiles: the drawing position is not on the half-tile position.
    bool IsBetweenTiles() override;
    bool IsMoving() const { return betweenTiles || wasBetweenTiles || wasBetweenTiles2; }
    bool IsJumping() const { return jumpRemaining > 0; }
    bool HasGraphic() const { return !graphicName.empty() || tileGraphic != -1; }
    int32_t TileTag() const;
    // Screen position in pixels; `wrap` adds the map's size while the position is left of (above)
    // the screen on a looping map.
    int32_t ScreenX(bool wrap) const;
    int32_t ScreenY(bool wrap) const;

    // The character-effect command's three effects. The shake is also known as SetCycleEffect and
    // the colour cycle as SetPackedEffect; they take the same values.
    void SetColourEffect(int32_t colour, int32_t frames) override;
    void SetShakeEffect(int32_t ampX, int32_t ampY, int32_t count, int32_t frames) override;
    void SetColourCycle(int32_t colour, int32_t mode, int32_t frames) override;

    // Collision (passability.cpp).
    bool CanMove(int32_t fromX, int32_t fromY, int32_t d) const;
    bool IsFreeOfEventsAt(int32_t cellX, int32_t cellY) const;

    // Placing, stepping and the per-frame update (character_motion.cpp).
    void PlaceAt(int32_t placeX, int32_t placeY, int32_t unit) override;
    // The drawing position put on the half-tile position: the character stands there.
    void StandOnPosition();
    bool StepDown(bool turnFirst);
    bool StepLeft(bool turnFirst);
    bool StepRight(bool turnFirst);
    bool StepUp(bool turnFirst);
    bool StepDownLeft(bool turnFirst);
    bool StepDownRight(bool turnFirst);
    bool StepUpLeft(bool turnFirst);
    bool StepUpRight(bool turnFirst);
    void Update();
    void AdvanceStep();
    void UpdateStanding();
    void UpdateJump();
    void ResetAnimation();

    // Move routes (move_routes.cpp). One run of the active route with plain steps: forced routes and
    // the hero's own route. Commands run until a move, a facing or a wait ends the run.
    void RunMoveRoute() final;
    // The route given by an event command: parks the page route (once) and runs its first step.
    void StartForcedRoute(MoveRoute given) final;
    // The operations behind the route codes. Offsets to the hero or a target are taken the shorter
    // way round on looping maps; "option" is the game's movement-directions option, 8 or 4.
    bool Jump(int64_t dx, int64_t dy);
    bool StepInDirection(int32_t d, bool turnFirst);
    bool StepForward();
    bool StepBackward();
    void TurnClockwise();
    void TurnCounterClockwise();
    void RandomTurn();
    void RandomFace();
    void RandomMove();
    void MoveTowardHero();
    void MoveAwayFromHero();
    void FaceAwayFromHero();
    // Toward map event / hero (-2) / party member (-3 - i) `a` when `byCharacter`, else toward tile
    // (a, b). Nothing when there is no such character (-1, an event the map does not hold, a member
    // beyond the party).
    void StepTowardTarget(bool byCharacter, int32_t a, int32_t b);
    // The contact-checking steps of map events' own routes: a step that is blocked, or taken by an
    // event with a trigger reach, first tests contact with the hero at its target.
    bool StepTouching(int32_t d, bool turnFirst);
    bool StepDownTouching(bool turnFirst) { return StepTouching(2, turnFirst); }
    bool StepLeftTouching(bool turnFirst) { return StepTouching(4, turnFirst); }
    bool StepRightTouching(bool turnFirst) { return StepTouching(6, turnFirst); }
    bool StepUpTouching(bool turnFirst) { return StepTouching(8, turnFirst); }
    bool StepForwardTouching();
    void RandomStep();
    void StepTowardHero();

    // The character record of the save sections (character_save.cpp), on the save buffer. The reader
    // stops at a short read, leaving the later fields as they were. The drawing position is not saved: a
    // character read whole stands on its saved position rather than gliding there from wherever it was.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer);

    // Quarter pixels per frame at the current speed, and the animation time the pattern waits for.
    int32_t StepPixels() const;
    int32_t AnimationWait() const;

    // link::Character.
    int32_t PositionX() const override { return x; }
    int32_t PositionY() const override { return y; }
    void SetPositionX(int32_t halfTiles) override { x = halfTiles; }
    void SetPositionY(int32_t halfTiles) override { y = halfTiles; }
    int32_t Height() const override { return height; }
    void SetHeight(int32_t pixels) override { height = pixels; }
    bool HasPageExtraByte() const override { return !extraBytes.empty(); }
    uint8_t PageExtraByte() const override { return extraBytes.empty() ? 0 : extraBytes[0]; }
    void SetPageExtraByte(uint8_t value) override {
        if (!extraBytes.empty()) extraBytes[0] = value;
    }
    int32_t Direction() const override { return direction; }
    void SetDirection(int32_t d) override { direction = static_cast<int16_t>(d); }
    bool HasEightDirections() const override { return eightDirGraphics; }
    std::string GraphicName() const override { return graphicName.str(); }
    int32_t Id() const override { return id; }
    int32_t DrawX() const override { return pixelX; }
    int32_t DrawY() const override { return pixelY; }
    int32_t AnimationPattern() const override { return pattern; }
    bool HasTallCollision() const override { return tall; }
    int32_t PageExtraByteAt(int32_t k) const override {
        return static_cast<uint32_t>(k) < extraBytes.size() ? extraBytes[static_cast<uint32_t>(k)] : -1;
    }

    // Fields, in the record's order. Those the original leaves unset until first written (`erased`,
    // `movedThisFrame`, the shake amplitudes, `wasBetweenTiles2`) start at 0 here.
    SharedText graphicName;
    int32_t id = -2; // -2 the hero, -3 - i party member i, 0 or more a map event
    int32_t x = 0;
    int32_t y = 0;
    int32_t pixelX = 0;
    int32_t pixelY = 0;
    int32_t tileGraphic = -1;
    int16_t opacity = 255;
    int16_t blendMode = 0;
    int16_t direction = 2;
    int16_t pattern = 1;
    int16_t restPattern = 1;
    int16_t pageDirection = 2;
    int16_t graphicKind = 0; // 0 plain, 1 "T.png", 2 "TX.png", -1 "$.png"
    bool forcedRoute = false;
    bool passThrough = false;
    bool isHero = false;
    bool eightDirGraphics = false;
    int16_t moveType = 0; // 0 none, 1 custom route, 2 random, 3 approach the hero
    int16_t moveSpeed = 3;
    int16_t animSpeed = 2;
    int16_t frequency = 6;
    int16_t animPhase = 0;
    int16_t patternBase = 1;
    int32_t stopTimer = 0;
    int32_t jumpRemaining = 0;
    int32_t jumpHalf = 0;
    int32_t routeWait = 0;
    int32_t savedDirection = 0;
    MoveRoute route;
    MoveRoute savedRoute;
    int16_t routeIndex = 0;
    int16_t savedRouteIndex = 0;
    bool walkAnimation = true;
    bool stepAnimation = false;
    bool directionFix = false;
    bool topLayer = false;
    bool facedHero = false;
    int32_t stepSize = 1;
    bool tall = false;
    bool slideAlways = false;
    bool slideOnce = false;
    int16_t loadedShadow = -1;
    bool erased = false;
    bool isPartyMember = false;
    bool movedThisFrame = false;
    bool betweenTiles = false;
    bool wasBetweenTiles = false;
    int32_t height = 0;
    std::vector<int32_t> spareList;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    int32_t tintColour = 0; // (R+100)*65536 + (G+100)*256 + (B+100)
    int32_t tintTotal = 1;
    int32_t tintRemaining = 0;
    int32_t shakeAmpX = 0;
    int32_t shakeAmpY = 0;
    int32_t shakeCount = 0;
    int32_t shakePeriod = 1;
    int32_t shakePhase = 0;
    int32_t shakeOffsetX = 0;
    int32_t shakeOffsetY = 0;
    int32_t cycleColour = 0;
    int32_t cyclePeriod = 0;
    int32_t cyclePhase = 0;
    int32_t cycleMode = 0; // 0 up and down, 1 one way
    int32_t lastStepDirection = 0;
    bool wasBetweenTiles2 = false;
    SmallByteList extraBytes{0}; // [0] shadow number, [1] and [2] trigger reach across and down
    std::vector<int32_t> trail;  // the hero's follower trail, newest first
    double animAccumulator = 0.0;

protected:
    // The route runner behind both runs; `pageRoute` for a map event's own route (contact-checking
    // steps, always waiting for a step to end, no refusal of self variables).
    void RunRoute(bool pageRoute);

private:
    // One route command, its arguments already rebased; true when it ends the run of this frame.
    bool RunRouteCommand(int32_t code, const int32_t* args, bool pageRoute);
    // Toward (or away from) the half-tile position (tx, ty), as the approach commands step.
    void StepRelativeTo(int64_t tx, int64_t ty, bool away, bool touching);
    // The facing operations' common rule.
    void Turn(int32_t to);
    bool StepStraight(int32_t d, bool turnFirst);
    bool StepDiagonal(int32_t d, int32_t vertical, int32_t horizontal, bool turnFirst);
    // The straight step or slide along `d` that a step has decided on.
    void MoveAlong(int32_t d, int32_t facing);
    bool CanMoveOnce(int32_t fromX, int32_t fromY, int32_t d) const;
};

} // namespace tarn
