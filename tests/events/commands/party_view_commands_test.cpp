// The character, shake, scroll and effect commands: party places, shake channels, scroll amounts and effect values.
#include <gtest/gtest.h>

#include <array>

#include "data/error_location.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/world_scripts.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

using Places = std::array<std::string, 6>;
// Id of a string variable. The "name from a variable" cases read it directly, or through kVar0,
// which holds this id.
constexpr int32_t kStrVar = 3000001;

// A 30 x 20 map (or the size given) with map event 1; the hero at (1, 1).
class PartyViewCommands : public ::testing::Test {
protected:
    // Builds the map with map event 1 (default 30 x 20; SmallMapScroll passes 12 x 10). The start
    // map must be entered before any command runs, because the commands act on the current map and
    // the hero.
    explicit PartyViewCommands(int32_t width = 30, int32_t height = 20)
        : run(WorldScriptGame({}, {{1, 2, 2, 0, {{}}}}, width, height)) {
        EXPECT_TRUE(run.EnterStartMap());
    }

    // Runs one command plus the end marker for one frame as map event 1, outside any common event
    // (-1). The list is a fixture member, so it outlives the run that points at it. waitScroll is
    // copied out before the local interpreter is destroyed.
    void RunOnce(std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
        list = {Command(std::move(ints), 0, std::move(strings)), Command({kEndOfCommands})};
        Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, 1, -1);
        run.runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
        waitScroll = interpreter.waitScroll;
    }

    // Place 0 is the hero and places 1..5 are the party members in order, giving the six places
    // the command numbers 1..6.
    Character& Place(size_t k) { return k == 0 ? run.runtime.hero : run.runtime.hero.party[k - 1]; }
    Places Graphics() {
        Places places;
        for (size_t k = 0; k < 6; ++k)
            places[k] = Place(k).graphicName;
        return places;
    }
    // A shorter list such as {"x"} leaves the remaining strings empty, so it also empties those
    // places.
    void SetGraphics(const Places& places) {
        for (size_t k = 0; k < 6; ++k)
            Place(k).SetGraphic(places[k]);
    }

    WorldHarness run;
    CommandList list;
    bool waitScroll = false;
};

