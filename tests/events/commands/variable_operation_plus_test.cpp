// The variable operation plus on fake world, sound and input records: sources, operations, clamps, no map.
#include <gtest/gtest.h>

#include <climits>

#include "events/script_lines.h"
#include "events/store_fixture.h"

namespace tarn::test {
namespace {

// These are the source kinds, placed from bit 12 of the settings word.
constexpr int32_t kCharacter = 1, kPosition = 2, kPicture = 3, kOther = 4;

// The settings word holds the operation from bit 8, the source kind from bit 12, and the low flags
// in more; a and b are the source's two arguments.
EventCommand Plus(int32_t kind, int32_t a, int32_t b, int32_t op = 0, uint32_t more = 0, int32_t target = kVar0) {
    return Command({124, target, static_cast<int32_t>((op << 8) | (kind << 12) | more), a, b});
}
// Position sources put their code at bit 16 and the half-tile flag in bit 5. Without that flag, x
// and y are tiles and get doubled, so (2, 3) reads cell (4, 6).
EventCommand PositionPlus(int32_t code, int32_t x, int32_t y, bool halfTiles = false) {
    return Plus(kPosition, x, y, 0, (static_cast<uint32_t>(code) << 16) | (halfTiles ? 1u << 5 : 0));
}

class PlusFixture : public StoreFixture {
public:
    // Event 3 is on page 1 with pattern 2, and the hero has id -2. Layer 0 holds tile 77 and layer
    // 2 tile 12 at half-tile cell (4, 6), and (8, 8) is blocked. The left mouse button is newly
    // pressed, the right one held, and mouse x is 33.
    PlusFixture() {
        FakeCharacter& event = map.events[3];
        event.id = 3;
        event.activePage = 1;
        event.pattern = 2;
        map.hero.id = -2;
        map.tiles[{4, 6, 0}] = 77;
        map.tiles[{4, 6, 2}] = 12;
        map.blocked.insert({8, 8});
        runtime.inputState.mousePressed[0] = 1;
        runtime.inputState.mouseHeld[1] = 1;
        runtime.inputState.mouseX = 33;
    }
    // The target is seeded with before, so a source that stores nothing shows the old value.
    int32_t Run(const EventCommand& command, int32_t before = 0) {
        store().WriteInt(kVar0, before);
        RunList({command, Command({-1})});
        return store().ReadInt(kVar0);
    }
};

TEST(VariableOperationPlus, Sources) {
    struct Case {
        const char* name;
        EventCommand command;
        int32_t expected;
    };
    // Tile readings are half-tile positions halved: event 3's x reads 5 in tiles and 10 in
    // half-tiles. Active page 1 reads 2. A missing character reads -1, while an unknown code reads
    // 0.
    const Case cases[] = {
        {"event x in tiles", Plus(kCharacter, 3, 0), 5},
        {"event y in tiles", Plus(kCharacter, 3, 1), 3},
        {"event x in half tiles", Plus(kCharacter, 3, 2), 10},
        {"hero x in tiles", Plus(kCharacter, -2, 0), 2},
        {"height", Plus(kCharacter, 3, 4), 4},
        {"direction", Plus(kCharacter, 3, 5), 8},
        {"extra byte 0", Plus(kCharacter, 3, 8), 200},
        {"id", Plus(kCharacter, 3, 10), 3},
        {"active page plus 1", Plus(kCharacter, 3, 12), 2},
        {"the hero has no page", Plus(kCharacter, -2, 12), 0},
        {"pattern of a plain sheet", Plus(kCharacter, 3, 16), 2},
        {"a missing character", Plus(kCharacter, 99, 0), -1},
        {"an unknown character code", Plus(kCharacter, 3, 30), 0},
        {"tile of layer 0", PositionPlus(5, 2, 3), 77},
        {"topmost tile", PositionPlus(4, 2, 3), 12},
        {"passable", PositionPlus(2, 2, 3), 0},
        {"blocked", PositionPlus(2, 4, 4), 1},
        {"blocked, half tiles", PositionPlus(2, 8, 8, true), 1},
        {"the event standing there", PositionPlus(1, 5, 3), 3},
        {"no event there", PositionPlus(1, 6, 3), -1},
        {"a missing picture", Plus(kPicture, 7, 0), -1},
        {"map number", Plus(kOther, 0, 0), 1},
        {"left mouse newly pressed", Plus(kOther, 7, 0), 2},
        {"right mouse held", Plus(kOther, 8, 0), 1},
        {"mouse x", Plus(kOther, 20, 0), 33},
        {"this map event: none", Plus(kOther, 14, 0), -1},
        {"map width", Plus(kOther, 15, 0), 50},
        {"this common event", Plus(kOther, 17, 0), 0},
        {"an unknown other code", Plus(kOther, 99, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so nothing carries over.
        PlusFixture fixture;
        EXPECT_EQ(fixture.Run(c.command, -7), c.expected);
    }
}

TEST(VariableOperationPlus, OperationsClampAndDivideDefined) {
    struct Case {
        const char* name;
        EventCommand command; // map width 50, a missing character -1, the wheel 0
        int32_t before, expected;
    };
    // 1999999990 + 50 clamps to 2000000000. 100000000 * 50 is 5e9 in 64 bits, then clamped. Bit 0
    // limits 2000000 + 50 to 999999. abs(-1) is 1.
    const Case cases[] = {
        {"+ clamps", Plus(kOther, 15, 0, 1), 1999999990, 2000000000},
        {"- clamps", Plus(kOther, 15, 0, 2), -1999999990, -2000000000},
        {"* in 64 bits, clamped", Plus(kOther, 15, 0, 3), 100000000, 2000000000},
        {"/ 0 keeps", Plus(kOther, 10, 0, 4), 9, 9},
        {"% 0 gives 0", Plus(kOther, 10, 0, 5), 9, 0},
        {"INT_MIN / -1", Plus(kCharacter, 99, 0, 4), INT_MIN, INT_MIN},
        {"INT_MIN % -1", Plus(kCharacter, 99, 0, 5), INT_MIN, 0},
        {"larger", Plus(kOther, 15, 0, 6), 3, 50},
        {"smaller", Plus(kOther, 15, 0, 7), 3, 3},
        {"absolute", Plus(kCharacter, 99, 0, 8), 3, 1},
        {"operation 9 stores nothing", Plus(kOther, 15, 0, 9), 3, 3},
        {"bit 0 limits", Plus(kOther, 15, 0, 1, 1), 2000000, 999999},
        {"source kind 5 stores nothing", Plus(5, 15, 0), 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlusFixture fixture;
        EXPECT_EQ(fixture.Run(c.command, c.before), c.expected);
    }
}

TEST(VariableOperationPlus, AnIndirectTargetBelowAMillionIsANormalVariable) {
    PlusFixture fixture;
    // Bit 4 makes the target indirect: kVar0 holds 5, so the width 50 lands in kVar0 + 5 while
    // kVar0 keeps 5.
    fixture.Run(Plus(kOther, 15, 0, 0, 1u << 4), 5);
    EXPECT_EQ(fixture.store().ReadInt(kVar0 + 5), 50);
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 5);
}

TEST(VariableOperationPlus, WithoutAMapTheModuloIsSkipped) {
    PlusFixture fixture;
    // With width 0, x = -4 half-tiles reads -2 in tiles and -4 in half-tiles with no wrap; with
    // width 50, the -2 wraps to 48.
    fixture.map.width = 0;
    fixture.map.events[3].x = -4;
    EXPECT_EQ(fixture.Run(Plus(kCharacter, 3, 0)), -2);
    EXPECT_EQ(fixture.Run(Plus(kCharacter, 3, 2)), -4);
    fixture.map.width = 50;
    EXPECT_EQ(fixture.Run(Plus(kCharacter, 3, 0)), 48);
}

TEST(VariableOperationPlus, ATransferInProgressGivesItsMap) {
    PlusFixture fixture;
    // During a pending transfer, the map number source gives the transfer's map 9 instead of the
    // current map 1.
    fixture.runtime.gameSystem.transferRequested = 1;
    fixture.runtime.gameSystem.transferMap = 9;
    EXPECT_EQ(fixture.Run(Plus(kOther, 0, 0)), 9);
}

} // namespace
} // namespace tarn::test
