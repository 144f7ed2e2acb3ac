// Compiled and plain runs of generated scripts agree on every variable, and plain runs with and without the
// plain path's caches; where they differ by design, it is named.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "events/interpreter.h"
#include "events/label_table.h"
#include "events/precompiler.h"
#include "events/script_lines.h"
#include "events/store_fixture.h"
#include "presentation/message_codes.h"

namespace tarn::test {
namespace {

constexpr int32_t kVariables = 8;
// Variables after the random ones: one guard per label jump, then two loop counters.
constexpr int32_t kGuards = 4;
constexpr int32_t kCounters = 2;
// The general operations' text read as a number, and the variable that holds an id for indirection.
constexpr int32_t kNumberText = 3000000;
constexpr int32_t kIdHolder = kVar0 + 20;

// Scripts of variable operations and one-condition branches (with case, optional else, nesting) in a
// counted loop. Values stay far from the 32-bit range: products only of literals below 1000.
// Label jumps go anywhere, back or forth, into the loop, out of it or to a missing label; each is
// guarded by a variable of its own so that it fires at most twice and the script ends. Labels stand
// only in the loop's own block and after the loop, never inside a branch's block. With `codes`, some
// names of labels and jumps hold a value code that reads a guard, so that which label a jump finds
// changes as the script runs. With `general`, the scripts also run what only the plain path runs: the
// general path's operations (operands read through the variable access, texts read as numbers, cells of
// "CDataBase" beyond its data, clamps, real numbers, ranges, indirection, string targets), branches on
// such operands, and inner loops that jumps and labels enter and leave.
class ScriptGenerator {
public:
    explicit ScriptGenerator(uint32_t seed, bool codes = false, bool general = false)
        : random_(seed), codes_(codes), general_(general) {}

    CommandList Generate() {
        CommandList list;
        if (Pick(0, 2) == 0) Jump(list, 0);
        list.push_back(Command({179, Pick(1, 3)}, 0));
        Block(list, 1, 2);
        list.push_back(Command({498}, 0));
        if (Pick(0, 1)) Label(list, 0);
        if (Pick(0, 2) == 0) Jump(list, 0);
        list.push_back(Command({kEndOfCommands}, 0));
        return list;
    }

private:
    int32_t Pick(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random_); }
    int32_t Variable() { return kVar0 + Pick(0, kVariables - 1); }
    int32_t Operand() { return Pick(0, 1) ? Pick(0, 999) : Variable(); }

    void Block(CommandList& list, uint8_t indent, int32_t depth, bool inLoop = false) {
        for (int32_t n = Pick(1, 6); n > 0; --n) {
            const int32_t kind = Pick(0, 7);
            if (general_ && depth > 0 && kind == 0 && Pick(0, 1))
                InnerLoop(list, indent, depth - 1);
            else if (depth > 0 && kind <= 1)
                Branch(list, indent, depth - 1);
            else if (kind == 2 && (indent == 1 || (general_ && inLoop)))
                Label(list, indent);
            else if (kind == 3)
                Jump(list, indent);
            else
                Operation(list, indent);
        }
    }

    // Three label names; duplicates happen, and a jump may name a fourth that no label has. A name with
    // a code ("L" and a guard's value) may equal any of them, or none.
    std::string Name(int32_t last) {
        if (codes_ && Pick(0, 3) == 0) return "L\\v[" + std::to_string(kVariables + Pick(0, kGuards - 1)) + "]";
        return "L" + std::to_string(Pick(0, last));
    }
    void Label(CommandList& list, uint8_t indent) { list.push_back(Command({212}, indent, {Name(2)})); }
    void Jump(CommandList& list, uint8_t indent) {
        if (jumps_ == kGuards) return;
        const int32_t guard = kVar0 + kVariables + jumps_++;
        list.push_back(Command({121, guard, 1, 0, 1 << 8}, indent));
        list.push_back(Command({111, 1, guard, 2, 3 | 0x10}, indent));
        list.push_back(Command({401, 1}, indent));
        list.push_back(Command({213}, static_cast<uint8_t>(indent + 1), {Name(3)}));
        list.push_back(Command({499}, indent));
    }

