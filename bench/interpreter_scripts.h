// The scripts of the interpreter benchmark: one frame of each command mix, and a generated common-event file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/event_command.h"

namespace tarn::bench {

// Variables of the mixes (normal variables and string variables).
inline constexpr int32_t kVar = 2000000;
inline constexpr int32_t kIterations = kVar + 900; // the inner loop's count for one frame
inline constexpr int32_t kIndex = kVar + 901;      // i of the counted loops
inline constexpr int32_t kSum = kVar + 902;        // x of the counted loop
inline constexpr int32_t kBillion = kVar + 903;    // holds kLoopLimit: a literal operand stays below 1000000
inline constexpr int32_t kCaseCounts = kVar + 910; // four counters, one per case of the branch mix
inline constexpr int32_t kParallelRuns = kVar + 920;
inline constexpr int32_t kStringTarget = 3000000;
inline constexpr int32_t kStringSource = 3000001;
inline constexpr int32_t kNumberText = 3000002;
inline constexpr int32_t kRunningCommonSelf = 1600000;
inline constexpr int32_t kLoopLimit = 1000000000;
inline constexpr int32_t kDatabaseValue = 77; // "DataBase" type 1, data 2, item 3
inline constexpr int32_t kDataBaseCell = 1001000203;
inline constexpr int32_t kCDataBaseCell = 1101000504; // "CDataBase" type 1, data 5, item 4

inline constexpr int32_t kGeneratedEvents = 5000;
inline constexpr int32_t kGeneratedLines = 500;

inline EventCommand Line(std::vector<int32_t> ints, uint8_t indent, std::vector<std::string> strings = {}) {
    EventCommand command(std::move(ints));
    command.indent = indent;
    command.stringArgs = std::move(strings);
    return command;
}

// Variable operation flags: the assignment in bits 8..11, the calculation in bits 12..15.
inline constexpr int32_t kAssignSet = 0, kAssignAdd = 1, kAssignSub = 2;
inline constexpr int32_t kCalcPlus = 0, kCalcAnd = 5, kCalcRandom = 6;
constexpr int32_t Op(int32_t assign, int32_t calc) {
    return (assign << 8) | (calc << 12);
}
inline EventCommand Operation(int32_t target, int32_t a, int32_t b, int32_t flags, uint8_t indent) {
    return Line({121, target, a, b, flags}, indent);
}
// A one-condition branch on `left` (op in the low bits; 0x10: `right` is a constant) with one case.
inline void OneCaseBranch(CommandList& list, int32_t left, int32_t right, int32_t flags, uint8_t indent,
                          const std::vector<EventCommand>& body) {
    list.push_back(Line({111, 1, left, right, flags}, indent));
    list.push_back(Line({401, 1}, indent));
    list.insert(list.end(), body.begin(), body.end());
    list.push_back(Line({499}, indent));
}

// The lines of one frame (indent 1 and deeper), then a one-frame wait, forever. The wait ends every frame
// at the same command, short of the budget, so each frame runs the same counted commands and no report.
inline CommandList FrameScript(const CommandList& frame) {
    CommandList list{Line({170}, 0)};
    list.insert(list.end(), frame.begin(), frame.end());
    list.push_back(Line({180, 1}, 1));
    list.push_back(Line({498}, 0));
    list.push_back(Line({kEndOfCommands}, 0));
    return list;
}

// x after `iterations` passes of { x += step(i); if x > 1000000000 { x -= 1000000000 } }, computed directly.
template <typename Step>
int32_t WrappedSumReference(int32_t iterations, Step step) {
    int64_t x = 0;
    for (int64_t i = 1; i <= iterations; ++i) {
        x += step(i);
        if (x > kLoopLimit) x -= kLoopLimit;
    }
    return static_cast<int32_t>(x);
}

// x after the counted loop of `iterations` passes (x += i).
inline int32_t CountedLoopReference(int32_t iterations) {
    return WrappedSumReference(iterations, [](int64_t i) { return i; });
}

// 100 comments a pass, kIterations passes.
inline CommandList CommentFrame() {
    CommandList frame{Line({179, kIterations}, 1)};
    for (int k = 0; k < 100; ++k)
        frame.push_back(Line({103}, 2, {"comment"}));
    frame.push_back(Line({498}, 1));
    return FrameScript(frame);
}

// x = 0; i = 0; loop { i += 1; x += i; if x > 1000000000 { x -= 1000000000 }; if i >= n { break } }:
// Lua's `for i = 1, n do x = x + i; if x > 1000000000 then x = x - 1000000000 end end`, where the loop
// end, the increment of i and the second branch stand for the for loop's own step and test.
inline CommandList CountedLoopFrame() {
    CommandList frame{Operation(kSum, 0, 0, Op(kAssignSet, kCalcPlus), 1),
                      Operation(kIndex, 0, 0, Op(kAssignSet, kCalcPlus), 1), Line({170}, 1),
                      Operation(kIndex, 1, 0, Op(kAssignAdd, kCalcPlus), 2),
                      Operation(kSum, kIndex, 0, Op(kAssignAdd, kCalcPlus), 2)};
    OneCaseBranch(frame, kSum, kLoopLimit, 0x10, 2, {Operation(kSum, kBillion, 0, Op(kAssignSub, kCalcPlus), 3)});
    OneCaseBranch(frame, kIndex, kIterations, 1, 2, {Line({171}, 3)});
    frame.push_back(Line({498}, 1));
    return FrameScript(frame);
}

// The same loop as a count loop: n passes of { i += 1; x += i; if x > 1000000000 { x -= 1000000000 } },
// the loop end alone doing the for loop's step and test.
inline CommandList CountLoopFrame() {
    CommandList frame{Operation(kSum, 0, 0, Op(kAssignSet, kCalcPlus), 1),
                      Operation(kIndex, 0, 0, Op(kAssignSet, kCalcPlus), 1), Line({179, kIterations}, 1),
                      Operation(kIndex, 1, 0, Op(kAssignAdd, kCalcPlus), 2),
                      Operation(kSum, kIndex, 0, Op(kAssignAdd, kCalcPlus), 2)};
    OneCaseBranch(frame, kSum, kLoopLimit, 0x10, 2, {Operation(kSum, kBillion, 0, Op(kAssignSub, kCalcPlus), 3)});
    frame.push_back(Line({498}, 1));
    return FrameScript(frame);
}

// The target's unit of one pass: one loop end, one variable operation and one branch. n passes of
// { x += s; if x > 1000000000 { x -= 1000000000 } }, with the step s in a variable as Lua's i is.
inline constexpr int32_t kThreeCommandStep = 9973;
inline CommandList ThreeCommandLoopFrame() {
    CommandList frame{Operation(kSum, 0, 0, Op(kAssignSet, kCalcPlus), 1),
                      Operation(kIndex, kThreeCommandStep, 0, Op(kAssignSet, kCalcPlus), 1),
                      Line({179, kIterations}, 1), Operation(kSum, kIndex, 0, Op(kAssignAdd, kCalcPlus), 2)};
    OneCaseBranch(frame, kSum, kLoopLimit, 0x10, 2, {Operation(kSum, kBillion, 0, Op(kAssignSub, kCalcPlus), 3)});
    frame.push_back(Line({498}, 1));
    return FrameScript(frame);
}

// x after the three-command loop of `iterations` passes (x += the step).
inline int32_t ThreeCommandLoopReference(int32_t iterations) {
    return WrappedSumReference(iterations, [](int64_t) { return int64_t{kThreeCommandStep}; });
}

// Database cells read and written by id, a random number by calculation and by the random range, a
// string copied and a text read as a number.
inline CommandList GeneralOperationsFrame() {
    return FrameScript({Line({179, kIterations}, 1), Operation(kVar, kDataBaseCell, 0, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kCDataBaseCell, kVar, 0, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kVar + 1, 0, 99, Op(kAssignSet, kCalcRandom), 2),
                        Operation(kVar + 2, 8000100, 0, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kStringTarget, 0, kStringSource, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kVar + 3, kNumberText, 0, Op(kAssignSet, kCalcPlus), 2), Line({498}, 1)});
}

// General-path integer operations, no text: i = 0; n passes of: i += 1; a = i x 7; a /= 3;
// b = a mod 1000; b = max(b, 500); c = i / 2 in real numbers; d = a x 1000 clamped to six digits;
// e = a "DataBase" cell; a "CDataBase" cell = i; f = a random number from 0 to 99.
inline CommandList ArithmeticFrame() {
    constexpr int32_t kMultiply = 2, kDivide = 3, kModulo = 4, kAssignDivide = 4, kAssignLarger = 6;
    constexpr int32_t kClampSixDigits = 1, kRealNumbers = 2;
    return FrameScript({Operation(kIndex, 0, 0, Op(kAssignSet, kCalcPlus), 1), Line({179, kIterations}, 1),
                        Operation(kIndex, 1, 0, Op(kAssignAdd, kCalcPlus), 2),
                        Operation(kVar + 4, kIndex, 7, Op(kAssignSet, kMultiply), 2),
                        Operation(kVar + 4, 3, 0, Op(kAssignDivide, kCalcPlus), 2),
                        Operation(kVar + 5, kVar + 4, 1000, Op(kAssignSet, kModulo), 2),
                        Operation(kVar + 5, 500, 0, Op(kAssignLarger, kCalcPlus), 2),
                        Operation(kVar + 6, kIndex, 2, Op(kAssignSet, kDivide) | kRealNumbers, 2),
                        Operation(kVar + 7, kVar + 4, 1000, Op(kAssignSet, kMultiply) | kClampSixDigits, 2),
                        Operation(kVar, kDataBaseCell, 0, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kCDataBaseCell, kIndex, 0, Op(kAssignSet, kCalcPlus), 2),
                        Operation(kVar + 1, 0, 99, Op(kAssignSet, kCalcRandom), 2), Line({498}, 1)});
}

// i = 0; n passes of: i += 1; V0 = i & 3; branch V0 = 0 / V0 = 1 / V0 = 2 (three cases) else, each case
// counting its own runs.
inline CommandList BranchFrame() {
    CommandList frame{Operation(kIndex, 0, 0, Op(kAssignSet, kCalcPlus), 1)};
    for (int32_t k = 0; k < 4; ++k)
        frame.push_back(Operation(kCaseCounts + k, 0, 0, Op(kAssignSet, kCalcPlus), 1));
    frame.push_back(Line({179, kIterations}, 1));
    frame.push_back(Operation(kIndex, 1, 0, Op(kAssignAdd, kCalcPlus), 2));
    frame.push_back(Operation(kVar, kIndex, 3, Op(kAssignSet, kCalcAnd), 2));
    frame.push_back(Line({111, 3, kVar, 0, 0x12, kVar, 1, 0x12, kVar, 2, 0x12}, 2));
    for (int32_t k = 0; k < 4; ++k) {
        frame.push_back(k < 3 ? Line({401, k + 1}, 2) : Line({420, 0}, 2));
        frame.push_back(Operation(kCaseCounts + k, 1, 0, Op(kAssignAdd, kCalcPlus), 3));
    }
    frame.push_back(Line({499}, 2));
    frame.push_back(Line({498}, 1));
    return FrameScript(frame);
}

// A 10,000-line list: i = 0; top: i += 1; if i >= n jump to done; jump to bottom; (filler) bottom: jump
// to top; done. Each pass jumps across the whole list twice.
inline CommandList LabelJumpFrame() {
    CommandList frame{Operation(kIndex, 0, 0, Op(kAssignSet, kCalcPlus), 1), Line({212}, 1, {"top"}),
                      Operation(kIndex, 1, 0, Op(kAssignAdd, kCalcPlus), 1)};
    OneCaseBranch(frame, kIndex, kIterations, 1, 1, {Line({213}, 2, {"done"})});
    frame.push_back(Line({213}, 1, {"bottom"}));
    while (frame.size() < 10000 - 8)
        frame.push_back(Line({103}, 1, {"filler"}));
    frame.push_back(Line({212}, 1, {"bottom"}));
    frame.push_back(Line({213}, 1, {"top"}));
    frame.push_back(Line({212}, 1, {"done"}));
    return FrameScript(frame);
}

// `prefix` followed by `number` (appended: g++ 12 warns wrongly on "text" + std::string).
inline std::string Numbered(const char* prefix, int32_t number) {
    return std::string(prefix).append(std::to_string(number));
}

inline bool ContainsCode(const CommandList& list, int32_t code) {
    for (const EventCommand& command : list)
        if (command.code() == code) return true;
    return false;
}

// The label jumps whose target the pre-compiler resolved.
inline int32_t CompiledLabelJumps(const CommandList& list) {
    int32_t count = 0;
    for (const EventCommand& command : list)
        if (command.code() == 213 && !command.jumpData().empty() && command.jumpData()[0] == 1) ++count;
    return count;
}

// What a caller in a call chain runs: the call it waits on, then the end.
inline CommandList CallerScript() {
    return {Line({210, 0}, 0), Line({kEndOfCommands}, 0)};
}

// A short parallel script over the common event's own variables: a counter that wraps at 1000, a
// product, a difference and a shared count of runs, then a one-frame wait.
inline CommandList ParallelScript() {
    const int32_t counter = kRunningCommonSelf, product = kRunningCommonSelf + 1, difference = kRunningCommonSelf + 2;
    CommandList frame{Operation(counter, 1, 0, Op(kAssignAdd, kCalcPlus), 1),
                      Operation(product, counter, 3, Op(kAssignSet, 2), 1)};
    OneCaseBranch(frame, product, 3000, 0x10, 1, {Operation(counter, 0, 0, Op(kAssignSet, kCalcPlus), 2)});
    frame.push_back(Operation(difference, product, counter, Op(kAssignSet, 1), 1));
    frame.push_back(Operation(kParallelRuns, 1, 0, Op(kAssignAdd, kCalcPlus), 1));
    return FrameScript(frame);
}

// A common event of kGeneratedLines lines from the commands that games use most, in every form the
// pre-compiler meets: comments and debug texts, variable operations on variables, literals and database
// cells, one- and three-condition branches with cases and else, counted loops with a break, labels and
// jumps, database operations, string operations and messages. `seed` varies operands and order.
inline CommandList GeneratedCommonEvent(int32_t seed) {
    CommandList list;
    auto var = [&](int32_t k) { return kVar + (seed * 7 + k) % 100; };
    for (int32_t block = 0; list.size() + 30 < static_cast<size_t>(kGeneratedLines); ++block) {
        const int32_t k = seed + block;
        list.push_back(Line({103}, 0, {Numbered("block ", block)}));
        list.push_back(Line({106}, 0, {Numbered("value \\v[", k % 10).append("]")}));
        list.push_back(Operation(var(k), var(k + 1), k % 50, Op(k % 4, k % 3), 0));
        list.push_back(Operation(var(k + 2), kDataBaseCell, 0, Op(kAssignSet, kCalcPlus), 0));
        OneCaseBranch(list, var(k + 3), k % 20, 0x10 | (k % 7), 0,
                      {Operation(var(k + 4), 1, 0, Op(kAssignAdd, kCalcPlus), 1)});
        list.push_back(Line({111, 3, var(k), 1, 0x12, var(k + 1), var(k + 2), 0, var(k + 3), 9, 0x14}, 0));
        for (int32_t c = 1; c <= 3; ++c) {
            list.push_back(Line({401, c}, 0));
            list.push_back(Operation(var(k + c), c, 0, Op(kAssignSet, kCalcPlus), 1));
        }
        list.push_back(Line({420, 0}, 0));
        list.push_back(Line({101}, 1, {"no case held"}));
        list.push_back(Line({499}, 0));
        list.push_back(Line({179, 3}, 0));
        list.push_back(Operation(var(k + 5), var(k + 6), 2, Op(kAssignAdd, 2), 1));
        OneCaseBranch(list, var(k + 5), 1000, 0x10, 1, {Line({171}, 2)});
        list.push_back(Line({498}, 0));
        const std::string label = Numbered("L", block);
        list.push_back(Line({212}, 0, {label}));
        list.push_back(Line({250, 1, k % 10, k % 10, (k % 3) << 8, var(k + 7)}, 0));
        list.push_back(Line({122, kStringTarget, 0, 0}, 0, {std::string("text ").append(label)}));
        list.push_back(Line({213}, 0, {block % 2 ? label : "L0"}));
    }
    while (list.size() + 1 < static_cast<size_t>(kGeneratedLines))
        list.push_back(Line({103}, 0, {"tail"}));
    list.push_back(Line({kEndOfCommands}, 0));
    return list;
}

inline CommonEventList GeneratedCommonEvents() {
    CommonEventList list;
    list.Resize(kGeneratedEvents);
    for (int32_t number = 0; number < kGeneratedEvents; ++number) {
        list[number].name = Numbered("Generated", number);
        list[number].commands = GeneratedCommonEvent(number);
    }
    return list;
}

// Commands that carry a fast code or jump data after pre-compiling.
inline int64_t CompiledCommands(const CommonEventList& list) {
    int64_t count = 0;
    for (int32_t number = 0; number < list.size(); ++number)
        for (const EventCommand& command : list[number].commands)
            if (command.code() >= 100000 || !command.jumpData().empty()) ++count;
    return count;
}

} // namespace tarn::bench
