// The plain path's decoding: each command's form and operand cells, made once and kept with the command.
#include "events/plain_step.h"

#include "data/database.h"
#include "events/block_table.h"
#include "events/command_codes.h"
#include "events/interpreter.h"
#include "events/label_table.h"
#include "shell/runtime.h"

namespace tarn {

namespace {
using namespace command_code;

constexpr int32_t kLiteralLimit = 1000000;
constexpr uint32_t kIndirectFlags = 0x10 | 0x20 | 0x40;
constexpr uint32_t kRangeFlag = 0x10000;
constexpr int32_t kMaxInlineConditions = static_cast<int32_t>(PlainStepCache::kCells / 2);

// What an argument that a command lacks reads as; only ever read.
int32_t absentArgument = 0;

// Integer argument k as a literal operand: the argument itself, or 0 for one the command lacks.
int32_t* OwnArgument(const EventCommand& command, size_t k) {
    return k < command.intArgs.size() ? const_cast<int32_t*>(&command.intArgs[k]) : &absentArgument;
}

// The cell that the variable access reads and writes for `id`, when the plain path may use it directly:
// a normal or spare variable, or an existing integer cell of a database. Those never depend on the
// running interpreter (nothing rebases them) and, once they exist, are read and written without any
// other effect. Null for every other id.
int32_t* DirectCell(int32_t id) {
    if (id < kLiteralLimit) return nullptr;
    return CurrentRuntime().variableStore.ResolvePointer(id, -1);
}

// An operand the general path reads as itself (a literal flag, or an id below 1000000) or through the
// variable access; null when it cannot be read directly.
int32_t* OperandCell(const EventCommand& command, size_t k, bool literal) {
    const int32_t id = CommandArg(command, k);
    return literal || id < kLiteralLimit ? OwnArgument(command, k) : DirectCell(id);
}

// A variable operation with one target (no range, no indirection, not the variable database's computed
// cell): kVariable when its target is a cell and its operands are read without any report (cells, random
// numbers, string variables' texts), kVariableAccess when some are read through the variable access,
// kStringTarget for a string target; kHandler otherwise.
uint8_t DecodeVariableOperation(const EventCommand& command, const PlainStepCache& plain) {
    const VariableStore& store = CurrentRuntime().variableStore;
    const uint32_t flags = static_cast<uint32_t>(CommandArg(command, 4));
    const int32_t first = CommandArg(command, 1);
    if (first == kCDataBaseBase || (flags & kIndirectFlags)) return plain_form::kHandler;
    if ((flags & kRangeFlag) && CommandArg(command, 5) > 0) return plain_form::kHandler;
    if (!store.IsIntegerId(first)) return plain_form::kStringTarget;
    plain.cells[0] = DirectCell(first);
    plain.cells[1] = OperandCell(command, 2, flags & 4);
    plain.cells[2] = OperandCell(command, 3, flags & 8);
    uint8_t kinds = plain.cells[0] ? plain_form::kCellOperand : plain_form::kIntegerAccess;
    bool inlineForm = plain.cells[0] != nullptr;
    for (size_t k = 1; k <= 2; ++k) {
        if (plain.cells[k]) continue;
        const int32_t id = CommandArg(command, k + 1);
        uint8_t kind;
        if (id >= kRandomBase && id < kSystemValueBase)
            kind = plain_form::kRandomRead;
        else if (store.IsIntegerId(id))
            kind = plain_form::kIntegerAccess;
        else
            kind = id >= kStringVariableBase && id < kStringVariableEnd ? plain_form::kStringVariableText
                                                                        : plain_form::kTextAccess;
        kinds = plain_form::WithOperandKind(kinds, k, kind);
        inlineForm = inlineForm && plain_form::ReportsNever(kind);
    }
    plain.slowOperands = kinds;
    plain.number = static_cast<int32_t>(flags);
    return inlineForm ? plain_form::kVariable : plain_form::kVariableAccess;
}

// An integer branch of up to three conditions whose operands are all read directly.
bool DecodeIntegerBranch(const EventCommand& command, const PlainStepCache& plain) {
    const int32_t conditions = CommandArg(command, 1) & 15;
    if (conditions > kMaxInlineConditions) return false;
    int32_t number = conditions;
    for (int32_t c = 0; c < conditions; ++c) {
        const size_t base = 2 + 3 * static_cast<size_t>(c);
        const int32_t flags = CommandArg(command, base + 2);
        int32_t* left = OperandCell(command, base, false);
        int32_t* right = OperandCell(command, base + 1, flags & 0x10);
        if (!left || !right) return false;
        plain.cells[2 * c] = left;
        plain.cells[2 * c + 1] = right;
        number |= (flags & 15) << (4 + 4 * c);
    }
    plain.number = number;
    return true;
}

} // namespace

bool IsOwnArgument(const EventCommand& command, const int32_t* cell) {
    const int32_t* first = command.intArgs.data();
    return cell == &absentArgument || (cell >= first && cell < first + command.intArgs.size());
}

void Interpreter::DecodePlainStep(const EventCommand& command, int32_t at) {
    const PlainStepCache& plain = command.plain;
    plain.form = plain_form::kHandler;
    plain.at = StorageGeneration::Latest();
    // Compiled commands keep their own forms; the reference run decodes nothing.
    if (!PlainPathCaches() || !commands || command.fastForm != fast_form::kNone || !command.jumpData().empty() ||
        !command.resolvedOperands().empty())
        return;
    const int32_t code = command.code();
    switch (code) {
    case kLoopEnd:
        plain.line = Blocks().LoopStart(*commands, at);
        plain.form = plain_form::kLoopEnd;
        return;
    case kBranchEnd:
        plain.form = plain_form::kBranchEnd;
        return;
    case 401:
    case 402:
    case 420:
    case 421:
        plain.number = CommandArg(command, 1);
        plain.line = Blocks().SkipEnd(*commands, at);
        plain.form = plain_form::kMarker;
        return;
    case kJumpToLabel: {
        const TabledJump jump = FindTabledJump(*commands, at);
        if (jump.kind == TabledJump::Kind::kNoLabel ||
            (jump.kind == TabledJump::Kind::kLabel && jump.operations.empty())) {
            plain.line = jump.kind == TabledJump::Kind::kLabel ? jump.line : at;
            plain.form = plain_form::kGoTo;
        }
        return;
    }
    case kIntegerBranch:
        if (DecodeIntegerBranch(command, plain)) plain.form = plain_form::kBranch;
        return;
    case kVariableOperation:
        plain.form = DecodeVariableOperation(command, plain);
        return;
    default:
        if (code >= 0 && code < kFirstFastCode && CommandDoesNothing(code)) plain.form = plain_form::kNothing;
        return;
    }
}

} // namespace tarn
