// Branches, cases, loops and label jumps, as scripts with their expected final variables.
#include <gtest/gtest.h>

#include <map>

#include "events/interpreter_links.h"
#include "events/precompiler.h"
#include "events/script_lines.h"
#include "shell/runtime.h"

namespace tarn::test {
namespace {

struct ScriptCase {
    const char* name;
    Script script;
    std::map<int32_t, int32_t> expected;
};

// Expands "\\v[0]" to the value of normal variable 0, as the message codes do; other text stays as typed.
class VariableZeroCodes : public link::MessageCodes {
public:
    std::string Expand(const std::string& text, int32_t, int32_t, int32_t, bool) override {
        std::string out = text;
        const std::string code = "\\v[0]";
        for (size_t at; (at = out.find(code)) != std::string::npos;)
            out.replace(at, code.size(), std::to_string(CurrentRuntime().variableStore.ReadInt(kVar0)));
        return out;
    }
};

// Each case's script run as common event 0, plain or after the pre-compiler has compiled it.
void RunCases(const std::vector<ScriptCase>& cases, bool compiled = false) {
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptHarness run({c.script});
        VariableZeroCodes codes;
        run.runtime.links.messageCodes = &codes;
        if (compiled) {
            Interpreter::CellResolver() = &ResolveStoreOperand;
            PrecompileCommandList(run.commonEvents[0].commands, 0, run.runtime.variableStore, false);
        }
        run.RunUntilIdle();
        Interpreter::CellResolver() = nullptr;
        EXPECT_FALSE(run.main.IsRunning());
        for (const auto& [id, value] : c.expected)
            EXPECT_EQ(run.Int(id), value) << "variable " << id;
        EXPECT_TRUE(run.reports().empty());
        EXPECT_TRUE(run.main.loopIndentStack.empty());
        EXPECT_TRUE(run.main.loopCountStack.empty());
    }
}

// Variable 0 counts the passes of the block.
Script CountedLoop(int32_t n) {
    return {LoopTimes(n, 0), AddVar(kVar0, 1, 1), LoopEnd(0), SetVar(kVar0 + 9, 1)};
}

TEST(LoopCommands, PassesBreakAndContinue) {
    RunCases({
        {"times 3", CountedLoop(3), {{kVar0, 3}, {kVar0 + 9, 1}}},
        {"times 1", CountedLoop(1), {{kVar0, 1}, {kVar0 + 9, 1}}},
        {"times 0", CountedLoop(0), {{kVar0, 0}, {kVar0 + 9, 1}}},
        {"times -2", CountedLoop(-2), {{kVar0, 0}, {kVar0 + 9, 1}}},
        {"times from a variable",
         {SetVar(kVar0 + 5, 4), Line({179, kVar0 + 5}), AddVar(kVar0, 1, 1), LoopEnd(0)},
         {{kVar0, 4}}},
        // A continue counts as a finished pass: the block starts three times.
        {"continue in every pass",
         {LoopTimes(3, 0), AddVar(kVar0, 1, 1), Continue(1), AddVar(kVar0 + 1, 1, 1), LoopEnd(0)},
         {{kVar0, 3}, {kVar0 + 1, 0}}},
        {"endless loop left by break",
         {LoopForever(0), AddVar(kVar0, 1, 1), IfInt(kVar0, 1, 5, 1), Case(1, 1), Break(2), BranchEnd(1), LoopEnd(0),
          SetVar(kVar0 + 9, 1)},
         {{kVar0, 5}, {kVar0 + 9, 1}}},
        // The break leaves only the inner loop; the outer one runs its 3 passes.
        {"nested break",
         {LoopTimes(3, 0), AddVar(kVar0, 1, 1), LoopForever(1), AddVar(kVar0 + 1, 1, 2), Break(2),
          AddVar(kVar0 + 2, 1, 2), LoopEnd(1), LoopEnd(0)},
         {{kVar0, 3}, {kVar0 + 1, 3}, {kVar0 + 2, 0}}},
        // Outside any loop the three do nothing.
        {"unpaired loop commands", {LoopEnd(0), Break(0), Continue(0), SetVar(kVar0, 7)}, {{kVar0, 7}}},
    });
}

TEST(BranchCommands, IntegerAndStringBranches) {
    // Two conditions: variable 0 > 5 (case 1), variable 0 > 3 (case 2), else.
    auto twoConditions = [](int32_t value) {
        return Script{SetVar(kVar0, value),
                      Line({111, 2, kVar0, 5, 0x10, kVar0, 3, 0x10}),
                      Case(1, 0),
                      SetVar(kVar0 + 1, 1, 1),
                      Case(2, 0),
                      SetVar(kVar0 + 1, 2, 1),
                      Else(0),
                      SetVar(kVar0 + 1, 3, 1),
                      BranchEnd(0),
                      SetVar(kVar0 + 2, 1)};
    };
    // Shift-JIS "表" is 0x95 0x5C: its trail byte is a backslash, which must not match alone.
    const std::string hyou = "\x95\x5c";
    auto stringBranch = [](int32_t op, const std::string& right) {
        return Script{Line({112, 1, static_cast<int32_t>((static_cast<uint32_t>(op) << 28) | 3000000u)}, 0, {right}),
                      Case(1, 0),
                      SetVar(kVar0, 1, 1),
                      Else(0),
                      SetVar(kVar0, 2, 1),
                      BranchEnd(0)};
    };
    auto withText = [](Script script) {
        // String variable 0 gets its text through a string-target variable operation from variable 1.
        script.insert(script.begin(), Line({121, 3000000, 0, 3000001, 0}));
        return script;
    };
    std::vector<ScriptCase> cases = {
        {"first condition", twoConditions(9), {{kVar0 + 1, 1}, {kVar0 + 2, 1}}},
        {"second condition", twoConditions(4), {{kVar0 + 1, 2}, {kVar0 + 2, 1}}},
        {"else", twoConditions(1), {{kVar0 + 1, 3}, {kVar0 + 2, 1}}},
        {"and-operator",
         {SetVar(kVar0, 12), IfInt(kVar0, 6, 4, 0), Case(1, 0), SetVar(kVar0 + 1, 1, 1), BranchEnd(0)},
         {{kVar0 + 1, 1}}},
        // A marker whose value is -100 matches the closed state: the one exception.
        {"marker -100 after a case",
         {IfInt(kVar0, 2, 0, 0), Case(1, 0), AddVar(kVar0 + 1, 1, 1), Case(-100, 0), AddVar(kVar0 + 1, 10, 1),
          BranchEnd(0)},
         {{kVar0 + 1, 11}}},
    };
    RunCases(cases);

    struct StringCase {
        const char* name;
        std::string text;
        int32_t op;
        std::string right;
        int32_t expected;
    };
    const std::vector<StringCase> stringCases = {
        {"equal", "abc", 0, "abc", 1},
        {"not equal", "abc", 1, "abd", 1},
        {"contains", "xx" + hyou + "yy", 2, hyou, 1},
        {"backslash is a trail byte only", "a" + hyou, 2, "\\", 2},
        {"begins with", hyou + "a", 3, hyou, 1},
        {"begins with, elsewhere", "a" + hyou, 3, hyou, 2},
        {"unknown operator", "abc", 7, "abc", 2},
    };
    for (const StringCase& c : stringCases) {
        SCOPED_TRACE(c.name);
        ScriptHarness run({withText(stringBranch(c.op, c.right))});
        run.runtime.variableStore.WriteString(3000001, c.text);
        run.RunUntilIdle();
        EXPECT_EQ(run.String(3000000), c.text);
        EXPECT_EQ(run.Int(kVar0), c.expected);
    }
}

TEST(BranchCommands, CompiledBranchJumpsStraightToItsMarkers) {
    // The jump data that the pre-compiler gives a two-condition branch and its markers.
    Script script = {SetVar(kVar0, 4), Line({111, 2, kVar0, 5, 0x10, kVar0, 3, 0x10}),
                     Case(1, 0),       SetVar(kVar0 + 1, 1, 1),
                     Case(2, 0),       SetVar(kVar0 + 1, 2, 1),
                     Else(0),          SetVar(kVar0 + 1, 3, 1),
                     BranchEnd(0)};
    for (int32_t value : {9, 4, 1}) {
        ScriptHarness run({script});
        CommandList& list = run.commonEvents[0].commands;
        list[0].intArgs[2] = value;
        list[1].Side().jumpData = {1, 2, 0, 0, 0, 2, 4, 0, 6};
        for (int32_t marker : {2, 4, 6})
            list[static_cast<size_t>(marker)].Side().jumpData = {2, 8};
        run.RunUntilIdle();
        EXPECT_EQ(run.Int(kVar0 + 1), value == 9 ? 1 : value == 4 ? 2 : 3) << value;
    }
}

TEST(LabelJump, SearchAndCompiledJumpKeepTheLoopStacksInStep) {
    const std::vector<ScriptCase> cases = {
        // Out of a loop to a label after it: the loop is popped.
        {"out of a loop",
         {LoopForever(0), AddVar(kVar0, 1, 1), JumpTo("out", 1), LoopEnd(0), Label("out"), SetVar(kVar0 + 1, 1)},
         {{kVar0, 1}, {kVar0 + 1, 1}}},
        // Into a counted loop from outside: pushed with count 0, so the block ends this pass.
        {"into a counted loop",
         {JumpTo("in"), LoopTimes(5, 0), Label("in", 1), AddVar(kVar0, 1, 1), LoopEnd(0), SetVar(kVar0 + 1, 1)},
         {{kVar0, 1}, {kVar0 + 1, 1}}},
        // Back to a label above a loop that was entered and left: no stack change; the jump repeats
        // the whole thing three times.
        {"back over a closed loop",
         {Label("top"), LoopTimes(2, 0), AddVar(kVar0, 1, 1), LoopEnd(0), AddVar(kVar0 + 1, 1),
          IfInt(kVar0 + 1, 4, 3, 0), Case(1, 0), JumpTo("top", 1), BranchEnd(0)},
         {{kVar0, 6}, {kVar0 + 1, 3}}},
        // Back into an endless loop from after its end: the loop is pushed again.
        {"back into an endless loop",
         {LoopForever(0), Label("again", 1), AddVar(kVar0, 1, 1), IfInt(kVar0, 1, 3, 1), Case(1, 1), Break(2),
          BranchEnd(1), LoopEnd(0), IfInt(kVar0, 4, 6, 0), Case(1, 0), JumpTo("again", 1), BranchEnd(0)},
         {{kVar0, 6}}},
        {"the upper of two labels wins",
         {JumpTo("x"), Label("x"), AddVar(kVar0, 1), JumpTo("end"), Label("x"), AddVar(kVar0, 10), Label("end")},
         {{kVar0, 1}}},
        {"missing label", {JumpTo("nowhere"), SetVar(kVar0, 2)}, {{kVar0, 2}}},
        // The name is expanded at each jump: L1 first, then, with variable 0 at 2, L2.
        {"a name with a variable code",
         {SetVar(kVar0, 1), Label("back"), JumpTo("L\\v[0]"), Label("L1"), AddVar(kVar0 + 1, 1), SetVar(kVar0, 2),
          JumpTo("back"), Label("L2"), AddVar(kVar0 + 1, 10)},
         {{kVar0 + 1, 11}}},
    };
    for (bool compiled : {false, true}) {
        SCOPED_TRACE(compiled ? "compiled" : "plain");
        RunCases(cases, compiled);
    }
}

TEST(LabelJump, CompiledJumpAppliesItsStackOperations) {
    Script script = {LoopForever(0), AddVar(kVar0, 1, 1), JumpTo("out", 1),
                     LoopEnd(0),     Label("out"),        SetVar(kVar0 + 1, 1)};
    ScriptHarness run({script});
    run.commonEvents[0].commands[2].Side().jumpData = {1, 4, 1, -1, -1};
    run.RunUntilIdle();
    EXPECT_EQ(run.Int(kVar0), 1);
    EXPECT_EQ(run.Int(kVar0 + 1), 1);
    EXPECT_TRUE(run.main.loopIndentStack.empty());
}

} // namespace
} // namespace tarn::test
