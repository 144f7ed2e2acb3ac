// The picture list and the variable viewer on the recording graphics kit: texts, pages, bars and waits.
#include "tools/test_play_viewers.h"

#include <algorithm>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/graphics/gfx_record.h"
#include "platform/input/input_script.h"
#include "platform/system/clock.h"
#include "shell/frame_body.h"
#include "tools/test_play_fixture.h"
#include "tools/tool_text.h"

namespace tarn::test {
namespace {

class Viewers : public TestPlayToolsTest {
protected:
    void SetUp() override {
        TestPlayToolsTest::SetUp();
        runtime.links.SysDataBase = &sys;
        runtime.links.mapState = &map;
        GfxClearRecordedCalls();
    }
    // Variable names and counts: `normal` normal variables, `strings` string variables, nothing else.
    void Variables(int32_t normal, int32_t strings) {
        sys = MakeDatabase(2, 16, 0); // the store makes its sets from 16 types on
        sys.SetDataCount(14, normal);
        sys.SetDataCount(4, strings);
        runtime.variableStore.Resize(0, &sys);
    }
    Picture& AddPicture(int32_t number, const std::string& file) {
        Picture& p = runtime.pictureManager.pictures.emplace_back(number);
        p.fileName = file;
        p.cellWidth = 10;
        p.cellHeight = 10;
        p.total = 1;
        runtime.pictureManager.count = static_cast<int32_t>(runtime.pictureManager.pictures.size());
        return p;
    }
    static int Count(const std::string& name) {
        const auto& calls = GfxRecordedCalls();
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const GfxCall& c) { return c.name == name; }));
    }
    static std::vector<std::vector<double>> Rects(uint32_t colour) {
        std::vector<std::vector<double>> rects;
        for (const GfxCall& call : GfxRecordedCalls())
            if (call.name == "GfxDrawRect" && call.args.size() == 6 && call.args[4] == colour) rects.push_back(call.args);
        return rects;
    }
    bool Shown(const std::string& entry) {
        const std::vector<std::string> all = shown;
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    Database sys;
    FakeMapState map;
    std::vector<std::string> shown;
};

TEST_F(Viewers, VariableViewColumnsPagesAndCuts) {
    Variables(200, 1);
    runtime.variableStore.WriteString(3000000, std::string(40, 'x'));
    runtime.variableStore.WriteInt(2000000 + 44, 7);
    ShowVariableView(runtime, 1);
    shown = TakeTexts();
    // The first column holds the header, the section header and 44 entries; the next starts at the top.
    EXPECT_EQ(shown[0], "0,0:" + FormatWith64(Translate(kMsgPictureEvCommonLine), -1, -1, -1));
    EXPECT_TRUE(Shown("0,450:" + FormatWith64(Translate(kMsgDebugNormalVarEntry), 0, 43, 0, sys.GetDataName(14, 43).c_str())));
    EXPECT_TRUE(Shown("220,0:" + FormatWith64(Translate(kMsgDebugNormalVarEntry), 0, 44, 7, sys.GetDataName(14, 44).c_str())));
    // Three columns fill the first page (136 entries); the second page starts again at the left.
    EXPECT_EQ(Count("ScreenPresent"), 2);
    const auto fills = Rects(GfxMakeColor(125, 125, 255));
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0], (std::vector<double>{5, 470, 5 + 630 * 136 / 201, 480, double(GfxMakeColor(125, 125, 255)), 1}));
    EXPECT_EQ(fills[1][0], 5 + 630 * 136 / 201);
    EXPECT_EQ(fills[1][2], 635);
    // String values are cut to 32 bytes.
    EXPECT_TRUE(Shown("220,190:" + FormatWith64(Translate(kMsgDebugStringVarEntry), 0, std::string(32, 'x').c_str(),
                                                   sys.GetDataName(4, 0).c_str())));
    EXPECT_FALSE(std::any_of(shown.begin(), shown.end(),
                             [](const std::string& s) { return s.find(std::string(33, 'x')) != std::string::npos; }));
}

