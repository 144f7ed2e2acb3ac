// Tests of stepping and per-frame motion: arrival frames, placing, diagonal slides, animation and jumps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/language.h"
#include "support/small_map.h"

namespace tarn {
namespace {

using test::SmallMap;
using test::WorldFixture;

// Updates until the character stands; the number of updates.
int FramesToArrive(Character& character) {
    int frames = 0;
    do {
        character.Update();
        ++frames;
    } while (character.IsBetweenTiles() && frames < 1000);
    return frames;
}

TEST(CharacterMotion, ArrivalFramesBySpeedTileSizeAndFrameStep) {
    struct Case {
        int16_t speed;
        int32_t tileSize, factor, frames;
    };
    // Default tables: 1, 2, 4, ... 64 quarter pixels a frame; a half-tile is 2 * TileSize of them.
    const Case cases[] =
        {
            {3, 32, 1, 8},   {3, 32, 2, 4},  {0, 16, 1, 32}, {0, 16, 2, 16},
            {1, 40, 1, 40},  {2, 40, 2, 10}, {4, 32, 1, 4},  {5, 16, 1, 1},
            {5, 40, 1, 3},   {6, 40, 1, 2},  {6, 40, 2, 1},  {7, 32, 1, 1}, // above the table: its last entry
            {-1, 32, 1, 64},                                                // below it: its first
        };
    for (const Case& c : cases) {
        WorldFixture::Options options;
        options.tileSize = c.tileSize;
        options.frameStepFactor = c.factor;
        WorldFixture f(options);
        SmallMap(10, 8).Install(f.runtime);
        Character character = f.CharacterAt(4, 4);
        character.moveSpeed = c.speed;
        ASSERT_TRUE(character.StepRight(true));
        EXPECT_EQ(character.x, 5);
        EXPECT_EQ(character.stopTimer, 0);
        EXPECT_EQ(FramesToArrive(character), c.frames) << c.speed << " " << c.tileSize << " " << c.factor;
        EXPECT_EQ(character.pixelX, 2 * c.tileSize * 5);
        EXPECT_EQ(character.stopTimer, c.factor); // the arrival frame already counts
        EXPECT_EQ(character.moveSpeed, c.speed);  // the stored speed is kept
    }

    // The hero and the party use the player's table, events the other one.
    WorldFixture f;
    SmallMap(10, 8).Install(f.runtime);
    f.runtime.gameBasicInfo.numbers[1 + 2 * 3] = 10;
    Hero& hero = f.hero();
    hero.x = hero.y = 4;
    hero.pixelX = hero.pixelY = 64 * 4;
    hero.moveSpeed = 3;
    ASSERT_TRUE(hero.StepDown(true));
    EXPECT_EQ(FramesToArrive(hero), 7);
    Character& member = hero.party[0];
    member = f.CharacterAt(4, 4);
    member.isPartyMember = true;
    ASSERT_TRUE(member.StepDown(true));
    EXPECT_EQ(FramesToArrive(member), 7);
    Character event = f.CharacterAt(4, 4);
    ASSERT_TRUE(event.StepDown(true));
    EXPECT_EQ(FramesToArrive(event), 8);
}

TEST(CharacterMotion, PlaceAtClampsBeyondTheMapAndReportsIt) {
    struct Case {
        int32_t x, y, unit;
        bool reported;
        int32_t placedX, placedY;
    };
    const Case cases[] = {
        {5, 7, 0, false, 10, 14},   {20, 3, 0, true, 38, 6}, // x = W: to tile W - 1; y stays (3 is below its limit)
        {2, 15, 0, true, 4, 28},                             // y = H
        {39, 29, 1, false, 39, 29},                          // half-tiles still inside the last tile
        {40, 29, 1, true, 38, 28},                           // to half-tile 2W - 2; y is lowered too
        {-21, 3, 0, false, -42, 6}, // negative places pass untested; the remainder keeps the sign
        {-3, -1, 1, false, -3, -1},
    };
    for (const Case& c : cases) {
        WorldFixture f;
        LanguageIndex = 1;
        SmallMap(20, 15).Install(f.runtime);
        Character character = f.CharacterAt(0, 0);
        character.savedDirection = 4;
        character.PlaceAt(c.x, c.y, c.unit);
        EXPECT_EQ(character.x, c.placedX) << c.x << "," << c.y << " unit " << c.unit;
        EXPECT_EQ(character.y, c.placedY) << c.x << "," << c.y << " unit " << c.unit;
        EXPECT_EQ(character.pixelX, 64 * c.placedX);
        EXPECT_EQ(character.pixelY, 64 * c.placedY);
        EXPECT_EQ(character.savedDirection, 0);
        if (!c.reported) {
            EXPECT_TRUE(f.recorder.reports.empty());
            continue;
        }
        ASSERT_EQ(f.recorder.reports.size(), 1u);
        const test::RecordedReport& report = f.recorder.reports[0];
        EXPECT_EQ(report.message, "Error: tried to move character 1000 off the map [X" + std::to_string(c.x) + " Y" +
                                      std::to_string(c.y) + "](Map1)");
        EXPECT_EQ(report.detail, "It is forced back inside the map; the largest position on this map is [19,14]");
    }
}

// A lower edge on tile (3, 2) closes the second L-path of a down-right step from (4, 4); both
// straight steps stay open.
class DiagonalStep : public ::testing::Test {
protected:
    DiagonalStep() {
        SmallMap small(10, 8);
        small.Set(0, 3, 2, small.Tile(0x1)).Install(f.runtime);
    }
    Character At44() {
        Character character = f.CharacterAt(4, 4);
        character.direction = 2;
        return character;
    }
    WorldFixture f;
};

TEST_F(DiagonalStep, SlidesAlternateBetweenTheAxes) {
    Character character = At44();
    character.slideAlways = true;
    ASSERT_TRUE(character.StepDownRight(true));
    EXPECT_EQ(std::vector<int32_t>({character.x, character.y, character.lastStepDirection, character.direction}),
              (std::vector<int32_t>{4, 5, 2, 3})); // slid down, still facing down-right
    character.x = character.y = 4;
    ASSERT_TRUE(character.StepDownRight(true));
    EXPECT_EQ(std::vector<int32_t>({character.x, character.y, character.lastStepDirection}),
              (std::vector<int32_t>{5, 4, 6})); // after a vertical slide, the horizontal axis first
    character.x = character.y = 4;
    ASSERT_TRUE(character.StepDownRight(true));
    EXPECT_EQ(std::vector<int32_t>({character.x, character.y}), (std::vector<int32_t>{4, 5}));
}

TEST_F(DiagonalStep, WithoutSlideFlagsNothingMoves) {
    Character character = At44();
    EXPECT_FALSE(character.StepDownRight(true));
    EXPECT_EQ(std::vector<int32_t>({character.x, character.y, character.direction}),
              (std::vector<int32_t>{4, 4, 3})); // turned first all the same
    character.slideOnce = true;                 // the approach and flee moves slide once
    EXPECT_TRUE(character.StepDownRight(false));
    EXPECT_EQ(character.y, 5);
}

TEST_F(DiagonalStep, BothPathsOpenGoDiagonallyAndFourDirectionSheetsFold) {
    Character character = At44();
    EXPECT_TRUE(character.StepUpRight(true));
    EXPECT_EQ(std::vector<int32_t>({character.x, character.y, character.lastStepDirection, character.direction}),
              (std::vector<int32_t>{5, 3, 9, 9}));
    // The hero records the diagonal, or the axis it slid along.
    Hero& hero = f.hero();
    hero.x = hero.y = 4;
    hero.eightDirGraphics = false;
    hero.direction = 2;
    ASSERT_TRUE(hero.StepDownRight(true));
    ASSERT_TRUE(hero.StepUpLeft(true));
    EXPECT_EQ(hero.trail, (std::vector<int32_t>{7, 2}));
    EXPECT_EQ(hero.direction, 8); // four directions: down-right from down is down, up-left then up
}

TEST(CharacterAnimation, PatternCyclesInModesThreeAndFive) {
    struct Case {
        int8_t mode;
        std::vector<int16_t> patterns;
    };
    const Case cases[] = {
        {3, {2, 1, 0, 1, 2, 1, 0, 1}},
        {5, {3, 4, 3, 2, 1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        WorldFixture::Options options;
        options.patternMode = c.mode;
        WorldFixture f(options);
        SmallMap(10, 8).Install(f.runtime);
        Character character = f.CharacterAt(4, 4);
        character.stepAnimation = true; // stepping in place
        character.animSpeed = 0;
        std::vector<int16_t> patterns;
        for (size_t frame = 0; frame < c.patterns.size(); ++frame) {
            character.Update();
            patterns.push_back(character.pattern);
        }
        EXPECT_EQ(patterns, c.patterns) << int{c.mode};
    }
}

TEST(CharacterAnimation, WalkingRestsAfterStopping) {
    WorldFixture::Options options;
    options.tileSize = 40;
    WorldFixture f(options);
    SmallMap(10, 8).Install(f.runtime);
    for (const bool stepAnimation : {false, true}) {
        Character character = f.CharacterAt(4, 4);
        character.animSpeed = 0;
        character.moveSpeed = 5; // 3 frames a half-tile at tile size 40
        character.stepAnimation = stepAnimation;
        ASSERT_TRUE(character.StepRight(true));
        std::vector<int16_t> patterns;
        for (int frame = 0; frame < 5; ++frame) {
            character.Update();
            patterns.push_back(character.pattern);
        }
        // Walking, then back to the rest pattern once stopped for more than a frame; stepping
        // animation goes on cycling.
        const std::vector<int16_t> expected =
            stepAnimation ? std::vector<int16_t>{2, 1, 0, 1, 2} : std::vector<int16_t>{2, 1, 0, 1, 1};
        EXPECT_EQ(patterns, expected) << stepAnimation;
    }
}

TEST(CharacterAnimation, WaitTablesFollowThePatternMode) {
    struct Case {
        int8_t mode;
        int16_t animSpeed;
        int firstChange; // standing with step animation: 0.75 a frame must exceed the wait
    };
    const Case cases[] = {
        {3, 1, 9},  {5, 1, 5},   {3, 2, 14}, {5, 2, 7},   {3, 5, 81},
        {5, 5, 54}, {3, 6, 113}, {5, 6, 85}, {3, 9, 113}, // beyond the table: its last entry
        {5, -3, 1},                                       // below: its first
    };
    for (const Case& c : cases) {
        WorldFixture::Options options;
        options.patternMode = c.mode;
        WorldFixture f(options);
        SmallMap(10, 8).Install(f.runtime);
        Character character = f.CharacterAt(4, 4);
        character.stepAnimation = true;
        character.animSpeed = c.animSpeed;
        const int16_t rest = character.pattern;
        int frames = 0;
        while (character.pattern == rest && frames < 500) {
            character.Update();
            ++frames;
        }
        EXPECT_EQ(frames, c.firstChange) << int{c.mode} << " speed " << c.animSpeed;
    }
}

TEST(CharacterJump, ArcAndLanding) {
    WorldFixture f;
    SmallMap(20, 15).Install(f.runtime);
    // A jump in place still runs its arc over 2 * jumpHalf frames.
    Character character = f.CharacterAt(4, 4);
    character.jumpHalf = 10;
    character.jumpRemaining = 20;
    const int32_t ground = character.ScreenY(false);
    std::vector<int32_t> lift;
    for (int frame = 0; frame < 20; ++frame) {
        character.Update();
        lift.push_back(ground - character.ScreenY(false));
    }
    EXPECT_EQ(lift[9], 60); // halfway: jumpRemaining 10
    EXPECT_EQ(lift[0], (300 - 243) / 5);
    EXPECT_EQ(lift[19], 0);
    EXPECT_FALSE(character.IsJumping());
    EXPECT_EQ(character.pixelX, 64 * 4);

    // A landing elsewhere: the drawing position closes in linearly.
    character.x = 6;
    character.jumpRemaining = 4;
    std::vector<int32_t> pixels;
    for (int frame = 0; frame < 4; ++frame) {
        character.Update();
        pixels.push_back(character.pixelX);
    }
    EXPECT_EQ(pixels, (std::vector<int32_t>{288, 320, 352, 384}));

    character.pattern = 0;
    character.animAccumulator = 3;
    character.savedDirection = 4;
    character.ResetAnimation();
    EXPECT_EQ(character.pattern, character.restPattern);
    EXPECT_EQ(character.animAccumulator, 0.0);
    EXPECT_EQ(character.savedDirection, 0);
}

TEST(CharacterMotion, RouteWaitCountsDownByTheFrameStep) {
    WorldFixture::Options options;
    options.frameStepFactor = 2;
    WorldFixture f(options);
    SmallMap(10, 8).Install(f.runtime);
    Character character = f.CharacterAt(4, 4);
    character.routeWait = 5;
    character.Update();
    EXPECT_EQ(character.routeWait, 3);
    EXPECT_EQ(character.stopTimer, 2);
    character.Update();
    character.Update();
    EXPECT_EQ(character.routeWait, -1);
}

} // namespace
} // namespace tarn
