// The message and choice windows with scripted input on the recording kit: typing, the key waits, the
// attached choice, the choice cursor over disabled choices, the closing keys and answers, the skins and
// the drawn frame.
#include <algorithm>
#include <climits>

#include "events/script_lines.h"
#include "platform/graphics/gfx_record.h"
#include "platform/graphics/screen.h"
#include "platform/system/window.h"
#include "presentation/text_kit_recorder.h"
#include "presentation/text_windows.h"
#include "support/game_builder.h"
#include "support/json.h"

namespace tarn::test {
namespace {

enum Key { kNone, kConfirm, kCancel, kUp, kDown, kLeft, kRight, kClick, kRightClick };

class TextWindows : public RichTextFixture {
protected:
    TextWindows() {
        ScreenSetBackendKind(GraphicsBackendKind::Recording);
        ScreenSetMode(640, 480, 32, 60);
        EXPECT_EQ(SysInitialize(), 0);
        Runtime& r = rt();
        r.DisplayWidth = 640;
        r.DisplayHeight = 480;
        r.DrawTileSize = 32;
        // Type 10: the pause cursor (2 frames of 16 x 16), the 48 x 48 frame, the cursor (2 frames of
        // 3 x 3 pieces of 16 x 16).
        Database& system = fixture.sysDataBase;
        system.types[10].itemCodes = {kItemKindString * 1000, kItemKindInt * 1000};
        system.SetDataCount(10, 3);
        Skins({{"pause.png", 16, 32}, {"frame.png", 48, 48}, {"cursor.png", 48, 96}}, 2, 2);
        r.links.messageWindow = &message;
        r.links.choiceWindow = &choice;
    }
    ~TextWindows() override {
        message.LoadSkin();
        choice.ReleaseSkin();
        SysShutdown();
        ScreenSetBackendKind(GraphicsBackendKind::OpenGl);
    }

    // Writes the three images and names them in type 10, then loads both skins.
    void Skins(std::initializer_list<std::tuple<const char*, int, int>> images, int32_t pauseFrames,
               int32_t cursorFrames) {
        Json list = Json::Array();
        int32_t data = 0;
        for (const auto& [name, w, h] : images) {
            Json image = Json::Object();
            image.Set("path", std::string("Data/") + name);
            image.Set("width", static_cast<int64_t>(w));
            image.Set("height", static_cast<int64_t>(h));
            list.Push(image);
            fixture.sysDataBase.WriteString(10, data++, 0, name);
        }
        Json spec = Json::Object();
        spec.Set("images", list);
        WriteGameFiles(BuildGameFiles(spec), fixture.recorder.folder());
        fixture.sysDataBase.WriteInt(10, 0, 1, pauseFrames);
        fixture.sysDataBase.WriteInt(10, 2, 1, cursorFrames);
        message.LoadSkin();
        choice.LoadSkin();
    }

