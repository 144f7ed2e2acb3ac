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