TEST_F(PartyViewCommands, CharacterOperationsOnTheSixPlaces) {
    struct Case {
        const char* what;
        std::vector<int32_t> ints;
        std::vector<std::string> strings;
        Places before, after;
        bool reported = false;
    };
    const Places full = {"a", "b", "c", "d", "e", "f"};
    // Integer 1 is the operation and integer 2 the place, 1..6. Operation 4 keeps a sub-operation
    // in bits 4 and up. With 0x100, the name comes from the variable id in integer 3. Places 0 and
    // 7 change nothing and give one report each. Operations 5 and up change nothing silently.
    const Case cases[] = {
        {"insert at 1", {270, 1, 1}, {"n"}, full, {"n", "a", "b", "c", "d", "e"}},
        {"insert at 6", {270, 1, 6}, {"n"}, full, {"a", "b", "c", "d", "e", "n"}},
        {"set at 3", {270, 2, 3}, {"n"}, full, {"a", "b", "n", "d", "e", "f"}},
        {"empty 2", {270, 0, 2}, {}, full, {"a", "", "c", "d", "e", "f"}},
        {"empty every match, the hero too", {270, 3}, {"a"}, {"a", "b", "a", "", "a", "c"}, {"", "b", "", "", "", "c"}},
        {"close the gaps", {270, 4}, {}, {"a", "", "b", "c", "", ""}, {"a", "b", "c", "", "", ""}},
        {"close the gaps of an empty party", {270, 4}, {}, {}, {}},
        {"empty all", {270, 4 | 1 << 4}, {}, full, {}},
        {"place 0", {270, 2, 0}, {"n"}, full, full, true},
        {"place 7", {270, 0, 7}, {}, full, full, true},
        {"operations 5 and up", {270, 5, 1}, {"n"}, full, full},
        {"the stored escape and runs of backslashes",
         {270, 2, 1},
         {"x\x01\x02\x01\\\\y\\\\\\z"},
         full,
         {"x\\y\\z", "b", "c", "d", "e", "f"}},
        {"a name from a string variable", {270, 2 | 0x100, 2, kStrVar}, {}, full, {"a", "s", "c", "d", "e", "f"}},
        {"a name from the variable that a variable names",
         {270, 2 | 0x100, 2, kVar0},
         {},
         full,
         {"a", "s", "c", "d", "e", "f"}},
    };
    run.runtime.variableStore.WriteString(kStrVar, "s");
    run.runtime.variableStore.WriteInt(kVar0, kStrVar);
    // After every case each member's extraBytes[0] must be 5, the low byte of 0x105, and
    // loadedShadow -1. The loop presets both to 9 so the checks prove the command rewrote them.
    run.runtime.systemState.heroShadow = 0x105;
    for (const Case& c : cases) {
        SetGraphics(c.before);
        for (Character& member : run.runtime.hero.party) {
            member.extraBytes[0] = 9;
            member.loadedShadow = 9;
        }
        run.recorder.reports.clear();
        RunOnce(c.ints, c.strings);
        EXPECT_EQ(Graphics(), c.after) << c.what;
        for (const Character& member : run.runtime.hero.party) {
            EXPECT_EQ(member.extraBytes[0], 5) << c.what << ": the hero's shadow's low byte, every time";
            EXPECT_EQ(member.loadedShadow, -1) << c.what;
        }
        // Only the out-of-range place cases are marked reported.
        ASSERT_EQ(run.recorder.reports.size(), c.reported ? 1u : 0u) << c.what;
    }
    SetGraphics(full);
    RunOnce({270, 2, 0}, {"n"});
    EXPECT_EQ(run.recorder.reports[0].message, Translate(kMsgCharacterOpBelowFirst));
    EXPECT_EQ(run.recorder.reports[0].detail, Translate(kMsgCharacterOpAtLeastFirst));
    run.recorder.reports.clear();
    // Insertion past the sixth place gives its own message pair, distinct from the below-first
    // pair above.
    RunOnce({270, 1, 7}, {"n"});
    EXPECT_EQ(run.recorder.reports[0].message, Translate(kMsgCharacterOpAboveSixth));
    EXPECT_EQ(run.recorder.reports[0].detail, Translate(kMsgCharacterOpAtMostSixth));
}

TEST_F(PartyViewCommands, PartySettings) {
    const Places full = {"a", "b", "c", "d", "e", "f"};
    SetGraphics(full);
    // Sub-operation 7 saves the six names and 8 restores them.
    RunOnce({270, 4 | 7 << 4});
    SetGraphics({"x"});
    RunOnce({270, 4 | 8 << 4});
    EXPECT_EQ(Graphics(), full) << "saved and put back";
    // The saved names live in characterCommandTexts. Writing a two-name list there and restoring
    // shows that places past the list's end come back empty.
    run.runtime.systemState.characterCommandTexts = {"p", "q"};
    RunOnce({270, 4 | 8 << 4});
    EXPECT_EQ(Graphics(), (Places{"p", "q"})) << "a shorter list empties the rest";

    // Sub-operation 5 makes all six places fully transparent. Sub-operation 6 sets opacity 255,
    // checked here on the last place.
    RunOnce({270, 4 | 5 << 4});
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(Place(k).opacity, 0) << k;
    RunOnce({270, 4 | 6 << 4});
    EXPECT_EQ(Place(5).opacity, 255);

    // Sub-operation 3 turns lockstep on and resets lastHeroStep; sub-operation 4 turns lockstep
    // off.
    run.runtime.hero.lastHeroStep = 6;
    RunOnce({270, 4 | 3 << 4});
    EXPECT_TRUE(run.runtime.hero.lockstep);
    EXPECT_EQ(run.runtime.hero.lastHeroStep, 0);
    RunOnce({270, 4 | 4 << 4});
    EXPECT_FALSE(run.runtime.hero.lockstep);

    // Sub-operation 10 clears partyFollows and 9 sets it.
    RunOnce({270, 4 | 10 << 4});
    EXPECT_EQ(run.runtime.systemState.partyFollows, 0);
    RunOnce({270, 4 | 9 << 4});
    EXPECT_EQ(run.runtime.systemState.partyFollows, 1);
}