    // One frame: the key of this frame, the two updates (choice first), the two draws. Answers the
    // draw calls (state changes left out; each draw carries the state in force).
    std::vector<GfxCall> Frame(Key key = kNone) {
        InputState& input = rt().inputState;
        input.buttonsPressed[0] = key == kConfirm;
        input.buttonsPressed[1] = key == kCancel;
        input.direction4Trigger = key == kUp ? 8 : key == kDown ? 2 : 0;
        input.leftPressed = key == kLeft;
        input.rightPressed = key == kRight;
        input.mousePressed[0] = key == kClick;
        input.mousePressed[1] = key == kRightClick;
        choice.Update();
        message.Update();
        GfxClearRecordedCalls();
        RecordedKitCalls().clear();
        message.Draw();
        choice.Draw();
        std::vector<GfxCall> draws;
        for (const GfxCall& call : GfxRecordedCalls())
            if (call.name.rfind("GfxDraw", 0) == 0) draws.push_back(call);
        return draws;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    // The glyphs drawn in the last frame.
    std::string DrawnText() const {
        std::string text;
        for (const KitCall& call : RecordedKitCalls())
            if (call.op == "text") text += call.text;
        return text;
    }

    // A message from `owner`, as the message command hands it over.
    void Say(Interpreter& owner, const std::string& text) {
        owner.OpenMessage(ExpandMessageCodes(text, -1, -1, 1, false));
    }
    // Choices from `owner`, as the choices command opens them (settings: count, cancel value << 4,
    // options << 8), answered into indent 1.
    bool Ask(Interpreter& owner, std::vector<std::string> texts, int32_t settings) {
        return owner.OpenChoices(Command({102, settings}, 1, std::move(texts)));
    }
    int32_t Answer(Interpreter& owner) { return owner.indentState[1]; }
    // The draws of the frame after `frames` frames of a fully shown "A" from `owner`, with the pause cursor
    // at x 100 and the message at `messageY`, the cursor at `cursorY` below it.
    std::vector<GfxCall> PauseCursorFrame(Interpreter& owner, int32_t messageY, int32_t cursorY, int frames) {
        state().messageWindowY = messageY;
        state().pauseCursorOffsetY = static_cast<int16_t>(cursorY);
        state().pauseCursorX = 100;
        Say(owner, "A");
        Frames(frames);
        return Frame();
    }

    GameSystem& game() { return rt().gameSystem; }
    SystemState& state() { return rt().systemState; }

    MessageWindow message;
    ChoiceWindow choice;
    FakeSoundManager& sound = fixture.sound;
};

TEST_F(TextWindows, MessageTypesAtTheSpeedAfterItsOpeningDelay) {
    for (int32_t factor : {1, 2}) {
        rt().FrameStepFactor = factor;
        Interpreter owner;
        Say(owner, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        Frame(); // opens: started and placed, delayed one frame
        EXPECT_TRUE(message.open);
        EXPECT_EQ(game().textWindowOpen, 1);
        EXPECT_EQ(message.openingDelay, 1);
        EXPECT_EQ(DrawnText(), "");
        state().messageWindowX = 10; // placed again when the delay ends
        Frame();
        EXPECT_EQ(message.text.x, 10);
        EXPECT_EQ(message.text.typed, 0);
        Frame();
        EXPECT_EQ(message.text.typed, 4 * factor) << "speed 120: 4 bytes a frame at 60 frames a second";
        EXPECT_EQ(DrawnText(), std::string("ABCDEFGH").substr(0, 4 * factor));
        state().messageWindowX = -1;
        // Confirm while typing changes nothing.
        Frame(kConfirm);
        EXPECT_TRUE(message.open);
        Frames(20);
        EXPECT_EQ(game().messageFullyShown, 1);
        EXPECT_TRUE(message.waiting);
        EXPECT_TRUE(owner.waitWindow);
        Frame(kConfirm);
        EXPECT_FALSE(message.open);
        EXPECT_FALSE(owner.waitWindow);
        EXPECT_EQ(game().textWindowOpen, 0) << "cleared by the close";
        EXPECT_EQ(game().messageOwnerKind, -1);
        EXPECT_EQ(game().pendingMessageText, "");
    }
}

TEST_F(TextWindows, KeyWaitResumesAndClicksCountOnlyWithMouseInput) {
    Interpreter owner;
    Say(owner, "AB\\!CD");
    Frames(5);
    EXPECT_TRUE(message.text.paused);
    EXPECT_TRUE(message.waiting) << "the pause cursor shows at a key wait";
    EXPECT_EQ(DrawnText(), "AB");
    Frame(kClick);
    EXPECT_TRUE(message.text.paused) << "mouse input is off";
    state().messageMouseInput = 1;
    Frame(kClick);
    EXPECT_FALSE(message.text.paused);
    EXPECT_TRUE(message.open) << "a key wait resumes typing, it does not close";
    Frames(3);
    EXPECT_EQ(DrawnText(), "ABCD");
    state().messageMouseInput = 0;
    Frame(kClick);
    EXPECT_TRUE(message.open);
    Frame(kCancel); // cancel always counts
    EXPECT_FALSE(message.open);
    EXPECT_FALSE(owner.waitWindow);
}

TEST_F(TextWindows, ForceCloseAndAutoClose) {
    Interpreter owner;
    Say(owner, "ABCDEFGH");
    Frames(3);
    game().forceCloseMessage = 1;
    Frame();
    EXPECT_FALSE(message.open) << "closes while typing";
    EXPECT_FALSE(owner.waitWindow);
    Say(owner, "AB\\^");
    Frames(4);
    EXPECT_FALSE(message.open) << "the auto-close code closes once shown";
}

TEST_F(TextWindows, AttachedChoiceHoldsTheMessageUntilItCloses) {
    Interpreter owner;
    Say(owner, "Q");
    game().choicesFollowMessage = 1;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2 | (1 << 4)));
    Frames(3);
    EXPECT_EQ(game().messageFullyShown, 1);
    EXPECT_FALSE(message.waiting) << "no pause cursor under choices";
    EXPECT_FALSE(choice.open) << "the choices open in the frame after the message is shown";
    Frame();
    EXPECT_TRUE(choice.open);
    EXPECT_EQ(choice.openingDelay, 1) << "attached: the message's delay, not 4";
    game().forceCloseMessage = 1;
    Frames(3);
    EXPECT_TRUE(message.open) << "force-close does not close a message with choices";
    Frame(kConfirm);
    EXPECT_FALSE(choice.open);
    EXPECT_FALSE(owner.waitWindow);
    EXPECT_EQ(Answer(owner), 2);
    // The choice updates first: the message closes in the same frame, and its close clears the flags.
    EXPECT_FALSE(message.open);
    EXPECT_EQ(game().closeMessageWithChoices, 0);
    EXPECT_EQ(game().choicesFollowMessage, 0);
}

TEST_F(TextWindows, ChoiceCursorSkipsDisabledChoicesAndWraps) {
    Interpreter owner;
    ASSERT_TRUE(Ask(owner, {"A", "", "C"}, 3));
    Frames(6);
    ASSERT_TRUE(choice.open);
    EXPECT_EQ(choice.LineHeight(1), 0);
    EXPECT_EQ(choice.selection, 0);
    EXPECT_EQ(game().choiceCursor, 0);
    Frame(kDown);
    EXPECT_EQ(choice.selection, 2) << "down from the first passes the empty one";
    Frame(kUp);
    EXPECT_EQ(choice.selection, 0);
    Frame(kUp);
    EXPECT_EQ(choice.selection, 2) << "wraps";
    EXPECT_EQ(sound.assignedPlays, (std::vector<int32_t>{-1, -1, -1})) << "the unassigned select sound";
    Frame(kConfirm);
    EXPECT_EQ(Answer(owner), 4);

    // One choice: up and down keep it and still play the select sound; system value 7 is used and reset.
    state().choiceCursorSe = 5;
    state().choiceStartPosition = 5;
    sound.assignedPlays.clear();
    ASSERT_TRUE(Ask(owner, {"Only"}, 1));
    Frames(6);
    EXPECT_EQ(choice.selection, 0);
    EXPECT_EQ(state().choiceStartPosition, 0);
    Frame(kUp);
    Frame(kDown);
    EXPECT_EQ(choice.selection, 0);
    EXPECT_EQ(sound.assignedPlays, (std::vector<int32_t>{5, 5}));
    Frame(kConfirm);

    // A count of 0 counts as one choice; system value 7 at 5 with three choices opens on the last.
    state().choiceStartPosition = 5;
    ASSERT_TRUE(Ask(owner, {"A", "B", "C"}, 3));
    Frames(6);
    EXPECT_EQ(choice.selection, 2);
    Frame(kConfirm);
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 0));
    Frames(6);
    Frame(kDown);
    EXPECT_EQ(choice.selection, 0);
    Frame(kConfirm);
    EXPECT_EQ(Answer(owner), 2);
}

