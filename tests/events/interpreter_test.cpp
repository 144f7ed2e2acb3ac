// The interpreter record: variable access, clamps, frame budget, waits, the child, handles and copies.
#include <gtest/gtest.h>

#include <memory>

#include "data/translation_keys.h"
#include "events/script_lines.h"

namespace tarn::test {
namespace {

// Variable values clamp to plus or minus 2000000000; a literal clamps to -999999 only when the
// first argument is true, and -1000000 stays as it is with false.
TEST(Interpreter, ClampsAndStartCondition) {
    EXPECT_EQ(ClampVariableValue(2000000001), 2000000000);
    EXPECT_EQ(ClampVariableValue(-4000000000LL), -2000000000);
    EXPECT_EQ(ClampLiteralValue(true, -1000000), -999999);
    EXPECT_EQ(ClampLiteralValue(false, -1000000), -1000000);

    ScriptHarness run({Script{}});
    CommonEvent event;
    event.conditionVariable = kVar0;
    event.conditionValue = 5;
    event.trigger = 0x60 | 1; // (left AND right) = right
    // With the AND comparison, 7 AND 5 is 5, equal to the right side, so the event may start; then
    // 6 AND 5 is 4, so it may not.
    run.runtime.variableStore.WriteInt(kVar0, 7);
    EXPECT_TRUE(StartConditionHolds(event));
    run.runtime.variableStore.WriteInt(kVar0, 6);
    EXPECT_FALSE(StartConditionHolds(event));
    // A high nibble of 7 is none of the comparisons, so the condition fails here.
    event.trigger = 0x70 | 1;
    EXPECT_FALSE(StartConditionHolds(event));
}

TEST(Interpreter, VariableAccessRebasesTheRunningEvents) {
    ScriptHarness run({Script{}, Script{}});
    Interpreter& in = run.main;
    // With the third argument 1, common event 1 is the running one, and its own variables (1600000
    // and up) rebase to its block at 15000100.
    in.Start(&run.commonEvents[1].commands, -1, 1);
    // 999999 and -5 are read as plain numbers, not looked up in the store.
    EXPECT_EQ(in.ReadIntVariable(999999), 999999);
    EXPECT_EQ(in.ReadIntVariable(-5), -5);

    in.WriteIntVariable(1600003, 42); // this common event's slot 3
    // Slot 3 of common event 1 lands at 15000000 + 1 * 100 + 3 = 15000103; string slot 7 lands
    // likewise at 15000107.
    EXPECT_EQ(run.Int(15000103), 42);
    EXPECT_EQ(in.ReadIntVariable(1600003), 42);
    in.WriteStringVariable(1600007, "txt");
    EXPECT_EQ(run.String(15000107), "txt");

    // No map event called this common event: its "own" self variable is refused with a report.
    in.WriteIntVariable(1100002, 9);
    ASSERT_EQ(run.reports().size(), 1u);
    EXPECT_NE(run.reports()[0].message.find("1100002"), std::string::npos);

    EXPECT_EQ(in.ReadIntVariable(1100004), 999994); // rebased to 999994, which the store reads as itself
}

TEST(Interpreter, DepthLimitOfInit) {
    ScriptHarness run({Script{}});
    Interpreter deep;
    // A depth of 501 is refused with one report and leaves the interpreter idle; 500 is accepted
    // without another report.
    deep.Init(501, false);
    EXPECT_FALSE(deep.IsRunning());
    ASSERT_EQ(run.reports().size(), 1u);
    Interpreter ok;
    ok.Init(500, false);
    EXPECT_EQ(run.reports().size(), 1u);
}

TEST(FrameRun, WaitResumesOnTheExactFrame) {
    ScriptHarness run({{SetVar(kVar0, 1), Wait(10), SetVar(kVar0 + 1, 1), Wait(0), Wait(-5), SetVar(kVar0 + 2, 1)}});
    // Frame 1 sets variable 0 and begins the wait of 10, which holds frames 2 to 10.
    run.RunFrames(1);
    EXPECT_EQ(run.Int(kVar0), 1);
    run.RunFrames(9);
    EXPECT_EQ(run.Int(kVar0 + 1), 0) << "still waiting in frame 10";
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0 + 1), 1) << "frame 11 runs the command after the wait";
    EXPECT_EQ(run.Int(kVar0 + 2), 1) << "waits of 0 and -5 do not hold";
}

TEST(FrameRun, BudgetOverflowReportsOncePausesAndFinishes) {
    ScriptHarness run({Script{}});
    CommandList& list = run.commonEvents[0].commands;
    // 600000 comments, more than one frame's budget of 500000 steps, come before a variable
    // operation and the end.
    list.assign(600000, Command({103}));
    list.push_back(Command({121, kVar0, 1, 0, 4 | 8}));
    list.push_back(Command({kEndOfCommands}));

    run.RunFrame();
    // 500000 steps in the frame: the frame run's own pass and 499999 comments.
    EXPECT_EQ(run.main.line, 499999);
    ASSERT_EQ(run.reports().size(), 1u);
    // The budget's report pauses the script for 4 frames, during which the line does not move.
    EXPECT_EQ(run.main.waitFrames, 4);
    run.RunFrames(4);
    EXPECT_EQ(run.main.line, 499999) << "paused";
    EXPECT_EQ(run.Int(kVar0), 0);
    // The fifth frame runs the remaining 100001 comments and the operation, then ends the run
    // without a second report.
    run.RunFrame();
    EXPECT_EQ(run.Int(kVar0), 1);
    EXPECT_FALSE(run.main.IsRunning());
    EXPECT_EQ(run.reports().size(), 1u);
}

