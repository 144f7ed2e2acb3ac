// One whole frame of the map scene on the recording back end: the draw steps in their order, the upper
// picture layers, the flash and the transition, then the text-entry fields of the main interpreter, each
// map event and each parallel runner, and after them the status line; the draw time; the windows when the
// scene ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "events/interpreter.h"
#include "events/screen_transition.h"
#include "platform/audio/audio_output.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/graphics_device.h"
#include "platform/graphics/screen.h"
#include "platform/system/clock.h"
#include "platform/system/window.h"
#include "presentation/text_kit.h"
#include "shell/main_interpreter_seam.h"
#include "shell/run_controls.h"
#include "shell/runtime.h"
#include "support/small_map.h"
#include "tools/tool_text.h"
#include "world/map_scene.h"
#include "world/world_events.h"

namespace tarn {
namespace {

// The status line's texts drawn so far in the frame.
std::vector<DrawnText>& StatusTexts() {
    static std::vector<DrawnText> texts;
    return texts;
}

// The real kit, except that a drawn field lands in the graphics log, so that its place among the frame's
// draws can be read, with the count of status-line texts drawn before it.
const TextKit& FieldLoggingKit() {
    static const TextKit kit = [] {
        TextKit k = RealTextKit();
        k.TextInputDraw = [](int x, int y, int handle, int) {
            RecordCall("TextInputDraw",
                       {double(x), double(y), double(handle), static_cast<double>(StatusTexts().size())});
            return 0;
        };
        return k;
    }();
    return kit;
}

// A main interpreter that runs nothing and holds an open field.
class FieldHolder final : public MainInterpreterSeam {
public:
    explicit FieldHolder(int32_t handle) { main_.textEntryHandle = handle; }
    void PrecompileCommonEvents() override {}
    void Init(int32_t, int32_t) override {}
    void RunFrame() override {}
    void DrawTextEntry() override { main_.DrawTextEntry(); }

private:
    Interpreter main_;
};

class FrameDrawOrder : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        ASSERT_EQ(SysInitialize(), 0);
        // The text colours of the fields.
        world.sysDataBase.SetDataCount(12, 13);
        SetTextKit(&FieldLoggingKit());
        SetMainInterpreter(&holder);
        runtime.gameSystem.sceneMode = 1;
        StatusTexts().clear();
        runtime.testPlayTools.textLog = &StatusTexts();
    }
    void TearDown() override {
        SetMainInterpreter(nullptr);
        SetTextKit(nullptr);
        SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }
    // A square picture of one colour at (x, 0).
    void Square(int32_t number, int32_t x) {
        PictureShowArgs args;
        args.name = "<SQUARE>";
        args.x = x;
        args.splitX = args.splitY = 10;
        runtime.pictureManager.ShowPictures(number, number, args, true, PictureCommandPlace{});
    }

    // An installed runtime with the map links and recorded reports.
    test::WorldFixture world;
    Runtime& runtime = world.runtime;
    FieldHolder holder{11};

    // The handles of the fields drawn by one whole draw part, in order.
    std::vector<double> DrawnFields() {
        GfxClearRecordedCalls();
        MapScene(runtime).Draw();
        std::vector<double> fields;
        for (const GfxCall& call : GfxRecordedCalls())
            if (call.name == "TextInputDraw") fields.push_back(call.args[2]);
        return fields;
    }
};