    // A counted or endless loop (left by a break after a few passes) with labels of its own inside.
    void InnerLoop(CommandList& list, uint8_t indent, int32_t depth) {
        const auto inner = static_cast<uint8_t>(indent + 1);
        const bool endless = Pick(0, 1);
        list.push_back(endless ? Command({170}, indent) : Command({179, Pick(0, 2)}, indent));
        Block(list, inner, depth, true);
        if (endless || Pick(0, 1)) {
            // Leave (or go round once more) on a counter of its own.
            const int32_t counter = kVar0 + kVariables + kGuards + Pick(0, 1);
            list.push_back(Command({121, counter, 1, 0, 1 << 8}, inner));
            list.push_back(Command({111, 1, counter, 3, 1 | 0x10}, inner));
            list.push_back(Command({401, 1}, inner));
            list.push_back(Command({171}, static_cast<uint8_t>(inner + 1)));
            list.push_back(Command({499}, inner));
            if (Pick(0, 1)) list.push_back(Command({176}, inner));
        }
        list.push_back(Command({498}, indent));
    }

    // An operand or target of the general path: a variable, a literal (unless `target`), the running
    // common event's own variable, a text read as a number or a "CDataBase" cell (type 2, possibly beyond
    // its data, so that writing it grows the type and moves the cells).
    int32_t GeneralOperand(bool target) {
        switch (Pick(target ? 1 : 0, 5)) {
        case 0:
            return Pick(-999, 999);
        case 1:
        case 2:
            return Variable();
        case 3:
            return kRunningCommonSelf + Pick(0, 4);
        case 4:
            return target ? Variable() : kNumberText;
        default:
            return kCDataBaseType2 + Pick(0, 11) * 100 + Pick(0, 3);
        }
    }

    void GeneralOperation(CommandList& list, uint8_t indent) {
        const int32_t assign = Pick(0, 11), calc = Pick(0, 5);
        int32_t bits = Pick(0, 3); // the clamp and real numbers
        switch (Pick(0, 5)) {
        case 0: // a string target: a copy (or nothing) of a text, appended or set
            list.push_back(Command({121, kStringTarget + Pick(0, 1), Pick(0, 3) ? 0 : kStringTarget,
                                    kStringTarget + Pick(0, 2), (Pick(0, 1) << 8) | (Pick(0, 1) << 12)},
                                   indent));
            return;
        case 1: // a range of targets, one of them a text (skipped)
            list.push_back(Command({121, kVar0 + Pick(0, 4), GeneralOperand(false), GeneralOperand(false),
                                    bits | 0x10000 | (assign << 8) | (calc << 12), Pick(-1, 3)},
                                   indent));
            return;
        case 2: // an operand read through a variable that holds its id
            bits |= Pick(0, 1) ? 0x20 : 0x40;
            list.push_back(
                Command({121, Variable(), kIdHolder, kIdHolder, bits | (assign << 8) | (calc << 12)}, indent));
            return;
        default:
            if (Pick(0, 1)) bits |= 4 | 8; // plain numbers beyond the literal range
            const int32_t a = bits & 4 ? Pick(999000, 1001000) : GeneralOperand(false);
            const int32_t b = bits & 8 ? Pick(-3, 3) : GeneralOperand(false);
            list.push_back(Command({121, GeneralOperand(true), a, b, bits | (assign << 8) | (calc << 12)}, indent));
        }
    }

    // Every assignment and calculation but those with documented differences (the multiplication
    // assignment, whose products leave the range where wrapping and clamping agree, the angle and
    // random numbers): those that compile to fast codes and those the handler runs from jump data.
    void Operation(CommandList& list, uint8_t indent) {
        if (general_ && Pick(0, 2) == 0) return GeneralOperation(list, indent);
        if (Pick(0, 5) == 0) return DatabaseOperation(list, indent);
        static constexpr int32_t kAssignments[] = {0, 1, 2, 4, 5, 6, 7, 8, 10, 11};
        const int32_t assign = kAssignments[Pick(0, 9)], calc = Pick(0, 5);
        int32_t a = Operand(), b = Operand();
        if (calc == 2) a = Pick(0, 999), b = Pick(0, 999);
        if (Pick(0, 4) == 0) b = 0; // the one-operand form
        list.push_back(Command({121, Variable(), a, b, (assign << 8) | (calc << 12)}, indent));
    }