TEST_F(TextWindows, ClosingKeysAnswerAndPlayTheirSounds) {
    state().choiceConfirmSe = 1;
    state().choiceCursorSe = 2;
    state().choiceCancelSe = 3;
    struct Case {
        const char* name;
        int32_t cancelValue, options;
        std::vector<Key> keys;
        int32_t answer;
        std::vector<int32_t> sounds;
        bool mouse = false;
    } cases[] = {
        {"confirm after down", 1, 0, {kDown, kConfirm}, 3, {2, 1}},
        {"cancel ignored with value 1", 1, 0, {kCancel, kConfirm}, 2, {1}},
        {"cancel value 0", 0, 0, {kCancel}, 0, {3}},
        {"cancel value 5", 5, 0, {kCancel}, 5, {3}},
        {"left without its option", 1, 0, {kLeft, kConfirm}, 2, {1}},
        {"left option", 1, 1, {kLeft}, 100, {3}},
        {"right option", 1, 2, {kRight}, 101, {3}},
        {"click without mouse input", 1, 0, {kClick, kConfirm}, 2, {1}},
        {"click", 1, 0, {kClick}, 2, {1}, true},
        {"right click cancels", 4, 0, {kRightClick}, 4, {3}, true},
    };
    for (const Case& c : cases) {
        sound.assignedPlays.clear();
        state().messageMouseInput = c.mouse ? 1 : 0;
        Interpreter owner;
        ASSERT_TRUE(Ask(owner, {"A", "B"}, 2 | (c.cancelValue << 4) | (c.options << 8)));
        Frames(6);
        for (Key key : c.keys)
            Frame(key);
        EXPECT_FALSE(choice.open) << c.name;
        EXPECT_EQ(Answer(owner), c.answer) << c.name;
        EXPECT_EQ(sound.assignedPlays, c.sounds) << c.name;
    }
}

