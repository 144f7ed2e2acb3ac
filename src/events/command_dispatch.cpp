// Command dispatch: the command table with each code's kind, the step loop and the fast codes.
#include <array>
#include <type_traits>

#include "data/database.h"
#include "data/error_location.h"
#include "data/script_arithmetic.h"
#include "events/block_table.h"
#include "events/command_codes.h"
#include "events/commands/variable_arithmetic.h"
#include "events/interpreter.h"
#include "events/label_table.h"
#include "events/plain_step.h"
#include "shell/runtime.h"

namespace tarn {

using CommandHandler = bool (Interpreter::*)();

// Kind continue: the step goes on with the next line whatever the handler says. Kind return: the
// handler's result ends the step.
struct CommandEntry {
    bool returns = false;
    CommandHandler handler = nullptr;
};

// Commands whose handlers come with later subsystems are listed with their kind and no handler: a
// return-kind command without one counts as done.
struct CommandTable {
    static constexpr int32_t kPlainCodes = 500;
    std::array<CommandEntry, kPlainCodes> entries{};
    CommandEntry endOfCommands{true, &Interpreter::CommandEndOfCommands};
    CommandEntry extendedCommand{true, &Interpreter::CommandExtended};

    CommandTable() {
        for (int32_t code : {101, 102, 104, 105, 122, 123, 151, 230, 231, 240, 241, 242, 260, 300})
            entries[static_cast<size_t>(code)].returns = true;
        Set(101, true, &Interpreter::CommandShowMessage);
        Set(102, true, &Interpreter::CommandShowChoices);
        Set(104, true, &Interpreter::CommandForceCloseChoices);
        Set(105, true, &Interpreter::CommandForceCloseMessage);
        Set(106, false, &Interpreter::CommandDebugText);
        Set(107, false, &Interpreter::CommandClearDebugText);
        Set(111, false, &Interpreter::CommandIntegerBranch);
        Set(112, false, &Interpreter::CommandStringBranch);
        Set(121, false, &Interpreter::CommandVariableOperation);
        Set(122, true, &Interpreter::CommandStringOperation);
        Set(123, true, &Interpreter::CommandKeyInput);
        Set(124, false, &Interpreter::CommandVariableOperationPlus);
        Set(130, true, &Interpreter::CommandTransfer);
        Set(125, false, &Interpreter::CommandAutoKeyInput);
        Set(126, false, &Interpreter::CommandKeyInputControl);
        Set(140, false, &Interpreter::CommandSoundOperation);
        Set(141, false, &Interpreter::CommandSynthSpeech);
        Set(150, false, &Interpreter::CommandPictureOperation);
        Set(151, true, &Interpreter::CommandScreenColor);
        Set(160, true, &Interpreter::CommandSetTransition);
        Set(161, true, &Interpreter::CommandPrepareTransition);
        Set(162, true, &Interpreter::CommandExecuteTransition);
        Set(170, false, &Interpreter::CommandLoop);
        Set(171, false, &Interpreter::CommandBreakLoop);
        Set(172, true, &Interpreter::CommandStopEvent);
        Set(173, true, &Interpreter::CommandEraseEvent);
        Set(174, true, &Interpreter::CommandReturnToTitle);
        Set(175, true, &Interpreter::CommandEndGame);
        Set(176, false, &Interpreter::CommandContinueLoop);
        Set(177, true, &Interpreter::CommandFreezeMapDisplay);
        Set(178, true, &Interpreter::CommandResumeMapDisplay);
        Set(179, false, &Interpreter::CommandLoopTimes);
        Set(180, true, &Interpreter::CommandWait);
        Set(201, true, &Interpreter::CommandSetMoveRoute);
        Set(202, true, &Interpreter::CommandWaitForMoves);
        Set(210, true, &Interpreter::CommandCallEvent);
        Set(211, true, &Interpreter::CommandReserveEvent);
        Set(213, false, &Interpreter::CommandJumpToLabel);
        Set(220, true, &Interpreter::CommandSaveLoad);
        Set(221, true, &Interpreter::CommandReadSaveData);
        Set(222, true, &Interpreter::CommandWriteSaveData);
        Set(230, true, &Interpreter::EnableMoveDuringEvent);
        Set(231, true, &Interpreter::DisableMoveDuringEvent);
        Set(240, true, &Interpreter::ChangeChipSetting);
        Set(241, true, &Interpreter::SwitchTileset);
        Set(242, true, &Interpreter::SetMapChips);
        Set(250, false, &Interpreter::CommandDatabaseOperation);
        Set(251, false, &Interpreter::CommandDatabaseCsv);
        Set(270, true, &Interpreter::CommandCharacterOperation);
        Set(280, true, &Interpreter::CommandShakeScreen);
        Set(281, true, &Interpreter::CommandScrollScreen);
        Set(290, true, &Interpreter::CommandEffect);
        Set(300, true, &Interpreter::CommandInsertCommonEvent);
        Set(260, true, &Interpreter::CommandUrlOperation);
        Set(401, false, &Interpreter::CommandCaseMarker);
        Set(402, false, &Interpreter::CommandCaseMarkerPlain);
        Set(420, false, &Interpreter::CommandCaseMarker);
        Set(421, false, &Interpreter::CommandCaseMarkerPlain);
        Set(498, false, &Interpreter::CommandLoopEnd);
        Set(499, false, &Interpreter::CommandBranchEnd);
    }
    void Set(int32_t code, bool returns, CommandHandler handler) {
        entries[static_cast<size_t>(code)] = {returns, handler};
    }