    // A cell of "CDataBase" written from or read into a variable, within the type's data. The documented
    // differences stay out: `%=` by 0 (0 plain, 1 compiled), a write naming another database (the plain
    // form writes "CDataBase"), a read beyond the count (the plain form grows the type or reports).
    void DatabaseOperation(CommandList& list, uint8_t indent) {
        static constexpr int32_t kOperators[] = {0, 1, 2, 3, 4, 6, 7};
        const int32_t op = kOperators[Pick(0, 6)], direction = Pick(0, 1);
        list.push_back(Command({250, 2, Pick(0, 3), Pick(0, 3), (op << 4) | (direction << 12), Variable()}, indent));
    }

    // One to three conditions, each with its case block.
    void Branch(CommandList& list, uint8_t indent, int32_t depth) {
        const int32_t conditions = Pick(0, 2) == 0 ? Pick(2, 3) : 1;
        std::vector<int32_t> ints = {111, conditions};
        for (int32_t c = 0; c < conditions; ++c) {
            const bool constant = Pick(0, 1);
            const int32_t right = constant ? Pick(-50, 50) : (general_ ? GeneralOperand(true) : Variable());
            ints.insert(ints.end(),
                        {general_ ? GeneralOperand(true) : Variable(), right, Pick(0, 6) | (constant ? 0x10 : 0)});
        }
        list.push_back(Command(ints, indent));
        for (int32_t c = 0; c < conditions; ++c) {
            list.push_back(Command({401, c + 1}, indent));
            Block(list, static_cast<uint8_t>(indent + 1), depth);
        }
        if (Pick(0, 1)) {
            list.push_back(Command({420, 0}, indent));
            Block(list, static_cast<uint8_t>(indent + 1), depth);
        }
        list.push_back(Command({499}, indent));
    }

    static constexpr int32_t kRunningCommonSelf = 1600000;
    static constexpr int32_t kStringTarget = 3000001; // and the two after it
    static constexpr int32_t kCDataBaseType2 = 1102000000;