TEST_F(TextWindows, ConfirmAndCancelInOneFrameAndForcedCloses) {
    state().choiceConfirmSe = 1;
    state().choiceCursorSe = 2;
    state().choiceCancelSe = 3;
    Interpreter owner;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2 | (5 << 4)));
    Frames(6);
    Frame(kDown);
    sound.assignedPlays.clear();
    InputState& input = rt().inputState;
    input.direction4Trigger = 0;
    input.buttonsPressed[0] = input.buttonsPressed[1] = 1;
    choice.Update();
    EXPECT_EQ(Answer(owner), 3) << "confirm is tested first";
    EXPECT_EQ(sound.assignedPlays, (std::vector<int32_t>{1, 3})) << "both sounds play";
    input.buttonsPressed[0] = input.buttonsPressed[1] = 0;

    // A forced close answers the current choice + 2, or 102 with its option; no sound, and only once
    // the opening delay has passed.
    for (auto [options, answer] : {std::pair{0, 3}, {4, 102}}) {
        sound.assignedPlays.clear();
        Interpreter asked;
        state().choiceStartPosition = 1;
        ASSERT_TRUE(Ask(asked, {"A", "B"}, 2 | (1 << 4) | (options << 8)));
        Frame();
        game().forceCloseChoices = 1;
        Frames(4);
        EXPECT_TRUE(choice.open) << "not during the opening delay";
        Frame();
        EXPECT_FALSE(choice.open);
        EXPECT_EQ(Answer(asked), answer);
        EXPECT_TRUE(sound.assignedPlays.empty());
    }
}