TEST_F(FrameDrawOrder, FlashAndFadeComeAfterThePicturesAndTheFieldsLastInTheirListOrder) {
    // Pictures in the two layers around the windows, one map event and one runner with open fields.
    Square(1, 100);
    Square(100000, 200);
    runtime.mapState.events.emplace_back(1, MapEventData{});
    runtime.mapState.events.back().ownInterpreter.emplace_back();
    runtime.mapState.events.back().ownInterpreter.back().textEntryHandle = 22;
    runtime.mapState.parallelCommons.emplace_back(0);
    runtime.mapState.parallelCommons.back().runner.emplace_back();
    runtime.mapState.parallelCommons.back().runner.back().textEntryHandle = 33;
    runtime.systemState.textEntryX = 75;
    runtime.systemState.textEntryY = 200;
    // A replay shows its clock on the status line.
    runtime.ReplayPlaybackFlag = 1;
    runtime.replayRecord.framesPlayed = 216000;
    // A white flash of 10 frames and a plain 30-frame fade, both in their first frame.
    runtime.DisplayWidth = runtime.GameScreenWidth = 640;
    runtime.DisplayHeight = runtime.GameScreenHeight = 480;
    runtime.systemState.StartFlash(0, 0, 0, 10);
    GameSystem& game = runtime.gameSystem;
    game.CreateScreenBuffers();
    game.LoadTransitionGraphic(-1, 30, 0);
    StartHeldTransition(runtime);
    const double capture = game.transitionSetting[4];

    // The draw part alone: no map is entered, and the update part would close the fields.
    GfxClearRecordedCalls();
    MapScene scene(runtime);
    scene.Draw();
    const std::vector<GfxCall> calls = GfxRecordedCalls();

    auto first = [&](const std::string& name, double firstArg) -> ptrdiff_t {
        const auto found = std::find_if(calls.begin(), calls.end(), [&](const GfxCall& call) {
            return call.name == name && !call.args.empty() && call.args[0] == firstArg;
        });
        return found == calls.end() ? -1 : found - calls.begin();
    };
    const ptrdiff_t lower = first("GfxDrawRect", 100), upper = first("GfxDrawRect", 200);
    // The flash covers the screen; the fade draws the captured screen.
    const auto flash = std::find_if(calls.begin(), calls.end(), [&](const GfxCall& call) {
        return call.name == "GfxDrawRect" && call.args.size() > 3 && call.args[2] == 640 && call.args[3] == 480;
    });
    const auto fade = std::find_if(calls.begin(), calls.end(), [&](const GfxCall& call) {
        return call.name == "GfxDrawImage" && call.args.size() > 2 && call.args[2] == capture;
    });
    std::vector<double> fields;
    ptrdiff_t firstField = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name != "TextInputDraw") continue;
        if (firstField < 0) firstField = static_cast<ptrdiff_t>(i);
        fields.push_back(calls[i].args[2]);
        EXPECT_EQ(calls[i].args[3], 0) << "a status-line text came before field " << calls[i].args[2];
    }
    ASSERT_FALSE(StatusTexts().empty()); // the replay clock came after them
    ASSERT_GE(lower, 0);
    ASSERT_GE(upper, 0);
    ASSERT_NE(flash, calls.end());
    ASSERT_NE(fade, calls.end());
    EXPECT_LT(lower, upper);
    EXPECT_LT(upper, flash - calls.begin());
    EXPECT_EQ(flash->state.blendMode, kBlendAlpha);
    EXPECT_EQ(flash->state.blendParam, 255) << "11 of 11 frames left";
    EXPECT_LT(flash, fade);
    EXPECT_EQ(fade->state.blendParam, 255) << "the countdown at its 30 frames";
    EXPECT_LT(fade - calls.begin(), firstField);
    EXPECT_EQ(fields, (std::vector<double>{11, 22, 33}));
    EXPECT_EQ(calls[static_cast<size_t>(firstField)].args[0], 75);
    EXPECT_EQ(calls[static_cast<size_t>(firstField)].args[1], 200);
    EXPECT_EQ(calls.back().name, "ScreenPresent");
}