    std::mt19937 random_;
    bool codes_ = false;
    bool general_ = false;
    int32_t jumps_ = 0;
};

enum class Run {
    kCompiled,
    kPlain,         // the plain path with its caches: decoded steps, label tables, block tables
    kPlainUncached, // every command decoded at every step, every label jump searched, every block walked
};

// The variables after one run of `list`, from the values that `setup` writes; a plain run adds at the
// end the number of commands it took.
std::vector<int32_t> RunAndRead(const CommandList& list, Run how, const std::function<void(VariableStore&)>& setup) {
    StoreFixture fixture;
    MessageCodeService codes;
    fixture.runtime.links.messageCodes = &codes;
    setup(fixture.store());
    CommandList run = list;
    if (how == Run::kCompiled) {
        Interpreter::CellResolver() = &ResolveStoreOperand;
        PrecompileCommandList(run, 0, fixture.store(), false);
    }
    Interpreter::UsePlainPathCaches(how != Run::kPlainUncached);
    EXPECT_TRUE(fixture.RunList(run));
    Interpreter::UsePlainPathCaches(true);
    Interpreter::CellResolver() = nullptr;
    std::vector<int32_t> result;
    for (int32_t v = 0; v < kVariables + kGuards + kCounters; ++v)
        result.push_back(fixture.store().ReadInt(kVar0 + v));
    result.push_back(fixture.cDataBase.GetDataCount(2));
    for (int32_t data = 0; data < fixture.cDataBase.GetDataCount(2); ++data)
        for (int32_t item = 0; item < 4; ++item)
            result.push_back(fixture.cDataBase.ReadInt(2, data, item));
    for (int32_t slot = 0; slot < 5; ++slot)
        result.push_back(fixture.store().ReadInt(15000000 + slot)); // common event 0's own variables
    for (int32_t k = 1; k <= 3; ++k)
        result.push_back(static_cast<int32_t>(std::hash<std::string>()(fixture.store().ReadString(kNumberText + k))));
    result.push_back(static_cast<int32_t>(fixture.recorder.reports.size()));
    if (how != Run::kCompiled) result.push_back(fixture.runtime.FrameCommandCounter);
    return result;
}

// The values of the random variables for `seed`, and what the general operations read.
std::function<void(VariableStore&)> RandomValues(uint32_t seed) {
    return [seed](VariableStore& store) {
        std::mt19937 values(seed);
        for (int32_t v = 0; v < kVariables; ++v)
            store.WriteInt(kVar0 + v, std::uniform_int_distribution<int32_t>(-100, 100)(values));
        store.WriteInt(kIdHolder, kVar0 + 3);
        store.WriteString(kNumberText, "12abc");
        store.WriteString(kNumberText + 1, "a text");
        store.WriteString(kNumberText + 2, "with a code <C>\\v[0]");
    };
}

TEST(PrecompiledRun, GeneratedScriptsAgreeWithThePlainRun) {
    int32_t compiledCommands = 0, compiledJumps = 0, compiledMultiBranches = 0, compiledDatabaseOperations = 0;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const CommandList list = ScriptGenerator(seed).Generate();
        const std::vector<int32_t> compiledRun = RunAndRead(list, Run::kCompiled, RandomValues(seed));
        std::vector<int32_t> plainRun = RunAndRead(list, Run::kPlain, RandomValues(seed));
        plainRun.pop_back(); // the compiled form runs fewer commands
        EXPECT_EQ(compiledRun, plainRun);
        StoreFixture fixture;
        CommandList compiled = list;
        PrecompileCommandList(compiled, 0, fixture.store(), false);
        for (const EventCommand& command : compiled) {
            compiledCommands += command.code() >= 100000;
            compiledJumps += command.code() == 213 && !command.jumpData().empty();
            compiledMultiBranches += command.code() == 111 && !command.jumpData().empty();
            compiledDatabaseOperations += command.code() == 250100 || command.code() == 250101;
        }
    }
    EXPECT_GT(compiledCommands, 1000) << "the generated scripts must exercise the fast codes";
    EXPECT_GT(compiledJumps, 100) << "and the compiled label jumps";
    EXPECT_GT(compiledMultiBranches, 100) << "and the compiled branches of several conditions";
    EXPECT_GT(compiledDatabaseOperations, 100) << "and the database operations";
}

// Plain runs with the plain path's caches and without them take the same ways: the same variables, texts,
// reports and number of commands, label names with value codes and the general path among them.
TEST(PrecompiledRun, PlainCachesAgreeWithTheUncachedPlainPath) {
    std::map<TabledJump::Kind, int32_t> jumps;
    std::set<std::vector<int32_t>> outcomes;
    for (const bool codes : {false, true}) {
        for (const bool general : {false, true}) {
            for (uint32_t seed = 1; seed <= 300; ++seed) {
                SCOPED_TRACE(testing::Message()
                             << "seed " << seed << (codes ? " with codes" : "") << (general ? " general" : ""));
                const CommandList list = ScriptGenerator(seed, codes, general).Generate();
                const std::vector<int32_t> cached = RunAndRead(list, Run::kPlain, RandomValues(seed));
                EXPECT_EQ(cached, RunAndRead(list, Run::kPlainUncached, RandomValues(seed)));
                outcomes.insert(cached);
                for (size_t line = 0; line < list.size(); ++line)
                    if (list[line].code() == 213) ++jumps[FindTabledJump(list, static_cast<int32_t>(line)).kind];
            }
        }
    }
    EXPECT_GT(jumps[TabledJump::Kind::kLabel], 350) << "the scripts must exercise jumps the table resolves";
    EXPECT_GT(jumps[TabledJump::Kind::kNoLabel], 100) << "and jumps to no label";
    EXPECT_GT(jumps[TabledJump::Kind::kSearch], 100) << "and jumps left to the run-time search";
    EXPECT_GT(outcomes.size(), 800u) << "the runs must differ from one another";
}