    const CommandEntry* Find(int32_t code) const {
        if (code >= 0 && code < kPlainCodes) return &entries[static_cast<size_t>(code)];
        if (code == kEndOfCommands) return &endOfCommands;
        if (code == 10001) return &extendedCommand;
        return nullptr;
    }
};

namespace {

const CommandTable& Table() {
    static const CommandTable table;
    return table;
}

inline bool Compare(int32_t left, int32_t right, int32_t op) {
    switch (op) {
    case 0:
        return left > right;
    case 1:
        return left >= right;
    case 2:
        return left == right;
    case 3:
        return left <= right;
    case 4:
        return left < right;
    case 5:
        return left != right;
    case 6:
        return (left & right) == right;
    default:
        return false;
    }
}

int32_t JumpEntry(const EventCommand& command, size_t k) {
    return k < command.jumpData().size() ? command.jumpData()[k] : -1;
}

} // namespace

bool EvaluateIntegerCondition(int32_t left, int32_t right, int32_t op) {
    return Compare(left, right, op);
}

namespace {

Interpreter::OperandCellResolver cellResolver = nullptr;

// The cell of a storage operand: the address taken last time, for as long as no storage anywhere has
// moved since; otherwise it is resolved again. Without a resolver nothing can be reached.
inline int32_t* StorageCellOf(const ResolvedOperand& operand) {
    if (operand.cachedAt == StorageGeneration::Latest()) [[likely]]
        return operand.cachedCell;
    if (!cellResolver) return nullptr;
    int32_t* cell = cellResolver(operand);
    operand.cachedCell = cell;
    operand.cachedAt = StorageGeneration::Latest();
    return cell;
}

// The value behind operand `k` of `command` for reading, or null when it cannot be reached now.
inline const int32_t* OperandValue(const EventCommand& command, size_t k) {
    if (k >= command.resolvedOperands().size()) return nullptr;
    const ResolvedOperand& operand = command.resolvedOperands()[k];
    if (operand.kind == ResolvedOperand::Kind::Cell) return StorageCellOf(operand);
    if (operand.kind == ResolvedOperand::Kind::OwnArgument && operand.index >= 0 &&
        static_cast<size_t>(operand.index) < command.intArgs.size())
        return &command.intArgs[static_cast<size_t>(operand.index)];
    return nullptr;
}

// The target of a fast variable operation: storage only, never one of the command's own literals.
inline int32_t* TargetCell(const EventCommand& command) {
    if (command.resolvedOperands().empty() || command.resolvedOperands()[0].kind != ResolvedOperand::Kind::Cell)
        return nullptr;
    return StorageCellOf(command.resolvedOperands()[0]);
}

} // namespace

int32_t* Interpreter::OperandCell(const EventCommand& command, size_t k) {
    if (k >= command.resolvedOperands().size()) return nullptr;
    const ResolvedOperand& operand = command.resolvedOperands()[k];
    switch (operand.kind) {
    case ResolvedOperand::Kind::OwnArgument:
        // Read only: the fast forms never store into a literal.
        return const_cast<int32_t*>(OperandValue(command, k));
    case ResolvedOperand::Kind::Cell:
        return StorageCellOf(operand);
    default:
        return nullptr;
    }
}

Interpreter::OperandCellResolver& Interpreter::CellResolver() {
    return cellResolver;
}

bool Interpreter::CommandEndOfCommands() {
    End();
    return true;
}

void Interpreter::RunFastElseMarker(const EventCommand& command) {
    int32_t& state = IndentStateAt(command.indent);
    const int32_t value = command.intArgs.size() > 1 ? command.intArgs[1] : 0;
    if (state == value) {
        state = kIndentStateTaken;
        return;
    }
    const int32_t target = JumpEntry(command, 1);
    if (target >= 0)
        line = target - 1;
    else
        SkipToSameIndent();
}

// The fast codes of the pre-compiler that have no inline form. A code whose operands cannot be
// reached does nothing, like any unknown code. False: not a code this dispatcher runs.
bool Interpreter::RunFastCode(const EventCommand& command) {
    const int32_t code = command.code();
    using namespace command_code;
    if (code >= kFastVariableOperation && code <= kFastVariableOperation + 41) {
        const int32_t assign = (code - kFastVariableOperation) / 10, calc = (code - kFastVariableOperation) % 10;
        if (calc > 2 || (assign == 4 && calc > 1)) return false;
        int32_t* target = TargetCell(command);
        const int32_t* x = OperandValue(command, 1);
        const int32_t* y = OperandValue(command, 2);
        if (target && x && y) FastAssignment(*target, FastCalculation(*x, *y, calc), *x, *y, assign);
        return true;
    }
    if (code >= kFastBranch && code <= kFastBranch + 6) {
        const int32_t* left = OperandValue(command, 0);
        const int32_t* right = OperandValue(command, 1);
        if (!left || !right) return true;
        IndentStateAt(command.indent) = kIndentStateTaken;
        line = Compare(*left, *right, code - kFastBranch) ? JumpEntry(command, 5) : JumpEntry(command, 8);
        return true;
    }
    if (code == kFastDatabaseOperation || code == kFastDatabaseOperation + 1) return RunFastDatabaseOperation(command);
    if (code == kFastElseMarker) {
        RunFastElseMarker(command);
        return true;
    }
    return false;
}

// The count of the innermost loop at its end: true when the loop goes round again (one pass taken off
// its count); false when it is left (popped) or when there is no loop (the editor always pairs them).
inline bool Interpreter::LoopGoesRound() {
    if (loopCountStack.empty() || loopIndentStack.empty()) return false;
    int32_t& remaining = loopCountStack.back();
    if (remaining <= 0) {
        PopLoop();
        return false;
    }
    --remaining;
    return true;
}

// Back to the loop command, whose line the pre-compiler stored or else found by indent.
bool Interpreter::CommandLoopEnd() {
    if (!LoopGoesRound()) return true;
    const std::vector<int32_t>& jump = currentCommand->jumpData();
    if (jump.size() >= 2 && jump[0] == 1 && jump[1] >= 0 && commands && static_cast<size_t>(jump[1]) < commands->size())
        line = jump[1];
    else if (!PlainPathCaches())
        JumpBackToLoop(currentCommand->indent);
    else if (const int32_t start = commands ? Blocks().LoopStart(*commands, line) : BlockTable::kNone;
             start != BlockTable::kNone)
        line = start; // the walk back to the loop command, made once for this line
    return true;
}

namespace {

bool plainPathCaches = true;

} // namespace

void Interpreter::UsePlainPathCaches(bool use) {
    plainPathCaches = use;
    StorageGeneration::Invalidate(); // every decoded step is made again under the new setting
}

bool Interpreter::PlainPathCaches() {
    return plainPathCaches;
}

bool CommandDoesNothing(int32_t code) {
    const CommandEntry* entry = Table().Find(code);
    return !entry || (!entry->returns && !entry->handler);
}

// The decoded forms of the plain path (see plain_form): the same effects as their handlers, from what
// the decoding kept.
[[gnu::always_inline]] inline int32_t Interpreter::RunPlainForm(const EventCommand& command, int32_t at,
                                                                link::EventWorld* world) {
    const PlainStepCache& plain = command.plain;
    switch (plain.form) {
    case plain_form::kNothing:
        return at;
    case plain_form::kLoopEnd:
        return LoopGoesRound() && plain.line >= 0 ? plain.line : at;
    case plain_form::kBranchEnd:
        IndentStateAt(command.indent) = kIndentStateTaken;
        return at;
    case plain_form::kMarker: {
        int32_t& state = IndentStateAt(command.indent);
        if (state != plain.number) return plain.line;
        state = kIndentStateTaken;
        return at;
    }
    case plain_form::kGoTo:
        return plain.line;
    case plain_form::kBranch: {
        const int32_t conditions = plain.number & 15;
        int32_t result = 0;
        for (int32_t c = 0; c < conditions; ++c) {
            if (Compare(*plain.cells[2 * c], *plain.cells[2 * c + 1], (plain.number >> (4 + 4 * c)) & 15)) {
                result = c + 1;
                break;
            }
        }
        IndentStateAt(command.indent) = result;
        return at;
    }
    case plain_form::kVariable:
        RunPlainVariableOperation(command, world);
        return at;
    default:
        return at;
    }
}

// The cells of operands 0..n-1 of an inline form (see PlainStepCache), taken again when storage has moved
// since they were taken. Null: that operand cannot be reached now.
[[gnu::always_inline]] inline int32_t* const* InlineCells(const EventCommand& command, size_t n) {
    const PlainStepCache& cache = command.plain;
    if (cache.at == StorageGeneration::Latest()) [[likely]]
        return cache.cells;
    if (!cellResolver) return cache.cells; // nothing reachable yet; try again next time
    for (size_t k = 0; k < n; ++k) {
        // An inline form has its operands, so its side block exists.
        const ResolvedOperand& operand = command.side.get()->resolvedOperands[k];
        // A literal is only ever read through its cell: the command's own argument, which stays in place
        // until the command is compiled again (and that empties this cache).
        cache.cells[k] = operand.kind == ResolvedOperand::Kind::OwnArgument
                             ? const_cast<int32_t*>(&command.intArgs[static_cast<size_t>(operand.index)])
                             : StorageCellOf(operand);
    }
    cache.at = StorageGeneration::Latest();
    return cache.cells;
}

// The inline fast form (see EventCommand::fastForm) at line `at`; gives the line it moves to.
// A compiled command's handler, run from an inline form as the dispatcher runs it (the record published
// first); gives the line it moves to. Only for handlers that neither end the run nor change the count.
[[gnu::noinline]] int32_t Interpreter::RunThroughHandler(const EventCommand& command, int32_t at, int32_t count) {
    currentCommand = &command;
    line = ErrorLocation.line = at;
    CurrentRuntime().FrameCommandCounter = count;
    if (const CommandEntry* entry = Table().Find(command.code()); entry && entry->handler) (this->*entry->handler)();
    return line;
}

[[gnu::always_inline]] inline int32_t Interpreter::RunInlineFastForm(const EventCommand& command, int32_t at,
                                                                     int32_t count) {
    const auto branch = [&](auto comparison) {
        int32_t* const* cells = InlineCells(command, 2);
        if (!cells[0] || !cells[1]) return at; // nothing to compare: like an unknown code
        IndentStateAt(command.indent) = kIndentStateTaken;
        return Compare(*cells[0], *cells[1], decltype(comparison)::value) ? command.fastTarget
                                                                          : command.fastOtherTarget;
    };
    const auto variable = [&](auto assign, auto calc) {
        int32_t* const* cells = InlineCells(command, 3);
        if (cells[0] && cells[1] && cells[2])
            FastAssignment(*cells[0], FastCalculation(*cells[1], *cells[2], decltype(calc)::value), *cells[1],
                           *cells[2], decltype(assign)::value);
        return at;
    };
    using std::integral_constant;
    switch (command.fastForm) {
    case fast_form::kLoopEnd:
        return LoopGoesRound() ? command.fastTarget : at;
    case fast_form::kNothing:
        return at;
    case fast_form::kBranchEnd:
        IndentStateAt(command.indent) = kIndentStateTaken;
        return at;
    case fast_form::kBlockDone:
    case fast_form::kGoTo:
        return command.fastTarget;
    case fast_form::kMultiBranch: {
        const int32_t packed = command.fastOtherTarget;
        const int32_t conditions = packed & 15;
        int32_t* const* cells = InlineCells(command, 2 * static_cast<size_t>(conditions));
        for (int32_t c = 0; c < 2 * conditions; ++c)
            if (!cells[c]) return RunThroughHandler(command, at, count); // read through the variable access
        IndentStateAt(command.indent) = kIndentStateTaken;
        for (int32_t c = 0; c < conditions; ++c)
            if (Compare(*cells[2 * c], *cells[2 * c + 1], (packed >> (4 + 4 * c)) & 15))
                return command.side.get()->jumpData[5 + static_cast<size_t>(c)];
        return command.fastTarget;
    }
#define TARN_FAST_BRANCH(K)                                                                                            \
    case fast_form::Branch(K):                                                                                         \
        return branch(integral_constant<int, K>{});
        TARN_FAST_BRANCH(0)
        TARN_FAST_BRANCH(1)
        TARN_FAST_BRANCH(2)
        TARN_FAST_BRANCH(3)
        TARN_FAST_BRANCH(4)
        TARN_FAST_BRANCH(5) TARN_FAST_BRANCH(6)
#undef TARN_FAST_BRANCH
#define TARN_FAST_VARIABLE(A, C)                                                                                       \
    case fast_form::Variable(A, C):                                                                                    \
        return variable(integral_constant<int, A>{}, integral_constant<int, C>{});
            TARN_FAST_VARIABLE(0, 0) TARN_FAST_VARIABLE(0, 1) TARN_FAST_VARIABLE(0, 2) TARN_FAST_VARIABLE(1, 0)
                TARN_FAST_VARIABLE(1, 1) TARN_FAST_VARIABLE(1, 2) TARN_FAST_VARIABLE(2, 0) TARN_FAST_VARIABLE(2, 1)
                    TARN_FAST_VARIABLE(2, 2) TARN_FAST_VARIABLE(3, 0) TARN_FAST_VARIABLE(3, 1) TARN_FAST_VARIABLE(3, 2)
                        TARN_FAST_VARIABLE(4, 0) TARN_FAST_VARIABLE(4, 1)
#undef TARN_FAST_VARIABLE
                            default : return at;
    }
}

bool Interpreter::Step() {
    Runtime& runtime = CurrentRuntime();
    const CommandTable& table = Table();
    // The line, the frame's count and the list's bounds stay in registers while fast codes and loop
    // ends run; the line and the count go back into the record before anything else can look at them
    // (a handler, a report, the return), and the bounds are read again after it.
    int32_t at = line - 1;
    int32_t count = runtime.FrameCommandCounter;
    const EventCommand* list = commands ? commands->data() : nullptr;
    size_t size = commands ? commands->size() : 0;
    for (;;) {
        if (count >= kFrameCommandLimit) break;
        ++at;
        if (static_cast<size_t>(at) >= size) {
            // Running off the end of a list that lacks its end command ends the run, as that command would.
            line = ErrorLocation.line = at;
            runtime.FrameCommandCounter = count;
            End();
            return true;
        }
        const EventCommand& command = list[at];
        if (fast_form::RunsInline(command.fastForm)) [[likely]] {
            // Inline forms never report and never look at the record, so the line is published later.
            at = RunInlineFastForm(command, at, count);
            ++count;
            continue;
        }
        const bool plainCommand = command.fastForm == fast_form::kNone;
        const PlainStepCache& plain = command.plain;
        if (plainCommand) {
            if (plain.at != StorageGeneration::Latest()) [[unlikely]]
                DecodePlainStep(command, at);
            if (plain_form::RunsInline(plain.form)) {
                // The same holds for the plain path's decoded forms.
                at = RunPlainForm(command, at, runtime.links.eventWorld);
                ++count;
                continue;
            }
        }
        currentCommand = &command;
        const int32_t code = command.code();
        line = ErrorLocation.line = at;
        runtime.FrameCommandCounter = count;
        if (plainCommand && plain.form >= plain_form::kVariableAccess) {
            // Decoded forms that may report run here, with the record published as for their handler.
            if (plain.form == plain_form::kVariableAccess)
                RunDecodedVariableOperation(command, runtime.links.eventWorld);
            else
                VariableOperationStringTarget(CommandArg(command, 1), 0);
        } else if (code >= 100000) {
            RunFastCode(command);
        } else if (const CommandEntry* entry = table.Find(code)) {
            if (entry->returns) return entry->handler ? (this->*entry->handler)() : true;
            if (entry->handler) (this->*entry->handler)();
        }
        at = line;
        count = runtime.FrameCommandCounter + 1;
        if (!commands) break; // a continue-kind handler cannot end the run today; stay safe if one does
        list = commands->data();
        size = commands->size();
    }
    line = ErrorLocation.line = at;
    if (static_cast<size_t>(at) < size) currentCommand = &list[at];
    runtime.FrameCommandCounter = count;
    return true;
}

} // namespace tarn