TEST_F(FrameDrawOrder, AMapEventOpensItsFieldInTheMapUpdateAndTheFrameDrawsIt) {
    test::SmallMap(20, 15).Install(runtime);
    EventPage page = test::MakePage(2, {}, 0); // parallel: its list runs in the map's update
    page.commands = {EventCommand({122, 3000000, 3, 10}), EventCommand({0})};
    page.commandCount = 2;
    runtime.mapState.events.emplace_back(runtime.mapState.mapNumber, test::MakeStoredEvent(1, 2, 2, {page}));
    EXPECT_EQ(DrawnFields(), (std::vector<double>{11})) << "nothing opened yet";
    runtime.mapState.Update();
    MapEvent& event = runtime.mapState.events.back();
    ASSERT_EQ(event.ownInterpreter.size(), 1u);
    const int32_t handle = event.ownInterpreter.back().textEntryHandle;
    ASSERT_NE(handle, 0);
    EXPECT_EQ(runtime.gameSystem.TextEntryActive, 1);
    EXPECT_EQ(DrawnFields(), (std::vector<double>{11, double(handle)}));
    // The field stays open while it is edited: the next updates keep it, and every frame draws it.
    runtime.mapState.Update();
    runtime.mapState.Update();
    EXPECT_EQ(event.ownInterpreter.back().textEntryHandle, handle);
    EXPECT_EQ(DrawnFields(), (std::vector<double>{11, double(handle)}));
}

// A clock on which every reading takes a millisecond, so that a span counts the readings inside it.
class ReadingClock final : public Clock {
public:
    int64_t NowUs() override { return nowUs_ += 1000; }
    void WaitUs(int64_t us) override { nowUs_ += us > 0 ? us : 0; }
    int64_t Peek() const { return nowUs_; }

private:
    int64_t nowUs_ = 1000000;
};

TEST_F(FrameDrawOrder, TheDrawTimeCountsTheStatusLineAndTheDebugWindow) {
    ReadingClock clock;
    SetClock(&clock);
    runtime.DebugRefreshWanted = 1;
    std::vector<int64_t> marks; // the clock when the drawing begins and just before the present
    TheRunControls().drawWatcher = [&](bool) { marks.push_back(clock.Peek()); };
    MapScene(runtime).Draw();
    TheRunControls().drawWatcher = nullptr;
    SetClock(nullptr);
    ASSERT_EQ(marks.size(), 2u);
    // Every reading after the start one, up to the present, falls inside the draw time.
    EXPECT_EQ(runtime.gameSystem.drawTimesUs[0], marks[1] - (marks[0] + 1000));
    EXPECT_EQ(runtime.DebugRefreshWanted, 0);
}

// The main interpreter of a game whose message waits when the scene ends: frame 1 hands the window a
// message owned by `waiter`, frame 3 goes back to the title.
class TitleAfterAMessage final : public MainInterpreterSeam {
public:
    explicit TitleAfterAMessage(Runtime& runtime) : runtime_(runtime) {}
    void PrecompileCommonEvents() override {}
    void Init(int32_t, int32_t) override {}
    void RunFrame() override {
        GameSystem& game = runtime_.gameSystem;
        if (++frames == 1) {
            waiter.waitWindow = true;
            game.pendingMessageText = "A";
            game.SetMessageOwner(1, waiter.handle());
        }
        if (frames == 3) game.sceneMode = 0;
    }
    void DrawTextEntry() override {}

    Interpreter waiter;
    int frames = 0;

private:
    Runtime& runtime_;
};

TEST_F(FrameDrawOrder, LeavingTheSceneResetsTheWindowsAndReleasesTheirOwners) {
    test::SmallMap(20, 15).Install(runtime);
    VirtualClock clock;
    SetClock(&clock);
    TitleAfterAMessage main(runtime);
    SetMainInterpreter(&main);
    MapScene scene(runtime);
    scene.RunGameLoop();
    AudioOutput::Shutdown(); // leaving the scene reached the sound output, which reads the clock
    SetClock(nullptr);
    EXPECT_EQ(main.frames, 3);
    EXPECT_FALSE(scene.messageWindow.open);
    EXPECT_FALSE(main.waiter.waitWindow) << "the waiting script was let go";
    EXPECT_TRUE(runtime.gameSystem.pendingMessageText.empty());
    EXPECT_EQ(runtime.gameSystem.messageOwnerKind, -1);
}

} // namespace
} // namespace tarn