// The fast codes as the dispatcher runs them, from lists the pre-compiler wrote: each case names the
// code it must produce, and the variable that shows which way it went.
TEST(PrecompiledRun, FastCodesTakeTheirDocumentedWays) {
    constexpr int32_t kCDataCell = 1100000000 + 1 * 1000000 + 2 * 100 + 3; // keeps its branch plain
    struct Case {
        const char* name;
        CommandList list;
        size_t line;
        int32_t code;
        int32_t v0, v1; // before the run
        int32_t marker; // V2 after the run: which block ran
    };
    auto branch = [](std::vector<int32_t> ints) {
        return CommandList{Command(std::move(ints), 0),           Command({401, 1}, 0),
                           Command({121, kVar0 + 2, 1, 0, 0}, 1), Command({420, 0}, 0),
                           Command({121, kVar0 + 2, 2, 0, 0}, 1), Command({499}, 0),
                           Command({kEndOfCommands}, 0)};
    };
    const Case cases[] = {
        {"12 AND 4 = 4 enters the case", branch({111, 1, kVar0, 4, 6 | 0x10}), 0, 111006, 12, 0, 1},
        {"8 AND 12 = 12 fails: the else", branch({111, 1, kVar0, kVar0 + 1, 6}), 0, 111006, 8, 12, 2},
        // A plain branch (its left operand in "CDataBase") leaves its else marker as 420000: the indent
        // state 0 of a failed branch equals its argument 0, so the else block runs.
        {"420000 enters the else", branch({111, 1, kCDataCell, 5, 0x10}), 3, 420000, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        Interpreter::CellResolver() = &ResolveStoreOperand;
        CommandList list = c.list;
        PrecompileCommandList(list, 0, fixture.store(), false);
        EXPECT_EQ(list[c.line].code(), c.code);
        fixture.store().WriteInt(kVar0, c.v0);
        fixture.store().WriteInt(kVar0 + 1, c.v1);
        EXPECT_TRUE(fixture.RunList(list));
        EXPECT_EQ(fixture.store().ReadInt(kVar0 + 2), c.marker);
        Interpreter::CellResolver() = nullptr;
    }
}

// A case block that has run skips every later marker of a compiled branch; the plain form enters a
// marker whose value is -100, because that is the state a taken case leaves. Games made against the
// compiled common events expect the skip; map-event pages keep the plain behaviour.
TEST(PrecompiledRun, ACompiledBranchSkipsAMinus100MarkerThePlainOneEnters) {
    const CommandList list = {Command({111, 1, kVar0, 1, 0x12}, 0),
                              Command({401, 1}, 0),
                              Command({121, kVar0 + 1, 1, 0, 1 << 8}, 1),
                              Command({401, -100}, 0),
                              Command({121, kVar0 + 1, 10, 0, 1 << 8}, 1),
                              Command({499}, 0),
                              Command({kEndOfCommands}, 0)};
    auto setup = [](VariableStore& store) { store.WriteInt(kVar0, 1); };
    EXPECT_EQ(RunAndRead(list, Run::kCompiled, setup)[1], 1);
    EXPECT_EQ(RunAndRead(list, Run::kPlain, setup)[1], 11);
}

// Ten comments and the end run in one step, compiled or not: each comment costs one count.
TEST(PrecompiledRun, CommentsCostOneCountEach) {
    for (bool compiled : {false, true}) {
        StoreFixture fixture;
        CommandList list(10, Command({103}, 0, {"note"}));
        list.push_back(Command({kEndOfCommands}, 0));
        if (compiled) PrecompileCommandList(list, 0, fixture.store(), false);
        EXPECT_TRUE(fixture.RunList(list));
        // The frame run's own count before the step, the ten comments, and the count of the pass that
        // finds the run ended.
        EXPECT_EQ(fixture.runtime.FrameCommandCounter, 12) << compiled;
    }
}

// A compiled list that has run keeps the addresses of its operands; a copy of it runs on its own
// literals and the live storage, also once the original is gone.
TEST(PrecompiledRun, ACopyOfARunListNeverReachesIntoTheOriginal) {
    StoreFixture fixture;
    Interpreter::CellResolver() = &ResolveStoreOperand;
    auto original = std::make_unique<CommandList>(
        CommandList{Command({121, kVar0, 5, 0, 1 << 8}, 0), Command({111, 1, kVar0, 7, 0x10}, 0), Command({401, 1}, 0),
                    Command({121, kVar0 + 1, 1, 0, 1 << 8}, 1), Command({499}, 0), Command({kEndOfCommands}, 0)});
    PrecompileCommandList(*original, 0, fixture.store(), false);
    ASSERT_EQ((*original)[0].code(), 210010);
    EXPECT_TRUE(fixture.RunList(*original));
    const CommandList copy = *original;
    original.reset();
    EXPECT_TRUE(fixture.RunList(copy));
    EXPECT_EQ(fixture.store().ReadInt(kVar0), 10);
    EXPECT_EQ(fixture.store().ReadInt(kVar0 + 1), 1) << "5 > 7 fails, 10 > 7 holds";
    Interpreter::CellResolver() = nullptr;
}

// The dispatcher runs the hottest compiled forms inline, the others through the fast codes. A frame
// that spends its whole budget inside them stops on the same command, with the same values, either
// way; the next frame goes on from there. (The plain run costs other counts: the compiled branch
// skips its markers.)
TEST(PrecompiledRun, TheFrameBudgetStopsInlineFormsWhereItStopsTheFastCodes) {
    const CommandList source = {Command({170}, 0),
                                Command({121, kVar0, 7, 0, 1 << 8}, 1),
                                Command({111, 1, kVar0, 1000, 0x10}, 1),
                                Command({401, 1}, 1),
                                Command({121, kVar0, 1000, 0, 2 << 8}, 2),
                                Command({121, kVar0 + 1, 1, 0, 1 << 8}, 2),
                                Command({499}, 1),
                                Command({498}, 0),
                                Command({kEndOfCommands}, 0)};
    struct Frame {
        int32_t line, x, wraps;
        bool operator==(const Frame&) const = default;
    };
    auto run = [&](bool inlineForms) {
        StoreFixture fixture;
        CommandList list = source;
        Interpreter::CellResolver() = &ResolveStoreOperand;
        PrecompileCommandList(list, 0, fixture.store(), false);
        for (EventCommand& command : list)
            if (!inlineForms) command.fastForm = fast_form::kNone;
        Interpreter interpreter;
        interpreter.Init(0, false);
        interpreter.Start(&list, -1, 0);
        fixture.runtime.gameSystem.sceneMode = 1;
        std::vector<Frame> frames;
        for (int frame = 0; frame < 3; ++frame) {
            fixture.runtime.FrameCommandCounter = 0;
            interpreter.waitFrames = 0; // the budget's report pauses the script; the test runs on at once
            interpreter.RunFrame();
            frames.push_back({interpreter.line, fixture.store().ReadInt(kVar0), fixture.store().ReadInt(kVar0 + 1)});
        }
        Interpreter::CellResolver() = nullptr;
        return frames;
    };
    const std::vector<Frame> inlined = run(true);
    EXPECT_EQ(inlined, run(false));
    EXPECT_GT(inlined[0].wraps, 0);
    EXPECT_NE(inlined[0].line, inlined[1].line);
}

// The plain path decodes each command once, keeping the addresses of its variables: when the storage moves
// (the store resized, a "CDataBase" type grown by a write) it decodes again, and a copy of a list that
// has run reaches only the live storage, also once the original is gone.
TEST(PrecompiledRun, PlainStepsFollowStorageThatMoves) {
    StoreFixture fixture;
    constexpr int32_t kGrowingCell = 1102000000 + 12 * 100; // "CDataBase" type 2, data 12: beyond its data
    // Each pass adds 1 to variable 0 and to the cell, then waits a frame.
    auto original = std::make_unique<CommandList>(CommandList{
        Command({170}, 0), Command({121, kVar0, 1, 0, 1 << 8}, 1), Command({121, kGrowingCell, 1, 0, 1 << 8}, 1),
        Command({180, 1}, 1), Command({498}, 0), Command({kEndOfCommands}, 0)});
    Interpreter interpreter;
    interpreter.Init(0, false);
    interpreter.Start(original.get(), -1, 0);
    fixture.runtime.gameSystem.sceneMode = 1;
    auto frames = [&](int n) {
        const int32_t before = fixture.store().ReadInt(kVar0);
        for (int k = 0; k < n; ++k) {
            fixture.runtime.FrameCommandCounter = 0;
            interpreter.RunFrame();
        }
        return fixture.store().ReadInt(kVar0) - before;
    };
    const int32_t first = frames(4);
    EXPECT_GE(first, 2);
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 12, 0), first) << "the type grew on the first write";
    fixture.store().Resize(3, &fixture.sysDataBase); // every variable set is made anew
    const int32_t second = frames(4);
    EXPECT_GE(second, 2);
    EXPECT_EQ(fixture.store().ReadInt(kVar0), second) << "the new variables, not the old ones";
    CommandList copy = *original;
    interpreter.Start(&copy, -1, 0);
    original.reset();
    const int32_t third = frames(4);
    EXPECT_GE(third, 2);
    EXPECT_EQ(fixture.store().ReadInt(kVar0), second + third);
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 12, 0), first + second + third);
    EXPECT_TRUE(fixture.recorder.reports.empty());
}