TEST_F(PartyViewCommands, GatheringPutsTheFollowersOnTheHerosTileAtOnce) {
    Hero& hero = run.runtime.hero;
    ASSERT_FALSE(hero.party.empty());
    // Members follow at x 8, 10, 12 and so on, so each one starts off the hero's tile.
    hero.PlaceAt(6, 4, 0); // tiles
    int32_t k = 0;
    for (Character& member : hero.party) { // strung out behind the hero
        ++k;
        member.PlaceAt(6 + 2 * k, 4, 0);
    }
    // Sub-operation 2 gathers the party. Both tile and pixel positions must match the hero at
    // once, not after a walk.
    RunOnce({270, 4 | 2 << 4});
    for (const Character& member : hero.party) {
        EXPECT_EQ(member.x, hero.x);
        EXPECT_EQ(member.y, hero.y);
        EXPECT_EQ(member.pixelX, hero.pixelX);
        EXPECT_EQ(member.pixelY, hero.pixelY);
    }
    // The next frame's hero update leaves them there: they have no trail left to walk.
    std::string error;
    // An empty input for the hero, so the frame below updates the party without moving the hero.
    ASSERT_TRUE(run.PlayHero("", &error)) << error;
    run.RunFrame();
    for (const Character& member : hero.party) {
        EXPECT_EQ(member.x, hero.x);
        EXPECT_EQ(member.y, hero.y);
        EXPECT_EQ(member.pixelX, hero.pixelX);
        EXPECT_EQ(member.pixelY, hero.pixelY);
    }
}

TEST_F(PartyViewCommands, ShakeStartsAndStops) {
    MapState& map = run.map();
    // Integer 1 packs power in bits 0..3, speed in 4..7 and channel in 8 and up; integer 2 is the
    // frame count. Here channel 0 fills the Y fields: power 3 gives 8, speed 2 gives 4, and 10
    // frames give 11.
    RunOnce({280, 3 | 2 << 4 | 0 << 8, 10});
    EXPECT_EQ(map.shakePowerY, 8);
    EXPECT_EQ(map.shakeSpeedY, 4);
    EXPECT_EQ(map.shakeFramesY, 11);
    // Channel 1 fills the X fields. Channel 2 stops both directions, and channel 3 changes
    // nothing.
    RunOnce({280, 1 | 1 << 4 | 1 << 8, 5});
    EXPECT_EQ(map.shakeFramesX, 6);
    RunOnce({280, 3 << 8, 5});
    EXPECT_EQ(map.shakeFramesX, 6) << "channel 3 does nothing";
    RunOnce({280, 2 << 8});
    EXPECT_EQ(map.shakeFramesX, 0);
    EXPECT_EQ(map.shakeFramesY, 0);
}

TEST_F(PartyViewCommands, ScrollByAnAmountBackToTheHeroAndLocks) {
    MapState& map = run.map();
    ASSERT_EQ(run.runtime.DrawTileSize, 32);
    // Amounts are in tiles by default and stored in quarter pixels: 3 tiles give 3 * 32 * 4 = 384.
    // The negative Y amount, -2, gives a remainder of 256 with direction 8.
    RunOnce({281, 0 | 3 << 4, 3, -2});
    EXPECT_EQ(map.scrollRemainX, 384) << "3 tiles of 32 pixels in quarter pixels";
    EXPECT_EQ(map.scrollDirX, 6);
    EXPECT_EQ(map.scrollRemainY, 256);
    EXPECT_EQ(map.scrollDirY, 8);
    EXPECT_FALSE(waitScroll);
    // With 0x200 and 0x100 the amount counts pixels (3 * 4 = 12), and the interpreter waits for
    // the scroll to finish.
    RunOnce({281, 0x200 | 0x100, 3, 0});
    EXPECT_EQ(map.scrollRemainX, 12) << "3 pixels";
    EXPECT_TRUE(waitScroll);

    // Back to the hero at (10, 8) tiles on a 640 x 480 screen: 2T hx - 2 (W - T).
    map.ScrollX = map.ScrollY = 0;
    // Hero coordinates here are in half tiles: 20 and 16 are tiles 10 and 8. X gives 64 * 20 - 2 *
    // (640 - 32) = 1280 - 1216 = 64, and Y gives 1024 - 896 = 128.
    run.runtime.hero.x = 20;
    run.runtime.hero.y = 16;
    RunOnce({281, 1});
    EXPECT_EQ(map.scrollRemainX, 64 * 20 - 2 * (640 - 32));
    EXPECT_EQ(map.scrollRemainY, 64 * 16 - 2 * (480 - 32));
    // Near the far corner the limits of a 20 x 15 screen hold.
    run.runtime.hero.x = 58;
    run.runtime.hero.y = 38;
    RunOnce({281, 1});
    EXPECT_EQ(map.scrollRemainX, 4 * 32 * (30 - 20));
    EXPECT_EQ(map.scrollRemainY, 4 * 32 * (20 - 15));
    // A horizontally looping map skips the clamp: 64 * 58 - 1216 = 2496.
    map.loopHorizontal = true;
    RunOnce({281, 1});
    EXPECT_EQ(map.scrollRemainX, 64 * 58 - 2 * (640 - 32)) << "a looping map has no limit";

    // Mode 2 sets the scroll lock and mode 3 clears it.
    RunOnce({281, 2});
    EXPECT_EQ(run.runtime.systemState.scrollLock, 1);
    RunOnce({281, 3});
    EXPECT_EQ(run.runtime.systemState.scrollLock, 0);
}