TEST_F(TextWindows, FrameFadesInAndTheCursorFollowsSystemValue14) {
    Interpreter owner;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2));
    std::vector<int32_t> fades;
    std::vector<bool> cursors;
    std::vector<std::string> blends; // the frame's first piece: "mode/param", or "" when not drawn
    for (int i = 0; i < 10; ++i) {
        const std::vector<GfxCall> calls = Frame();
        fades.push_back(choice.fade);
        // The frame is 9 stretched pieces, the cursor 9 more.
        int stretched = 0;
        for (const GfxCall& call : calls)
            stretched += call.name == "GfxDrawImageStretched";
        cursors.push_back(stretched == 18);
        const bool drawn =
            !calls.empty() && calls[0].name == "GfxDrawImageStretched" && calls[0].args[4] == choice.skinPieces.at(1);
        blends.push_back(
            drawn ? std::to_string(calls[0].state.blendMode) + "/" + std::to_string(calls[0].state.blendParam) : "");
    }
    EXPECT_EQ(fades, (std::vector<int32_t>{0, 0, 0, 0, 0, 64, 128, 192, 255, 255}));
    EXPECT_EQ(cursors, (std::vector<bool>{false, false, false, false, false, false, false, false, true, true}));
    // Fading in, the frame is blended at its fade; once whole it is drawn opaque.
    EXPECT_EQ(blends, (std::vector<std::string>{"", "", "", "", "", "1/64", "1/128", "1/192", "0/255", "0/255"}));
    Frame(kConfirm);

    // Frame hidden: the cursor shows from the opening frame, while the text still waits.
    state().choiceWindowShown = 0;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2));
    const std::vector<GfxCall> calls = Frame();
    EXPECT_EQ(choice.openingDelay, 4);
    EXPECT_EQ(DrawnText(), "");
    int stretched = 0;
    for (const GfxCall& call : calls)
        stretched += call.name == "GfxDrawImageStretched";
    EXPECT_EQ(stretched, 9);
    EXPECT_EQ(choice.fade, 0);
}

TEST_F(TextWindows, OneFrameWithBothWindows) {
    Interpreter owner;
    Say(owner, "Q");
    game().choicesFollowMessage = 1;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2));
    Frames(12);
    const std::vector<GfxCall> calls = Frame();
    std::vector<std::string> lines;
    for (const GfxCall& call : calls)
        lines.push_back(call.ToString());
    const int frame = choice.skinPieces.at(1);
    const int cursor = choice.cursorPieces.at(1 + 9 * (choice.cursorCounter / 5));
    // The window at x = 320 - w / 2, y = 170 - h / 2; the frame's 9 pieces opaque, the cursor's blended
    // with its pulse over the first line.
    const int32_t left = choice.x, top = choice.y, right = choice.x + choice.width + 3,
                  bottom = choice.y + choice.height + 2;
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[0], "GfxDrawImageStretched(" + std::to_string(left) + "," + std::to_string(top) + "," +
                            std::to_string(left + 16) + "," + std::to_string(top + 16) + "," + std::to_string(frame) +
                            ",1) blend=0/255 bright=255,255,255 filter=0 target=-2");
    EXPECT_EQ(calls[8].args[2], right - 16);
    EXPECT_EQ(calls[8].args[3], bottom);
    EXPECT_EQ(calls[9].args[4], cursor);
    EXPECT_EQ(calls[9].state.blendMode, 1);
    EXPECT_EQ(calls[9].state.blendParam, choice.cursorAlpha);
    EXPECT_EQ(calls[9].args[1], choice.y + choice.text.lineTops[0] + 12);
    EXPECT_EQ(DrawnText(), "QAB");
    EXPECT_FALSE(message.waiting);
}

TEST_F(TextWindows, PauseCursorPlaces) {
    struct Case {
        int32_t messageY, cursorY, top;
    } cases[] = {{300, 40, 340}, {440, 40, 464}, {-1, 0, 454}, {0, -50, 0}};
    for (const Case& c : cases) {
        Interpreter owner;
        const std::vector<GfxCall> calls = PauseCursorFrame(owner, c.messageY, c.cursorY, 3);
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0].name, "GfxDrawImagePart");
        EXPECT_EQ(calls[0].args[0], 92);
        EXPECT_EQ(calls[0].args[1], c.top) << c.messageY;
        EXPECT_EQ(calls[0].args[5], 16);
        Frame(kConfirm);
    }
}