// A read beyond a "CDataBase" type's data grows the type in the middle of a command and moves its cells:
// the target and the operands decoded before are then reached through the variable access.
TEST(PrecompiledRun, AReadThatGrowsTheDatabaseMidCommandMovesNoWriteAside) {
    StoreFixture fixture;
    constexpr int32_t kCell = 1102000000;              // "CDataBase" type 2, data 0, item 0
    constexpr int32_t kBeyond = 1102000000 + 30 * 100; // data 30: beyond the type's data
    fixture.store().WriteInt(kVar0, 40);
    const CommandList list = {Command({121, kCell, kBeyond, kVar0, 0}, 0), Command({kEndOfCommands}, 0)};
    EXPECT_TRUE(fixture.RunList(list));
    EXPECT_EQ(fixture.cDataBase.GetDataCount(2), 31) << "the read grew the type";
    EXPECT_EQ(fixture.cDataBase.ReadInt(2, 0, 0), fixture.cDataBase.ReadInt(2, 30, 0) + 40);
}

// The documented differences between the compiled and the plain forms, by name.
TEST(PrecompiledRun, TheFastFormsDifferOnlyWhereDocumented) {
    struct Case {
        const char* difference;
        int32_t flags, x, y, compiled, plain;
    };
    const Case cases[] = {
        // 2000000000 + 2000000000 wraps in the fast code and clamps in the plain form.
        {"wrap versus clamp", 0, 2000000000, 2000000000, static_cast<int32_t>(4000000000u), 2000000000},
        // The compiled angle adds the turn before truncating: one tenth less for a negative angle.
        {"angle rounding", 9 << 8, 10, -10, 3149, 3150},
        {"angle rounding, positive angle agrees", 9 << 8, 10, 10, 450, 450},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difference);
        const CommandList list = {Command({121, kVar0, kVar0 + 1, kVar0 + 2, c.flags}, 0),
                                  Command({kEndOfCommands}, 0)};
        auto setup = [&](VariableStore& store) {
            store.WriteInt(kVar0 + 1, c.x);
            store.WriteInt(kVar0 + 2, c.y);
        };
        EXPECT_EQ(RunAndRead(list, Run::kCompiled, setup)[0], c.compiled);
        EXPECT_EQ(RunAndRead(list, Run::kPlain, setup)[0], c.plain);
    }
}

} // namespace
} // namespace tarn::test