TEST_F(Viewers, AnEmptyDatabaseDrawsTheBarWithoutAFill) {
    Variables(0, 0);
    ShowVariableView(runtime, 1);
    EXPECT_TRUE(Rects(GfxMakeColor(125, 125, 255)).empty());
    EXPECT_EQ(Rects(GfxMakeColor(225, 225, 255)).size(), 1u);
    EXPECT_EQ(Count("ScreenPresent"), 1);
}

TEST_F(Viewers, PictureListPagesAndEntries) {
    // No pictures: one page that reads 0 / 0.
    ShowPictureList(runtime);
    shown = TakeTexts();
    EXPECT_TRUE(Shown("0,20:" + FormatWith64(Translate(kMsgPicturePageCounter), 0, 0)));
    GfxClearRecordedCalls();
    // Three pictures fit on one page: 3 / 3, one advance.
    Picture& linked = AddPicture(1, "a.png");
    linked.x = linked.xStart = 100;
    linked.scrollLinked = true;
    map.scrollX = 64 * 4;
    Picture& text = AddPicture(2, "");
    text.isString = true;
    text.text.source = std::string(60, 'T');
    AddPicture(3, "c.png");
    ShowPictureList(runtime);
    shown = TakeTexts();
    EXPECT_EQ(Count("ScreenPresent"), 1);
    EXPECT_TRUE(Shown("0,140:" + FormatWith64(Translate(kMsgPicturePageCounter), 3, 3)));
    // The scroll-linked picture at x 100 on a map scrolled by 64 pixels shows X:36.
    EXPECT_TRUE(Shown("0,20:" + FormatWith64(Translate(kMsgPictureListEntry), 1, 36, 0,
                                             Translate(kMsgPictureAnchorTopLeft), 10, 10,
                                             Translate(kMsgPictureKindFile), "a.png")));
    // A string picture's text is cut to 50 bytes.
    EXPECT_TRUE(Shown("0,60:" + FormatWith64(Translate(kMsgPictureListEntry), 2, 0, 0,
                                             Translate(kMsgPictureAnchorTopLeft), 10, 10,
                                             Translate(kMsgPictureKindText), std::string(50, 'T').c_str())));
}

TEST_F(Viewers, ATinyScreenDrawsWithoutAFault) {
    runtime.DisplayWidth = 40;
    runtime.DisplayHeight = 20; // the mini-map's quotient is 0 here
    Picture& p = AddPicture(1, "a.png");
    p.drawnLeft = 5;
    p.drawnRight = 9;
    p.freeTransform = false;
    AddPicture(2, "b.png").freeTransform = true;
    ShowPictureList(runtime);
    Variables(5, 0);
    ShowVariableView(runtime, 1);
    EXPECT_GE(Count("ScreenPresent"), 3);
}

TEST_F(Viewers, AHeldConfirmTurnsThePageAfterThirtyOneChecks) {
    VirtualClock clock;
    SetClock(&clock);
    InputScript script;
    std::string error;
    ASSERT_TRUE(ParseInputScript("0 press Z\n", &script, &error)) << error;
    InputUseScript(script);
    runtime.inputState.Update(InputSettingsOf(runtime)); // confirm goes down before the wait
    ASSERT_EQ(runtime.inputState.buttons[kSlotConfirm], 1);
    EXPECT_TRUE(WaitPageAdvance(runtime));
    EXPECT_EQ(clock.NowUs(), 30 * 16 * 1000) << "30 waits between 31 checks";
    SetClock(nullptr);
}

TEST_F(Viewers, ClosingTheWindowDuringAWaitEndsTheGame) {
    runtime.gameSystem.sceneMode = 1;
    WinSimulateClose();
    EXPECT_FALSE(WaitPageAdvance(runtime));
    EXPECT_EQ(runtime.gameSystem.sceneMode, -1);
}

} // namespace
} // namespace tarn::test
