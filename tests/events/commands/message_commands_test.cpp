// The message, choice and debug-text commands: what they hand the windows, the answers that come back,
// the retry while a window is busy, and the debug log's exact bytes.
#include <gtest/gtest.h>

#include "data/error_location.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"

namespace tarn::test {
namespace {

TEST(MessageCommands, MessageWithChoicesOpensBothInOneStep) {
    ScriptHarness run({{Line({101}, 0, {"Hi"}), Line({102, 2 | (4 << 4)}, 0, {"A", "B"}), SetVar(kVar0, 1)}});
    GameSystem& game = run.runtime.gameSystem;
    run.RunFrame();
    EXPECT_EQ(game.pendingMessageText, "Hi");
    EXPECT_EQ(game.lastMessageText, "Hi");
    EXPECT_EQ(game.pendingChoiceText, "A\nB\n");
    EXPECT_EQ(game.choiceTexts[1], "B");
    EXPECT_EQ(game.choiceCount, 2);
    EXPECT_EQ(game.choiceCancelValue, 2);
    EXPECT_EQ(game.choicesFollowMessage, 1);
    EXPECT_EQ(game.messageOwnerKind, 1);
    EXPECT_EQ(game.messageOwner, run.main.handle());
    EXPECT_EQ(game.choiceOwner, run.main.handle());
    EXPECT_TRUE(run.main.waitWindow);
    EXPECT_EQ(run.main.line, 2) << "past the choices command";
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 0);
    game.AnswerChoice(3);
    EXPECT_EQ(run.main.indentState[0], 3);
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1);
}

TEST(MessageCommands, EmptyTextsAndEmptyChoices) {
    // An empty message shows a blank and keeps the empty text as the last message; all-empty choices
    // answer the cancel value at once, and the message is shown alone.
    ScriptHarness run({{Line({101}, 0, {""}), Line({102, 2 | (3 << 4)}, 0, {"", ""}), SetVar(kVar0, 1)}});
    GameSystem& game = run.runtime.gameSystem;
    run.RunFrame();
    EXPECT_EQ(game.pendingMessageText, " ");
    EXPECT_EQ(game.lastMessageText, "");
    EXPECT_EQ(game.pendingChoiceText, "");
    EXPECT_EQ(game.choicesFollowMessage, 0);
    EXPECT_EQ(game.forceCloseChoices, 1);
    EXPECT_EQ(run.main.indentState[0], 3);
    // The answer clears the wait mark the message set too: the script goes on while the message shows.
    EXPECT_FALSE(run.main.waitWindow);
    EXPECT_EQ(run.Int(kVar0), 1);

    // Alone, the empty choices let the script go on in the same frame.
    ScriptHarness alone({{Line({102, 1 | (0 << 4)}, 0, {""}), SetVar(kVar0, 1)}});
    alone.RunFrame();
    EXPECT_EQ(alone.Int(kVar0), 1);
    EXPECT_EQ(alone.main.indentState[0], 0);
}

TEST(MessageCommands, ChoiceStringsBeyondTheTenthAreLeftAlone) {
    std::vector<std::string> texts;
    for (int i = 0; i < 12; ++i)
        texts.push_back(std::string(1, static_cast<char>('a' + i)));
    ScriptHarness run({{Line({102, 15}, 0, texts)}});
    run.RunFrame();
    EXPECT_EQ(run.runtime.gameSystem.pendingChoiceText, "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n");
    EXPECT_EQ(run.runtime.gameSystem.choiceCount, 15);
}

TEST(MessageCommands, ABusyWindowMakesASecondInterpreterRetry) {
    ScriptHarness run({{Line({101}, 0, {"A"})}});
    run.RunFrame();
    CommandList other{Command({101}, 0, {"B"}), Command({102, 1}, 0, {"C"}), Command({kEndOfCommands})};
    Interpreter second;
    second.Init(0, false);
    second.Start(&other, -1, 1);
    for (int frame = 0; frame < 3; ++frame) {
        second.RunFrame();
        EXPECT_EQ(second.line, 0);
        EXPECT_FALSE(second.waitWindow);
    }
    EXPECT_EQ(run.runtime.gameSystem.pendingMessageText, "A");
    // The window closes (its reset releases the owner): the second goes on.
    run.runtime.gameSystem.ReleaseMessageWait();
    run.runtime.gameSystem.pendingMessageText.clear();
    second.RunFrame();
    EXPECT_EQ(run.runtime.gameSystem.pendingMessageText, "B");
    EXPECT_TRUE(second.waitWindow);
    EXPECT_FALSE(run.main.waitWindow);
}

TEST(MessageCommands, ForceClosesSetTheirFlags) {
    ScriptHarness run({{Line({104}), Line({105}), SetVar(kVar0, 1)}});
    run.RunFrame();
    EXPECT_EQ(run.runtime.gameSystem.forceCloseChoices, 1);
    EXPECT_EQ(run.runtime.gameSystem.forceCloseMessage, 1);
    EXPECT_EQ(run.Int(kVar0), 1);
}

TEST(MessageCommands, DebugTextReachesTheLogWithItsLocation) {
    StoreFixture fixture;
    Runtime& runtime = fixture.runtime;
    CommandList list(12, Command({103}));
    list.push_back(Command({106}, 0, {"L1\nL2\r\n"}));
    list.push_back(Command({106}, 0, {"MessageBox:Box"}));
    list.push_back(Command({106}, 0, {"MessageBox:"}));
    list.push_back(Command({kEndOfCommands}));
    Interpreter interpreter;
    interpreter.Init(0, false);
    interpreter.Start(&list, 3, -1);
    runtime.gameSystem.sceneMode = 1;

    // Closed window: only the message boxes.
    interpreter.RunFrame();
    EXPECT_EQ(runtime.DebugLogText, "");
    EXPECT_FALSE(runtime.DebugRefreshWanted);
    ASSERT_EQ(fixture.recorder.messageBoxes.size(), 2u);
    EXPECT_EQ(fixture.recorder.messageBoxes[0].text, "Box");
    EXPECT_EQ(fixture.recorder.messageBoxes[0].caption, "Message");
    EXPECT_EQ(fixture.recorder.messageBoxes[1].text, "");

    runtime.DebugWindowOpen = true;
    interpreter.Start(&list, 3, -1);
    interpreter.RunFrame();
    // Line 12 of map event 3 outside any common event; line feeds become CR LF, even after a CR.
    EXPECT_EQ(runtime.DebugLogText, "L1\r\nL2\r\r\n -->[MapEv3/12\x8d\x73]\r\n"
                                    "MessageBox:Box -->[MapEv3/13\x8d\x73]\r\n"
                                    "MessageBox: -->[MapEv3/14\x8d\x73]\r\n");
    EXPECT_TRUE(runtime.DebugRefreshWanted);

    // Clearing does nothing while the window is closed.
    CommandList clear{Command({107}), Command({kEndOfCommands})};
    runtime.DebugWindowOpen = false;
    runtime.DebugRefreshWanted = false;
    interpreter.Start(&clear, 3, -1);
    interpreter.RunFrame();
    EXPECT_FALSE(runtime.DebugLogText.empty());
    EXPECT_FALSE(runtime.DebugRefreshWanted);
    runtime.DebugWindowOpen = true;
    interpreter.Start(&clear, 3, -1);
    interpreter.RunFrame();
    EXPECT_EQ(runtime.DebugLogText, "");
    EXPECT_TRUE(runtime.DebugRefreshWanted);
}

} // namespace
} // namespace tarn::test
