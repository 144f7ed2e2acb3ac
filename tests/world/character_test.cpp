// Tests of the character record: defaults, sheet kinds, facings, the stored between-tiles flag, screen positions and
// copies.
#include <gtest/gtest.h>

#include <memory>

#include "data/character_set.h"
#include "support/small_map.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::WorldFixture;

TEST(CharacterRecord, DefaultsFollowTheGameSettings) {
    WorldFixture::Options options;
    options.patternMode = 5;
    options.wholeTileSteps = true;
    options.tallCollision = true;
    options.eightDirections = false;
    WorldFixture f(options);
    Character character;
    EXPECT_EQ(character.id, -2);
    EXPECT_EQ(character.tileGraphic, -1);
    EXPECT_EQ(character.stepSize, 2);
    EXPECT_TRUE(character.tall);
    EXPECT_FALSE(character.eightDirGraphics);
    EXPECT_EQ(character.patternBase, 2);
    EXPECT_EQ(character.restPattern, 2);
    EXPECT_EQ(character.extraBytes, std::vector<uint8_t>{0});

    f.runtime.systemState.heroShadow = 7;
    Hero hero;
    EXPECT_TRUE(hero.isHero);
    EXPECT_TRUE(hero.slideAlways);
    EXPECT_EQ(hero.extraBytes[0], 7);
    ASSERT_EQ(hero.party.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(hero.party[static_cast<size_t>(i)].id, -3 - i);
        EXPECT_TRUE(hero.party[static_cast<size_t>(i)].passThrough);
        EXPECT_TRUE(hero.party[static_cast<size_t>(i)].isPartyMember);
        EXPECT_EQ(hero.party[static_cast<size_t>(i)].stepSize, 2);
    }
    // Refresh is the one virtual of the record: a plain character keeps its look, the hero shows whole.
    hero.opacity = 10;
    hero.blendMode = 2;
    Character& asCharacter = hero;
    asCharacter.Refresh();
    EXPECT_EQ(hero.opacity, 255);
    EXPECT_EQ(hero.blendMode, 0);
    character.opacity = 10;
    character.Refresh();
    EXPECT_EQ(character.opacity, 10);
}

TEST(CharacterRecord, SheetKindFromTheName) {
    WorldFixture f;
    SetCharacterSetIndex(1);
    struct Case {
        const char* name;
        int16_t kind;
    };
    const Case cases[] = {
        {"", 0},
        {"hero.png", 0},
        {"heroT.png", 1},
        {"Chara/doorT.PNG", 1},
        {"heroTX.png", 2},
        {"heroTX.PNG", 2},
        {"hero$.png", -1},
        {"aT.png$.PNG", -1},    // the later test wins
        {"x$.pngTX.png", -1},   // "$" is tested last whatever the order in the name
        {"heroT.Png", 0},       // only the two spellings
        {"\x83T.png", 0},       // the "T" is the second byte of a double-byte character
        {"\x83TT.png", 1},      // the "T" after the double-byte character counts
        {"\x83T.pngaT.png", 0}, // only the first occurrence is looked at
    };
    for (const Case& c : cases) {
        Character character;
        character.SetGraphic(c.name);
        EXPECT_EQ(character.graphicKind, c.kind) << c.name;
        EXPECT_EQ(character.graphicName, c.name);
    }
}

TEST(CharacterRecord, FacingsFoldWithFourDirectionSheets) {
    WorldFixture f;
    using Op = void (Character::*)();
    struct Case {
        bool eight;
        int16_t from;
        Op op;
        int16_t to;
    };
    const Case cases[] = {
        {false, 4, &Character::FaceUpRight, 6},   {false, 2, &Character::FaceUpRight, 8},
        {false, 6, &Character::FaceUpLeft, 4},    {false, 2, &Character::FaceUpLeft, 8},
        {false, 6, &Character::FaceDownLeft, 4},  {false, 8, &Character::FaceDownLeft, 2},
        {false, 4, &Character::FaceDownRight, 6}, {false, 4, &Character::FaceDownLeft, 2},
        {true, 4, &Character::FaceUpRight, 9},    {true, 6, &Character::FaceUpLeft, 7},
        {true, 2, &Character::FaceDownLeft, 1},   {true, 2, &Character::FaceDownRight, 3},
        {false, 1, &Character::FaceDown, 2},      {false, 1, &Character::FaceLeft, 4},
        {false, 1, &Character::FaceRight, 6},     {false, 1, &Character::FaceUp, 8},
    };
    for (const Case& c : cases) {
        Character character;
        character.eightDirGraphics = c.eight;
        character.direction = c.from;
        character.stopTimer = 50;
        (character.*c.op)();
        EXPECT_EQ(character.direction, c.to) << c.eight << " " << c.from << " -> " << c.to;
        EXPECT_EQ(character.stopTimer, 0);

        // A fixed direction leaves both the facing and the stop timer.
        character.direction = c.from;
        character.stopTimer = 50;
        character.directionFix = true;
        (character.*c.op)();
        EXPECT_EQ(character.direction, c.from);
        EXPECT_EQ(character.stopTimer, 50);
    }
}

