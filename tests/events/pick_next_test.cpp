// The main interpreter's choice of its next script: reserved common event, map events, autorun common events.
#include <gtest/gtest.h>

#include <map>

#include "events/interpreter_links.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// Records what the interpreter did to one map event: faced and restored count the calls to face
// the hero and restore its direction, and erasedOver keeps the frames given to BeginErase, -1
// until then.
struct FakeEvent {
    int32_t id = 0;
    bool startRequested = false;
    int32_t eraseTimer = -1;
    int32_t trigger = 0;
    CommandList page;
    int faced = 0, restored = 0, erasedOver = -1;
};

// Answers the interpreter's queries from the events vector: the methods ending in At take a
// position in it, while HasEvent, RestoreDirection and BeginErase look an event up by id.
// Refreshing does nothing, refresh requests are only counted, no character moves by a route and
// the map never scrolls.
struct FakeWorld final : link::EventWorld {
    std::vector<FakeEvent> events;
    int refreshes = 0;
    void RefreshEventsIfRequested() override {}
    void RequestEventRefresh() override { ++refreshes; }
    int32_t EventCount() const override { return static_cast<int32_t>(events.size()); }
    const FakeEvent& At(int32_t i) const { return events[static_cast<size_t>(i)]; }
    FakeEvent& At(int32_t i) { return events[static_cast<size_t>(i)]; }
    int32_t EventIdAt(int32_t i) const override { return At(i).id; }
    bool StartRequestedAt(int32_t i) const override { return At(i).startRequested; }
    int32_t EraseTimerAt(int32_t i) const override { return At(i).eraseTimer; }
    int32_t TriggerKindAt(int32_t i) const override { return At(i).trigger; }
    void ClearStartRequestAt(int32_t i) override { At(i).startRequested = false; }
    void FaceHeroForEventAt(int32_t i) override { ++At(i).faced; }
    const CommandList* ActiveCommandsAt(int32_t i) const override { return &At(i).page; }
    FakeEvent* Find(int32_t id) {
        for (FakeEvent& e : events)
            if (e.id == id) return &e;
        return nullptr;
    }
    // Find is non-const, so this const query casts constness away to reuse it without changing
    // anything.
    bool HasEvent(int32_t id) const override { return const_cast<FakeWorld*>(this)->Find(id) != nullptr; }
    void RestoreDirection(int32_t id) override { ++Find(id)->restored; }
    void BeginErase(int32_t id, int32_t frames) override { Find(id)->erasedOver = frames; }
    bool MovesByEventRoute(const link::Character&) const override { return false; }
    bool AnyMovesByEventRoute() const override { return false; }
    bool IsScrolling() const override { return false; }
};

// Every page the tests build ends with the end command.
CommandList Page(std::vector<EventCommand> commands) {
    commands.push_back(Command({kEndOfCommands}));
    return commands;
}

TEST(PickNext, ReservedFirstThenMapEventsThenAutorunCommonEvents) {
    // Common event 1 is an autorun whose condition (variable 9 = 0) holds until it sets variable 9.
    Json spec = Json::Object();
    Json events = CommonEventsJson({{AddVar(kVar0, 1)}, {AddVar(kVar0 + 3, 1), SetVar(kVar0 + 9, 1)}});
    Json autorun = Json::Object();
    for (const auto& [key, value] : events[1].Members())
        autorun.Set(key, value);
    autorun.Set("trigger", 0x20 | 1);
    autorun.Set("conditionVariable", kVar0 + 9);
    Json list = Json::Array();
    list.Push(events[0]);
    list.Push(autorun);
    spec.Set("commonEvents", list);
    ScriptHarness run(spec);

    FakeWorld world;
    FakeEvent touched;
    touched.id = 4;
    touched.startRequested = true;
    touched.page = Page({Command({121, kVar0 + 1, 1, 0, 0x10C})});
    FakeEvent autorunEvent;
    autorunEvent.id = 6;
    autorunEvent.trigger = 1;
    autorunEvent.startRequested = true;
    autorunEvent.page = Page({Command({121, kVar0 + 2, 1, 0, 0x10C}), Command({180, 1})});
    world.events = {touched, autorunEvent};
    // Map events now come from the fake world.
    run.runtime.links.eventWorld = &world;

    run.RunFrame(); // reserved common event 0, then map event 4 in the same frame
    EXPECT_EQ(run.Int(kVar0), 1);
    EXPECT_EQ(run.Int(kVar0 + 1), 1);
    // The touched event was turned to face the hero and had its direction restored, once each, and
    // its start request was cleared.
    EXPECT_EQ(world.events[0].faced, 1);
    EXPECT_EQ(world.events[0].restored, 1);
    EXPECT_FALSE(world.events[0].startRequested);
    // The autorun map event keeps its request and is picked again whenever the interpreter is idle.
    EXPECT_EQ(run.Int(kVar0 + 2), 1);
    // The autorun map event, trigger 1, was neither faced nor cleared.
    EXPECT_EQ(world.events[1].faced, 0);
    EXPECT_TRUE(world.events[1].startRequested);
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 2), 2);
    EXPECT_EQ(run.Int(kVar0 + 3), 0) << "the autorun common event waits behind the map event";

    // Withdrawing the map event's request lets the autorun common event run at last.
    world.events[1].startRequested = false;
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 3), 1);
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 3), 1) << "its condition no longer holds";
}

TEST(PickNext, MapEventErasingItselfEndsAndLetsTheNextOneStart) {
    ScriptHarness run({Script{}});
    // With no reserved common event, only the two map events compete.
    run.runtime.gameSystem.reservedCommonEvent = -1;
    FakeWorld world;
    FakeEvent first;
    first.id = 2;
    first.startRequested = true;
    // Command 173 with -1 and 12 makes the running event, id 2, begin erasing itself over 12
    // frames, and ends its script before it sets variable 0.
    first.page = Page({Command({173, -1, 12}), Command({121, kVar0, 1, 0, 0x10C})});
    FakeEvent second;
    second.id = 3;
    second.startRequested = true;
    second.page = Page({Command({121, kVar0 + 1, 1, 0, 0x10C})});
    world.events = {first, second};
    run.runtime.links.eventWorld = &world;

    // In this one frame the erase happens, the script ends and event 3 is picked.
    run.RunFrame();
    EXPECT_EQ(world.events[0].erasedOver, 12);
    EXPECT_EQ(run.Int(kVar0), 0) << "the erased event's script ended";
    EXPECT_EQ(run.main.eventId, 3) << "the next event was picked at once";
    EXPECT_EQ(run.Int(kVar0 + 1), 0) << "and runs from the next frame";
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 1), 1);
}

} // namespace
} // namespace tarn::test
