// Hero: the player's character and the five party members that follow it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "world/character.h"

namespace tarn {

class GameBasicInfo;

// One instance lives in the Runtime and is replaced by copy-assignment at every reset and load.
// The party members are plain Characters held by value; the follower trail is the Character field
// `trail`.
class Hero : public Character {
public:
    static constexpr int32_t kPartySize = 5;

    // Defaults with the current game's settings and the live hero shadow number.
    Hero();
    // The same with the given settings (the Runtime builds its hero before it is installed).
    Hero(const GameBasicInfo& info, int16_t heroShadow);

    void Assign(const Hero& other) { *this = other; }

    // The hero is always drawn whole and plainly.
    void Refresh() override;
    // Called by every step the hero makes: onto the front of the trail, or in lockstep mode kept as
    // the one step the party repeats. `lockstep` is also known as followLastStep, with that step
    // called `lastStepDirection` there.
    void RecordStep(int32_t d);

    // Per frame, after the interpreters: input, motion, followers, scroll, loop wrap, routes and
    // triggers (hero.cpp).
    void Update();
    // The hero's steps by input: the touch test at the step's target, then the plain step.
    bool MoveDown(bool turnFirst) { return MoveInDirection(2, turnFirst); }
    bool MoveLeft(bool turnFirst) { return MoveInDirection(4, turnFirst); }
    bool MoveRight(bool turnFirst) { return MoveInDirection(6, turnFirst); }
    bool MoveUp(bool turnFirst) { return MoveInDirection(8, turnFirst); }
    bool MoveDownLeft(bool turnFirst) { return MoveInDirection(1, turnFirst); }
    bool MoveDownRight(bool turnFirst) { return MoveInDirection(3, turnFirst); }
    bool MoveUpLeft(bool turnFirst) { return MoveInDirection(7, turnFirst); }
    bool MoveUpRight(bool turnFirst) { return MoveInDirection(9, turnFirst); }
    bool MoveInDirection(int32_t d, bool turnFirst);
    // The party: each member follows the trail (or repeats the hero's step in lockstep), then moves.
    // A trail index beyond the trail (a spacing of 20 or more) takes no step.
    void UpdateFollowers();
    // Every member onto the hero; the trail back to 100 empty steps.
    void GatherParty();
    // Placed at (x, y) in `unit` (1 half-tiles, 0 tiles), with the view centred on the hero.
    void PlaceAndCentre(int32_t placeX, int32_t placeY, int32_t unit);
    // The hero-and-party section (character_save.cpp): the hero, the five members, the two flags and
    // the trail. A party count other than five or a trail that cannot fit is damage.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer);

    // Which trigger kinds (0 action key .. 4 contact) a test may start.
    using TriggerMask = std::array<bool, 5>;
    // Start requests (event_triggers.cpp); each answers whether an event was requested, and does
    // nothing while the main interpreter runs an event.
    bool CheckEventsHere(const TriggerMask& mask);
    bool CheckEventsAhead(const TriggerMask& mask);
    bool CheckTouchAt(int32_t targetX, int32_t targetY);

    // Fields, in the record's order (after the Character's).
    bool touchPending = false;
    bool lockstep = false;
    int32_t lastHeroStep = 0;
    std::vector<Character> party;
};

} // namespace tarn