TEST(FrameRun, ChildEndingMidFrameReturnsItsValueAndTheParentGoesOn) {
    // The child runs common event 1, which stores 42 in its slot 3 and "abc" in its string slot 7.
    ScriptHarness run({Script{}, {SetVar(1600003, 42), Line({121, 1600007, 0, 3000001, 0})}});
    run.runtime.variableStore.WriteString(3000001, "abc");
    for (int32_t slot : {3, 7}) {
        SCOPED_TRACE(slot);
        // The parent copies variable 5 into variable 1 and text 3000002 into 3000003, so each case
        // shows the value the child handed back.
        CommandList parentList = {Command({121, kVar0 + 1, kVar0 + 5, 0, 0}), Command({121, 3000003, 0, 3000002, 0}),
                                  Command({kEndOfCommands})};
        Interpreter parent;
        parent.Init(0, false);
        parent.Start(&parentList, -1, 0);
        StartChild(parent, run.commonEvents[1].commands, 1);
        // When the child ends, the value in returnSource (its slot 3 or 7, at 15000103 or
        // 15000107) is written to returnTarget before the parent's own lines run.
        parent.returnTarget = slot == 3 ? kVar0 + 5 : 3000002;
        parent.returnSource = 15000100 + slot;
        run.runtime.FrameCommandCounter = 0;
        parent.RunFrame();
        EXPECT_FALSE(parent.child);
        EXPECT_FALSE(parent.IsRunning()) << "the parent finished in the same frame";
        if (slot == 3)
            EXPECT_EQ(run.Int(kVar0 + 1), 42);
        else
            EXPECT_EQ(run.String(3000003), "abc");
    }
}

TEST(Interpreter, WindowOwnerHandleDiesWithItsInterpreter) {
    ScriptHarness run({Script{}});
    GameSystem& game = run.runtime.gameSystem;
    auto waiting = std::make_unique<Interpreter>();
    waiting->waitWindow = true;
    // The 3 given with the choice owner is where the answer goes: indentState[3] receives 5 and
    // the window wait is freed.
    game.SetChoiceOwner(3, waiting->handle());
    game.SetMessageOwner(1, waiting->handle());
    game.AnswerChoice(5);
    EXPECT_FALSE(waiting->waitWindow);
    EXPECT_EQ(waiting->indentState[3], 5);

    waiting->waitWindow = true;
    const InterpreterHandle handle = waiting->handle();
    // Destroying the interpreter unregisters its handle, so later lookups of it yield null.
    waiting.reset();
    EXPECT_EQ(Interpreter::FromHandle(handle), nullptr);
    game.AnswerChoice(6); // nobody left to answer: nothing is touched
    Interpreter::SetDownloadWait(handle, 0);

    // Replacing an interpreter by assignment kills its old handle too.
    Interpreter replaced;
    const InterpreterHandle old = replaced.handle();
    // After the assignment, replaced holds a live handle that resolves to it, while the one it
    // held before resolves to null.
    replaced = Interpreter();
    EXPECT_EQ(Interpreter::FromHandle(old), nullptr);
    EXPECT_EQ(Interpreter::FromHandle(replaced.handle()), &replaced);
}

TEST(Interpreter, CopyRunsItsOwnCommandsAndChild) {
    ScriptHarness run({{SetVar(kVar0, 1), Wait(3), AddVar(kVar0, 1)}});
    run.RunFrame();
    Interpreter& original = run.main;
    ASSERT_TRUE(original.IsRunning());
    original.child = std::make_unique<Interpreter>();
    original.child->ownCommands = run.commonEvents[0].commands;
    original.child->Start(&original.child->ownCommands, -1, 0);
    original.textEntryHandle = 77;

    // The copy points commands at its own ownCommands, copies the child deeply, starts without the
    // text entry handle and gets a new handle.
    Interpreter copy(original);
    EXPECT_EQ(copy.commands, &copy.ownCommands);
    ASSERT_TRUE(copy.child);
    EXPECT_NE(copy.child.get(), original.child.get());
    EXPECT_EQ(copy.child->commands, &copy.child->ownCommands);
    EXPECT_EQ(copy.textEntryHandle, 0);
    EXPECT_NE(copy.handle(), original.handle());
    original.textEntryHandle = 0;

    original.child.reset();
    run.runtime.FrameCommandCounter = 0;
    copy.child.reset();
    // Clearing the wait lets the copy step past Wait(3) in this frame to AddVar, raising variable
    // 0 from 1 to 2.
    copy.waitFrames = 0;
    copy.RunFrame(); // runs on its own copy of the list after the original's commands are gone
    original.End();
    original.ownCommands.clear();
    EXPECT_EQ(run.Int(kVar0), 2);
}

TEST(Dispatch, RunningOffAListWithoutItsEndCommandEndsTheRun) {
    ScriptHarness run({Script{}});
    // A variable operation, an unknown code 999 and a label 212, with no end command after them.
    CommandList list = {Command({121, kVar0, 3, 0, 4 | 8}), Command({999}), Command({212})};
    Interpreter in;
    in.Init(0, false);
    in.Start(&list, -1, 0);
    run.runtime.FrameCommandCounter = 0;
    in.RunFrame();
    EXPECT_FALSE(in.IsRunning());
    EXPECT_EQ(run.Int(kVar0), 3);
    // Two passes of the frame run (the second finds the run ended) and one count each for the
    // variable operation, 999 and 212.
    EXPECT_EQ(run.runtime.FrameCommandCounter, 5);
}

} // namespace
} // namespace tarn::test
