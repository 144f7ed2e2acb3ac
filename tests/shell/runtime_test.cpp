// Tests of the Runtime record: record defaults, the replacement rule and the error report's view of the records.
#include <gtest/gtest.h>

#include "data/error_report.h"
#include "events/store_fixture.h"

namespace tarn {
namespace {

// Each row gives a ScreenDefaults value and the six SystemState fields it must produce. The first
// two rows share the first field, 640, but differ in the second and third, and their expected
// numbers differ too. So these defaults depend on more than that first field.
TEST(SystemStateDefaults, FollowTheGameWidthAndTileSize) {
    struct Case {
        ScreenDefaults screen;
        int32_t fontSize, lineSpacing, pauseX, pauseY, entryX, entryY;
    };
    const Case cases[] = {
        {{640, 2, 16, 0}, 12, 5, 160, 68, 75, 200}, // a 320 x 240 game drawn at twice its size
        {{640, 1, 32, 0}, 22, 10, 320, 137, 150, 400},
        {{800, 1, 40, 0}, 28, 10, 400, 172, 188, 500},
    };
    for (const Case& c : cases) {
        SystemState state(c.screen);
        EXPECT_EQ(state.defaultFontSize, c.fontSize);
        EXPECT_EQ(state.lineSpacing, c.lineSpacing);
        EXPECT_EQ(state.pauseCursorX, c.pauseX);
        EXPECT_EQ(state.pauseCursorOffsetY, c.pauseY);
        EXPECT_EQ(state.textEntryX, c.entryX);
        EXPECT_EQ(state.textEntryY, c.entryY);
    }
    // A separate construction checks the draw-speed defaults. With this ScreenDefaults value the
    // mode is 2 and the factor is 0.25; the loop rows above do not check these two fields.
    SystemState state({640, 1, 32, 7});
    EXPECT_EQ(state.drawSpeedMode, 2);
    EXPECT_FLOAT_EQ(state.drawSpeedFactor, 0.25f);
}

TEST(GameSystemDefaults, OldDataFlagsFollowTheBehaviourVersion) {
    // Versions 202 and 203 sit on either side of the boundary under test: the old-data text flags
    // are set on 202 and zero on 203.
    GameSystem old(202), current(203);
    EXPECT_EQ(old.oldDataTextMode, 1);
    EXPECT_EQ(old.oldDataTextAdjust, -1);
    EXPECT_EQ(current.oldDataTextMode, 0);
    EXPECT_EQ(current.oldDataTextAdjust, 0);
    EXPECT_EQ(current.transitionSetting, (std::array<int32_t, 5>{1, 20, 20, 0, 0}));
    EXPECT_EQ(current.messageOwnerKind, -1);
    EXPECT_EQ(current.choiceCursor, -1);
    EXPECT_EQ(current.cursorLockMode, 1);

    // RememberSoundListSizes takes the three list sizes from this system database, 15 each here,
    // and zeroes the registered counts. The counts {1, 2, 3} set before the call do not show in
    // the sizes.
    Database sys = test::MakeDatabase(kDatabaseKindSystem, 4, 25);
    current.registeredSoundCounts = {1, 2, 3};
    current.RememberSoundListSizes(&sys);
    EXPECT_EQ(current.soundListSizes, (std::array<int32_t, 3>{15, 15, 15}));
    EXPECT_EQ(current.registeredSoundCounts, (std::array<int32_t, 3>{0, 0, 0}));
}

TEST(RuntimeRecords, ReplacingARecordKeepsItsAddressAndTheStoreLink) {
    test::StoreFixture f;
    // The record's address is taken before the replacement so the test can show that Assign
    // updates the same object and does not move it.
    SystemState* live = &f.runtime.systemState;
    // The 5 written here through the store is gone after the replacement: the same slot then reads
    // 120 from the new record's contents.
    f.store().WriteInt(kSystemValueBase + 9, 5);
    f.runtime.systemState.Assign(SystemState(f.runtime.CurrentScreenDefaults()));
    // The variable store is rebuilt around the same live SystemState, so the store's systemState()
    // must still be the pointer taken above.
    f.runtime.variableStore.Assign(VariableStore(&f.runtime.systemState, 3, &f.sysDataBase));
    EXPECT_EQ(&f.runtime.systemState, live);
    EXPECT_EQ(f.store().systemState(), live);
    EXPECT_EQ(f.store().ReadInt(kSystemValueBase + 9), 120);
}

TEST(RuntimeRecords, ErrorReportReadsAndSetsTheLiveRecords) {
    test::StoreFixture f;
    // With sceneMode 1, ReportError writes its three parts to DebugLogText joined by CRLF and
    // records exactly one report.
    f.runtime.gameSystem.sceneMode = 1;
    f.runtime.systemState.defaultFontSize = 18;
    ReportError("message", "detail", "extra");
    EXPECT_NE(f.runtime.DebugLogText.find("message\r\ndetail\r\nextra"), std::string::npos);
    ASSERT_EQ(f.reports().size(), 1u);

    f.runtime.gameSystem.sceneMode = -1; // ending: the report only stops every interpreter
    ReportError("again", "", "");
    EXPECT_EQ(f.reports().size(), 1u);
    // Even though no report is added, the call still sets FrameCommandCounter to 5000000 and
    // leaves the scene mode at -1.
    EXPECT_EQ(f.runtime.FrameCommandCounter, 5000000);
    EXPECT_EQ(f.runtime.gameSystem.sceneMode, -1);
}

} // namespace
} // namespace tarn