TEST(CharacterRecord, BetweenTilesIsStoredWhenAsked) {
    WorldFixture f;
    Character character = f.CharacterAt(3, 4);
    character.pixelX += 8;
    EXPECT_FALSE(character.betweenTiles);
    // Through the variable store's view, as system value 35 reads it.
    link::Character& seen = character;
    EXPECT_TRUE(seen.IsBetweenTiles());
    EXPECT_TRUE(character.betweenTiles);
    EXPECT_TRUE(character.IsMoving());
    character.pixelX -= 8;
    EXPECT_FALSE(seen.IsBetweenTiles());
    EXPECT_FALSE(character.betweenTiles);
    EXPECT_FALSE(character.IsMoving());
    character.wasBetweenTiles2 = true; // two frames ago still counts as moving
    EXPECT_TRUE(character.IsMoving());
}

TEST(CharacterScreenPosition, RoundsQuartersUpAndDrawsTheJumpArc) {
    struct Case {
        int32_t tileSize, pixelY, jumpRemaining, jumpHalf, height, screenY;
    };
    const Case cases[] = {
        {32, 0, 10, 10, 0, 32 - 60},  // the middle of a jump of half length 10: 3 * 100 / 5
        {32, 0, 20, 10, 0, 32},       // its start
        {32, 0, 0, 10, 0, 32},        // its end
        {16, 0, 10, 10, 0, 16 - 30},  // 160 / 16 = 10
        {40, 0, 10, 10, 0, 40 - 75},  // 160 / 40 = 4
        {32, 0, 15, 10, 0, 32 - 45},  // e = 5: (300 - 75) / 5
        {32, 5, 0, 0, 4, 2 + 32 - 4}, // 5 / 4 rounds up to 2
        {32, -5, 0, 0, 0, -1 + 32},   // -5 / 4 rounds up to -1
    };
    for (const Case& c : cases) {
        WorldFixture::Options options;
        options.tileSize = c.tileSize;
        WorldFixture f(options);
        SmallMap(20, 15).Install(f.runtime);
        Character character;
        character.pixelY = c.pixelY;
        character.jumpRemaining = c.jumpRemaining;
        character.jumpHalf = c.jumpHalf;
        character.height = c.height;
        EXPECT_EQ(character.ScreenY(false), c.screenY) << c.tileSize << " " << c.jumpRemaining;
    }
}

TEST(CharacterScreenPosition, LoopCorrectionsAcrossAndDown) {
    WorldFixture f;                                       // tile 32, game screen 640 x 480
    SmallMap(30, 20).Loop(true, true).Install(f.runtime); // 960 x 640 pixels: margin (960 - 640) / 2
    Character character;
    character.shakeOffsetX = 1;
    character.shakeOffsetY = 2;
    struct Case {
        int32_t pixel;
        bool wrap;
        int32_t screenX, screenY;
    };
    const Case cases[] = {
        {0, false, 16 + 1, 32 + 2},
        {4 * 795, false, 811 - 960 + 1, 827 - 640 + 2}, // right of margin + width: one map width back
        {4 * 784, false, 800 + 1, 816 - 640 + 2},       // exactly margin + width stays
        {-4 * 100, false, -84 + 1, -68 + 640 + 2},      // down, a position at or above 0 comes round
        {-4 * 500, true, -484 + 960 + 1, -468 + 640 + 2},
        {-4 * 1500, true, -1484 + 2 * 960 + 1, -1468 + 3 * 640 + 2},
    };
    for (const Case& c : cases) {
        character.pixelX = character.pixelY = c.pixel;
        EXPECT_EQ(character.ScreenX(c.wrap), c.screenX) << c.pixel;
        EXPECT_EQ(character.ScreenY(c.wrap), c.screenY) << c.pixel;
    }
    f.map().ScrollX = 4 * 600;
    character.pixelX = 0;
    EXPECT_EQ(character.ScreenX(true), -600 + 16 + 960 + 1);
}

