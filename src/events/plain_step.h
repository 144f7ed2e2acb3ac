// The plain path's decoded steps: what a command that runs without pre-compiling does, decoded once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/event_command.h"

namespace tarn {

// The forms of EventCommand::plain.form. The inline ones run in the dispatcher with the effects of
// their handlers and never report, so that nothing of the record need be published for them:
namespace plain_form {
inline constexpr uint8_t kHandler = 0;   // the command table's handler runs it
inline constexpr uint8_t kNothing = 1;   // a code whose handler does nothing (comments, labels)
inline constexpr uint8_t kLoopEnd = 2;   // back to `line` (the loop command; -1: none) while the count lasts
inline constexpr uint8_t kBranchEnd = 3; // the indent state becomes "taken"
inline constexpr uint8_t kMarker = 4;    // a case or else marker of value `number`; else on to `line`
inline constexpr uint8_t kGoTo = 5;      // a label jump without loop-stack operations: on to `line`
inline constexpr uint8_t kBranch = 6;    // `number` & 15 conditions, comparison c in bits 4c+4..4c+7
inline constexpr uint8_t kVariable = 7;  // a variable operation on cells 0 (target), 1 and 2; flags in `number`
// Through the handler, which runs it from what was decoded: a variable operation like kVariable whose
// target or operands (bit k of `slowOperands`; its cell null) are read through the variable access,
// which may report.
inline constexpr uint8_t kVariableAccess = 8;
// Through the handler as well: a variable operation on one string target (no range, no indirection).
inline constexpr uint8_t kStringTarget = 9;
inline constexpr bool RunsInline(uint8_t form) {
    return form != kHandler && form < kVariableAccess;
}
// How operand k of a decoded variable operation is read (0 the target, 1 and 2 the operands; see
// OperandKind): from its cell, or by one of the reads below. Cells, random numbers and string
// variables' texts never report, so a form whose operands are all of those runs inline (kVariable);
// the others are read through the variable access (kVariableAccess).
inline constexpr uint8_t kCellOperand = 0;
inline constexpr uint8_t kIntegerAccess = 1;      // ReadIntVariable
inline constexpr uint8_t kTextAccess = 2;         // a text read as a number through ReadStringVariable
inline constexpr uint8_t kRandomRead = 3;         // a random number of the 8000000 range
inline constexpr uint8_t kStringVariableText = 4; // a string variable's text read as a number
// The target takes bit 0 (a cell or kIntegerAccess), the operands three bits each from bits 1 and 4.
inline constexpr uint8_t OperandKind(uint8_t kinds, size_t k) {
    return k == 0 ? (kinds & 1) : (kinds >> (3 * k - 2)) & 7;
}
inline constexpr uint8_t WithOperandKind(uint8_t kinds, size_t k, uint8_t kind) {
    return static_cast<uint8_t>(kinds | (k == 0 ? kind : kind << (3 * k - 2)));
}
inline constexpr bool ReportsNever(uint8_t kind) {
    return kind == kCellOperand || kind == kRandomRead || kind == kStringVariableText;
}
} // namespace plain_form

// Whether the command table runs nothing for `code` (no handler, kind continue).
bool CommandDoesNothing(int32_t code);

// Whether a cell of `command`'s decoded step is one of its own arguments (a literal operand, which
// stays where it is) rather than a storage cell (which moves with the storage).
bool IsOwnArgument(const EventCommand& command, const int32_t* cell);

} // namespace tarn
