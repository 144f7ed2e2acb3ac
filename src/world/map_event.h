// MapEvent: a running map event, a Character with its stored event, active page and own interpreter.
#pragma once

#include <cstdint>
#include <vector>

#include "data/event_command.h"
#include "data/map_event_data.h"
#include "events/interpreter.h"
#include "world/character.h"

namespace tarn {

// Lifetimes: a MapEvent owns its copy of the stored event and 0 or 1 interpreters of its own (for a
// parallel page). `page` and `commands` point into that copy, so a page change copies nothing; the
// own interpreter runs `commands` of this same event. Copying or moving the event points page,
// commands and interpreter at the new event's own copy, so nothing ever points into an event that
// is gone.
// Pages: each page's conditions read the variable store; the left operand's self-variable ids are
// rebased onto this event's own (see CheckPageConditions).
bool CheckPageConditions(const PageCondition& condition, int32_t eventId);

// What an event without an active page serves: a blank page, whose command list is empty.
const EventPage& BlankEventPage();

class MapEvent : public Character {
public:
    // Character defaults for the stored event: its id, no page, pass-through, placed at the stored
    // tile position; then the initial page and Refresh (map_event.cpp).
    MapEvent(int32_t eventMapNumber, MapEventData storedEvent);
    MapEvent(const MapEvent& other);
    MapEvent(MapEvent&& other) noexcept;
    MapEvent& operator=(const MapEvent& other);
    MapEvent& operator=(MapEvent&& other) noexcept;
    ~MapEvent() override = default;

    // Chooses the active page (the last whose conditions hold) and takes what it gives.
    void Refresh() override;
    // Per frame: erase fade, motion, loop wrap, triggers and the own interpreter.
    void Update();
    // The erase fade of `frames` frames; 0 makes the event transparent at once.
    void BeginErase(int32_t frames);
    bool IsWalkable() const;
    // The page route (move type 1): the route runner with contact-checking steps. It is the record's
    // own RunMoveRoute; the name differs because Character's forced-route runner is a link override.
    void RunPageRoute() { RunRoute(true); }
    // Move types 2 and 3, and the per-frame choice among the three types (while no event holds the
    // map, or moving during events is allowed, and the event has stood long enough for its frequency).
    void MoveRandomly();
    void ApproachHero();
    void MoveByType();
    // Turns toward the hero once for a run of the main interpreter; RestoreDirection undoes it.
    void FaceHeroForEvent();
    void RestoreDirection();
    // The text-entry field of the event's own interpreter, when it has one (once per drawn frame).
    void DrawTextEntry();

    // Triggers (event_triggers.cpp).
    int32_t TriggerRange(bool vertical) const;
    void RequestStart(int32_t arg);
    void ClearStartRequest() { startRequested = false; }
    // A contact-trigger page while the main interpreter is idle: only then can a contact start it.
    bool MayStartByContact() const;
    void CheckContactAt(int32_t targetX, int32_t targetY);
    void CheckTriggers();
    // link::Character, as the variable operation plus reads a map event.
    int32_t ActivePage() const override { return activePage; }
    int32_t ActiveTriggerKind() const override { return activePage >= 0 ? trigger : 0; }
    bool IsErasedOrFading() const override { return erased || eraseTotal != -1; }

    // Fields, in the record's order (after the Character's).
    int32_t mapNumber;
    std::vector<Interpreter> ownInterpreter;
    int32_t activePage = -1;
    const EventPage* page = &BlankEventPage(); // the active page in `stored`; never null
    int32_t trigger = 0; // EventTrigger: 0 action key, 1 autorun, 2 parallel, 3 hero touch, 4 contact
    bool startRequested = false;
    MapEventData stored;
    const CommandList* commands = &BlankEventPage().commands; // the active page's; never null
    int32_t eraseRemaining = -1;
    int32_t eraseTotal = -1; // -1: not erasing
    int32_t eraseStartOpacity = 0;

private:
    // The last page index whose conditions hold, searched from the last page; -1 when none.
    int32_t FindActivePage() const;
    // Points page and commands at the active page of this event's own `stored` (the blank page when
    // none is active or the index is out of range), and the own interpreter from `previous` to them.
    void ServeActivePage(const CommandList* previous);
};

} // namespace tarn
