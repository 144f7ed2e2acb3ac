// Tests of event triggers: start requests by kind, reach, counters, contact, autorun and the refusals.
#include <gtest/gtest.h>

#include "support/small_map.h"
#include "world/world_events.h"

namespace tarn {
namespace {

using test::MakePage;
using test::MakeStoredEvent;
using test::SmallMap;
using test::WorldFixture;

constexpr Hero::TriggerMask kAll{true, true, true, true, true};
constexpr Hero::TriggerMask kActionKey{true, false, false, false, false};

struct TriggerFixture : WorldFixture {
    explicit TriggerFixture(SmallMap layout = SmallMap(20, 15)) {
        layout.Install(runtime);
        map().events.reserve(16);
        PlaceHero(4, 4, 2);
    }
    void PlaceHero(int32_t x, int32_t y, int16_t direction) {
        hero().x = x;
        hero().y = y;
        hero().direction = direction;
    }
    // An event of `trigger` at half-tile (x, y); solid with a graphic, or walkable without one.
    MapEvent& Add(int32_t id, uint8_t trigger, int32_t x, int32_t y, bool solid,
                  std::vector<uint8_t> reach = {0, 0, 0}) {
        EventPage page = MakePage(trigger);
        page.graphicFile = solid ? "event.png" : "";
        page.movement.options = 0x03; // not pass-through
        page.extraBytes = std::move(reach);
        MapEvent& event = map().events.emplace_back(map().mapNumber, MakeStoredEvent(id, 0, 0, {page}));
        event.x = x;
        event.y = y;
        event.startRequested = false;
        return event;
    }
};

TEST(EventTriggers, ActionKeyUnderFootAndAhead) {
    TriggerFixture f;
    MapEvent& under = f.Add(1, 0, 4, 4, false);
    MapEvent& ahead = f.Add(2, 0, 4, 5, true);
    MapEvent& aheadWalkable = f.Add(3, 0, 5, 5, false);
    EXPECT_TRUE(f.hero().CheckEventsHere(kActionKey));
    EXPECT_TRUE(under.startRequested);
    EXPECT_FALSE(ahead.startRequested);
    EXPECT_TRUE(f.hero().CheckEventsAhead(kActionKey));
    EXPECT_TRUE(ahead.startRequested);
    EXPECT_FALSE(aheadWalkable.startRequested); // ahead needs a solid event
    // The mask decides the kinds.
    ahead.ClearStartRequest();
    EXPECT_FALSE(f.hero().CheckEventsAhead({false, false, false, true, true}));
    EXPECT_FALSE(ahead.startRequested);
}

TEST(EventTriggers, ActionKeyAcrossACounter) {
    SmallMap layout(20, 15);
    layout.Set(0, 2, 2, layout.Tile(0x80)); // a counter: whole tile (2, 2), half-tiles 4..5
    TriggerFixture f(layout);
    f.PlaceHero(4, 3, 2);
    MapEvent& beyond = f.Add(1, 0, 4, 6, true); // one whole tile past the counter's cell (4, 4)
    EXPECT_TRUE(f.hero().CheckEventsAhead(kActionKey));
    EXPECT_TRUE(beyond.startRequested);
    // Without the counter nothing is reached.
    TriggerFixture plain;
    plain.PlaceHero(4, 3, 2);
    MapEvent& far = plain.Add(1, 0, 4, 6, true);
    EXPECT_FALSE(plain.hero().CheckEventsAhead(kActionKey));
    EXPECT_FALSE(far.startRequested);
}

TEST(EventTriggers, ReachWidensTheHereTest) {
    struct Case {
        int32_t x, y;
        bool requested;
    };
    // Extra bytes (0, 2, 1): 2 half-tiles across, 1 down, on both sides, hero at (4, 4).
    const Case cases[] = {{6, 5, true}, {2, 3, true}, {7, 4, false}, {4, 6, false}, {1, 4, false}, {4, 2, false}};
    for (const Case& c : cases) {
        TriggerFixture f;
        MapEvent& event = f.Add(1, 3, c.x, c.y, false, {0, 2, 1});
        EXPECT_EQ(event.TriggerRange(false), 2);
        EXPECT_EQ(event.TriggerRange(true), 1);
        EXPECT_EQ(f.hero().CheckEventsHere(kAll), c.requested) << c.x << "," << c.y;
        EXPECT_EQ(event.startRequested, c.requested);
    }
}

TEST(EventTriggers, TouchAndContact) {
    TriggerFixture f;
    // Touch at the hero's step target: solid touch and contact events there.
    MapEvent& touch = f.Add(1, 3, 4, 5, true);
    MapEvent& contactSolid = f.Add(2, 4, 5, 5, true);
    MapEvent& touchWalkable = f.Add(3, 3, 3, 5, false);
    EXPECT_TRUE(f.hero().CheckTouchAt(4, 5));
    EXPECT_TRUE(touch.startRequested && contactSolid.startRequested);
    EXPECT_FALSE(touchWalkable.startRequested);

    // A solid contact event walking into the hero; a walkable one standing on the hero.
    MapEvent& walker = f.Add(4, 4, 4, 3, true);
    walker.CheckContactAt(4, 4);
    EXPECT_TRUE(walker.startRequested);
    MapEvent& mat = f.Add(5, 4, 4, 4, false);
    mat.CheckTriggers();
    EXPECT_TRUE(mat.startRequested);
    MapEvent& solidStanding = f.Add(6, 4, 4, 4, true);
    solidStanding.CheckTriggers();
    EXPECT_FALSE(solidStanding.startRequested); // standing contact needs a walkable event
    MapEvent& walkableWalker = f.Add(7, 4, 4, 3, false);
    walkableWalker.CheckContactAt(4, 4);
    EXPECT_FALSE(walkableWalker.startRequested); // walking contact needs a solid event
    // A jumping event never starts by these tests.
    MapEvent& jumper = f.Add(8, 4, 4, 4, false);
    jumper.jumpRemaining = 5;
    jumper.CheckTriggers();
    EXPECT_FALSE(jumper.startRequested);
}

TEST(EventTriggers, ABlockedTouchingStepStartsOnlyAnIdleContactEvent) {
    TriggerFixture f; // the hero at (4, 4)
    MapEvent& contact = f.Add(1, 4, 4, 3, true);
    MapEvent& action = f.Add(2, 0, 4, 5, true);
    EXPECT_FALSE(contact.StepDownTouching(true));
    EXPECT_TRUE(contact.startRequested);
    EXPECT_EQ(contact.y, 3);
    EXPECT_FALSE(action.StepUpTouching(true));
    EXPECT_FALSE(action.startRequested) << "only a contact page is started by walking into the hero";
    contact.startRequested = false;
    f.mainInterpreter.running = true;
    EXPECT_FALSE(contact.StepDownTouching(true));
    EXPECT_FALSE(contact.startRequested) << "nothing starts while the main interpreter runs";
}

TEST(EventTriggers, AutorunAsksEveryFrameEvenWhileTheMainInterpreterRuns) {
    TriggerFixture f;
    MapEvent& autorun = f.Add(1, 1, 10, 10, false);
    MapEvent& under = f.Add(2, 0, 4, 4, false);
    MapEvent& contact = f.Add(3, 4, 4, 4, false);
    f.mainInterpreter.running = true;
    for (int frame = 0; frame < 3; ++frame) {
        autorun.ClearStartRequest();
        f.map().Update();
        EXPECT_TRUE(autorun.startRequested) << frame;
    }
    EXPECT_FALSE(contact.startRequested);
    EXPECT_FALSE(f.hero().CheckEventsHere(kAll));
    EXPECT_FALSE(f.hero().CheckEventsAhead(kAll));
    EXPECT_FALSE(f.hero().CheckTouchAt(4, 4));
    EXPECT_FALSE(under.startRequested);
    f.mainInterpreter.running = false;
    f.map().Update();
    EXPECT_TRUE(contact.startRequested);
}

TEST(EventTriggers, ErasingOrCommandlessEventsAreNeverRequested) {
    TriggerFixture f;
    MapEvent& erasing = f.Add(1, 0, 4, 4, false);
    erasing.BeginErase(30);
    MapEvent& empty = f.Add(2, 0, 4, 4, false);
    empty.stored.pages[0].commands.clear(); // served from the event's own copy
    MapEvent& autorunEmpty = f.Add(3, 1, 4, 4, false);
    autorunEmpty.stored.pages[0].commands.clear();
    f.hero().CheckEventsHere(kAll);
    f.map().Update();
    EXPECT_FALSE(erasing.startRequested);
    EXPECT_FALSE(empty.startRequested);
    EXPECT_FALSE(autorunEmpty.startRequested);
}

TEST(EventTriggers, AheadWrapsAtTwiceTheWidthLessOne) {
    // On a looping map 10 tiles wide, facing right from x = 19 gives tx = 20 - 19 = 1 (not 0): an
    // event at x = 2 is within the near-across test, as games know it.
    TriggerFixture f(SmallMap(10, 10).Loop(true, false));
    f.PlaceHero(19, 4, 6);
    MapEvent& event = f.Add(1, 0, 2, 4, true);
    EXPECT_TRUE(f.hero().CheckEventsAhead(kActionKey));
    EXPECT_TRUE(event.startRequested);
}

} // namespace
} // namespace tarn
