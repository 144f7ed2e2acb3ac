// Short builders of script lines for interpreter tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/script_harness.h"

namespace tarn::test {

inline constexpr int32_t kVar0 = 2000000; // normal variable 0; kVar0 + i is variable i

// A command built in memory, for lists given to an interpreter directly.
inline EventCommand Command(std::vector<int32_t> ints, uint8_t indent = 0, std::vector<std::string> strings = {}) {
    EventCommand command;
    command.intArgs = std::move(ints);
    command.indent = indent;
    command.stringArgs = std::move(strings);
    return command;
}

// Gives `parent` a child running `list` as common event `commonId`, as a call would.
inline void StartChild(Interpreter& parent, const CommandList& list, int32_t commonId) {
    parent.child = std::make_unique<Interpreter>();
    parent.child->Init(parent.callDepth + 1, parent.isMain);
    parent.child->Start(&list, -1, commonId);
}

inline ScriptLine Line(std::vector<int32_t> ints, uint8_t indent = 0, std::vector<std::string> strings = {}) {
    return {std::move(ints), indent, std::move(strings)};
}
// VariableOperation with the packed flags: assignment, calculation and the other bits.
inline ScriptLine VarOp(int32_t target, int32_t a, int32_t b, int32_t assign, int32_t calc, uint32_t bits = 0,
                        uint8_t indent = 0) {
    return Line({121, target, a, b, static_cast<int32_t>(bits | (assign << 8) | (calc << 12))}, indent);
}
inline ScriptLine SetVar(int32_t target, int32_t value, uint8_t indent = 0) {
    return VarOp(target, value, 0, 0, 0, 4 | 8, indent);
}
inline ScriptLine AddVar(int32_t target, int32_t value, uint8_t indent = 0) {
    return VarOp(target, value, 0, 1, 0, 4 | 8, indent);
}
inline ScriptLine Comment(uint8_t indent = 0) {
    return Line({103}, indent);
}
inline ScriptLine LoopForever(uint8_t indent) {
    return Line({170}, indent);
}
inline ScriptLine LoopTimes(int32_t n, uint8_t indent) {
    return Line({179, n}, indent);
}
inline ScriptLine LoopEnd(uint8_t indent) {
    return Line({498}, indent);
}
inline ScriptLine Break(uint8_t indent) {
    return Line({171}, indent);
}
inline ScriptLine Continue(uint8_t indent) {
    return Line({176}, indent);
}
// IntegerBranch on one condition: left `VariableId`, operator, right constant.
inline ScriptLine IfInt(int32_t left, int32_t op, int32_t right, uint8_t indent) {
    return Line({111, 1, left, right, op | 0x10}, indent);
}
inline ScriptLine Case(int32_t value, uint8_t indent) {
    return Line({401, value}, indent);
}
inline ScriptLine Else(uint8_t indent) {
    return Line({420, 0}, indent);
}
inline ScriptLine BranchEnd(uint8_t indent) {
    return Line({499}, indent);
}
inline ScriptLine Label(const std::string& name, uint8_t indent = 0) {
    return Line({212}, indent, {name});
}
inline ScriptLine JumpTo(const std::string& name, uint8_t indent = 0) {
    return Line({213}, indent, {name});
}
inline ScriptLine Wait(int32_t frames) {
    return Line({180, frames});
}

} // namespace tarn::test