TEST(CharacterRecord, EffectSettersAndTheirTimers) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Character character = f.CharacterAt(4, 4);
    character.SetShakeEffect(10, 4, 2, 2);
    character.SetColourEffect(0x646464, 3);
    character.SetColourCycle(0x6464C8, 1, 3);
    EXPECT_EQ(character.shakePhase, 4);
    std::vector<int32_t> xs, ys, tints, cycle;
    for (int frame = 0; frame < 10; ++frame) {
        character.Update();
        xs.push_back(character.shakeOffsetX);
        ys.push_back(character.shakeOffsetY);
        tints.push_back(character.tintRemaining);
        cycle.push_back(character.cyclePhase);
    }
    // Two swings of 2 * 2 frames, an even count to the negative side first, then rest.
    EXPECT_EQ(xs, (std::vector<int32_t>{0, -5, -10, -5, 0, 5, 10, 5, 0, 0}));
    EXPECT_EQ(ys, (std::vector<int32_t>{0, -2, -4, -2, 0, 2, 4, 2, 0, 0}));
    EXPECT_EQ(tints, (std::vector<int32_t>{2, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cycle, (std::vector<int32_t>{1, 2, 0, 1, 2, 0, 1, 2, 0, 1})); // one way: period 3

    character.SetColourCycle(0, 0, 2); // up and down: twice the period
    character.SetShakeEffect(5, 5, 1, 0);
    EXPECT_EQ(character.shakePeriod, 1);
    cycle.clear();
    for (int frame = 0; frame < 5; ++frame) {
        character.Update();
        cycle.push_back(character.cyclePhase);
    }
    EXPECT_EQ(cycle, (std::vector<int32_t>{1, 2, 3, 0, 1}));
}

TEST(CharacterRecord, CopiesAreWholeAndMapEventsKeepTheirInterpreterOnTheirOwnCommands) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Character original = f.CharacterAt(2, 3);
    original.SetGraphic("a$.png");
    original.route.commands.resize(3);
    original.spareList = {1, 2};
    original.trail = {6, 6, 2};
    original.animAccumulator = 2.5;
    Character copy;
    copy = original;
    EXPECT_EQ(copy.graphicKind, -1);
    EXPECT_EQ(copy.route, original.route);
    EXPECT_EQ(copy.spareList, original.spareList);
    EXPECT_EQ(copy.trail, original.trail);
    EXPECT_EQ(copy.animAccumulator, 2.5);

    // A parallel page of two commands: the event's own interpreter runs them from the event's own copy.
    MapEventData stored(4);
    stored.pages[0].conditions.trigger = 2;
    stored.pages[0].commands.resize(2);
    auto event = std::make_unique<MapEvent>(1, stored);
    ASSERT_EQ(event->ownInterpreter.size(), 1u);
    event->ownInterpreter[0].Start(event->commands, 4, -1);
    MapEvent copied(*event);
    std::vector<MapEvent> list;
    list.push_back(*event);
    event.reset(); // the copies must not point into it
    for (int i = 0; i < 8; ++i)
        list.push_back(copied); // growth moves the first one
    auto servesItsOwnCopy = [](const MapEvent& e) {
        EXPECT_EQ(e.page, &e.stored.pages[0]);
        EXPECT_EQ(e.commands, &e.stored.pages[0].commands);
        EXPECT_EQ(e.ownInterpreter[0].commands, e.commands);
    };
    servesItsOwnCopy(copied);
    for (const MapEvent& e : list)
        servesItsOwnCopy(e);
    MapEventData pageless(5);
    pageless.pages.clear();
    MapEvent assigned(1, pageless);
    EXPECT_EQ(assigned.page, &BlankEventPage()); // no page: blank, never null
    EXPECT_TRUE(assigned.commands->empty());
    assigned = list[0];
    servesItsOwnCopy(assigned);
    EXPECT_EQ(assigned.commands->size(), 2u);
    MapEvent moved(std::move(list[1]));
    servesItsOwnCopy(moved);
    EXPECT_EQ(list[1].page, &BlankEventPage()); // the moved-from event points at nothing of the new one
}

TEST(HeroRecord, StepsGoOntoTheTrailOrIntoLockstep) {
    WorldFixture f;
    SmallMap(10, 10).Install(f.runtime);
    Hero& hero = f.hero();
    hero.x = hero.y = 4;
    EXPECT_TRUE(hero.StepRight(true));
    EXPECT_TRUE(hero.StepDown(true));
    EXPECT_EQ(hero.trail, (std::vector<int32_t>{2, 6}));
    EXPECT_TRUE(hero.movedThisFrame);
    hero.lockstep = true;
    EXPECT_TRUE(hero.StepUp(true));
    EXPECT_EQ(hero.trail, (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(hero.lastHeroStep, 8);

    // A blocked step records nothing.
    hero.lockstep = false;
    hero.movedThisFrame = false;
    hero.x = 0;
    EXPECT_FALSE(hero.StepLeft(true));
    EXPECT_EQ(hero.trail.size(), 2u);
    EXPECT_FALSE(hero.movedThisFrame);
}

} // namespace
} // namespace tarn