class SmallMapScroll : public PartyViewCommands {
protected:
    SmallMapScroll() : PartyViewCommands(12, 10) {}
};

TEST_F(SmallMapScroll, BackToTheHeroOnAMapNarrowerThanTheScreenIsZero) {
    run.runtime.hero.x = 20;
    run.runtime.hero.y = 16;
    // On a map narrower than the 20-tile screen, the target is x 0. The remainder equals the
    // current scroll of 100, with direction 4.
    run.map().ScrollX = 100;
    RunOnce({281, 1});
    EXPECT_EQ(run.map().scrollRemainX, 100);
    EXPECT_EQ(run.map().scrollDirX, 4) << "back to x 0";
}

TEST_F(PartyViewCommands, CharacterEffectsAndZoom) {
    Hero& hero = run.runtime.hero;
    constexpr int32_t kHero = -2;
    // Mode 1 with effect 0 tints the character given in integer 3 (-2 is the hero) over 20 frames.
    // Each channel is clamped to -100..100, then 100 is added, and the result is packed red,
    // green, blue. So 150, -150 and 0 become 200, 0 and 100.
    RunOnce({290, 1 | 0 << 4, 20, kHero, 0, 150, -150, 0});
    EXPECT_EQ(hero.tintColour, 200 * 65536 + 0 * 256 + 100) << "150 counts as 100, -150 as -100";
    EXPECT_EQ(hero.tintRemaining, 20);
    RunOnce({290, 1 | 1 << 4, 20, kHero, 0, 150, -150, 7});
    EXPECT_EQ(hero.shakeAmpX, 150) << "the shake takes its values unclamped";
    EXPECT_EQ(hero.shakeAmpY, -150);
    // Effect 3 with zero channels packs 100 in each, sets cycle mode 1, and uses the frame count
    // as the period.
    RunOnce({290, 1 | 3 << 4, 12, kHero, 0, 0, 0, 0});
    EXPECT_EQ(hero.cycleColour, 100 * 65536 + 100 * 256 + 100);
    EXPECT_EQ(hero.cycleMode, 1);
    EXPECT_EQ(hero.cyclePeriod, 12);
    // Character 55 does not exist; the effect is dropped without a report.
    RunOnce({290, 1 | 0 << 4, 20, 55, 0, 1, 1, 1});
    EXPECT_TRUE(run.recorder.reports.empty()) << "no such character: nothing";

    // Mode 2 zooms the screen. Integer 2 is the frames, integer 5 the target x and the last
    // integer the percent.
    RunOnce({290, 2, 30, 0, 0, 100, 120, 200});
    EXPECT_EQ(run.map().zoomTargetPercent, 200);
    EXPECT_EQ(run.map().zoomTargetX, 100);
    EXPECT_EQ(run.map().zoomRemaining, 30);
    RunOnce({290, 2 | 1 << 4, 30, 0, 0, 1, 1, 50});
    EXPECT_EQ(run.map().zoomTargetPercent, 200) << "other screen types do nothing";
}

} // namespace
} // namespace tarn::test