TEST_F(TextWindows, PauseCursorAtScaleTwoIsCutOutStretchedAndDeleted) {
    // The 16 x 16 frame is cut out of the 16 x 32 image and stretched to twice its size. Placed
    // automatically, the top stays undoubled and the bottom comes from the tile size: (454 + 16) x 2.
    rt().ScreenScale = 2;
    struct Case {
        int32_t messageY, cursorY;
        std::vector<double> rect;
    } cases[] = {{-1, 0, {184, 454, 216, 940}}, {100, 40, {184, 280, 216, 312}}, {440, 40, {184, 928, 216, 960}}};
    for (const Case& c : cases) {
        Interpreter owner;
        const std::vector<GfxCall> draws = PauseCursorFrame(owner, c.messageY, c.cursorY, 8); // its second frame
        const std::vector<GfxCall> all = GfxRecordedCalls();
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws[0].name, "GfxDrawImageStretched") << c.messageY;
        EXPECT_EQ(std::vector<double>(draws[0].args.begin(), draws[0].args.begin() + 4), c.rect) << c.messageY;
        const auto derive =
            std::find_if(all.begin(), all.end(), [](const GfxCall& call) { return call.name == "GfxDeriveImage"; });
        ASSERT_NE(derive, all.end());
        EXPECT_EQ(
            std::vector<double>(derive->args.begin(), derive->args.begin() + 5),
            (std::vector<double>{0, 16 * double(message.cursorCounter / 5), 16, 16, double(message.cursorImage)}));
        const double part = derive->args[5];
        EXPECT_EQ(draws[0].args[4], part);
        EXPECT_TRUE(std::any_of(derive, all.end(), [&](const GfxCall& call) {
            return call.name == "HandleDelete" && call.args[0] == part;
        })) << "the cut-out is deleted again";
        Frame(kConfirm);
    }
}

TEST_F(TextWindows, SkinsTooSmallDrawOnlyTheText) {
    Skins({{"pause.png", 16, 16}, {"tiny.png", 2, 2}, {"cursor.png", 96, 96}}, 0, 40);
    ASSERT_EQ(fixture.recorder.reports.size(), 1u) << "too many cursor rows";
    EXPECT_EQ(message.cursorFrames, 1) << "0 frames count as 1";
    EXPECT_TRUE(choice.skinLoaded);
    EXPECT_EQ(choice.skinPieces.size(), 1u);
    EXPECT_EQ(choice.cursorPieceHeight, 0);
    Interpreter owner;
    ASSERT_TRUE(Ask(owner, {"A", "B"}, 2));
    Frames(12);
    const std::vector<GfxCall> calls = Frame();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(DrawnText(), "AB");
    // A missing file: nothing loaded, and the texts still drawn.
    fixture.sysDataBase.WriteString(10, 1, 0, "gone.png");
    choice.LoadSkin();
    EXPECT_FALSE(choice.skinLoaded);
}

TEST_F(TextWindows, AnOwnerGoneWhileOpenIsNotAnswered) {
    auto owner = std::make_unique<Interpreter>();
    Say(*owner, "Q");
    game().choicesFollowMessage = 1;
    ASSERT_TRUE(Ask(*owner, {"A"}, 1));
    Frames(8);
    owner.reset();
    EXPECT_TRUE(message.open) << "the windows stay until closed as usual";
    Frame(kConfirm);
    Frame();
    EXPECT_FALSE(choice.open);
    EXPECT_FALSE(message.open);
    EXPECT_EQ(game().messageOwnerKind, -1);
    EXPECT_EQ(game().choiceOwnerIndent, -1);
}

} // namespace
} // namespace tarn::test
