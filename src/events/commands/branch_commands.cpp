// Branch, case, loop and label-jump commands: blocks by indent, the indent state and the two loop stacks.
#include <cstdint>
#include <string>
#include <vector>

#include "data/character_set.h"
#include "events/command_codes.h"
#include "events/interpreter.h"
#include "events/label_search.h"
#include "events/label_table.h"

namespace tarn {

namespace {

const std::string& StringArg(const EventCommand& command, size_t k) {
    static const std::string empty;
    return k < command.stringArgs.size() ? command.stringArgs[k] : empty;
}

bool StringConditionHolds(const std::string& left, const std::string& right, uint32_t op) {
    switch (op) {
    case 0:
        return left == right;
    case 1:
        return left != right;
    case 2:
        return FindInText(left, right, 0) >= 0;
    case 3:
        return FindInText(left, right, 0) == 0;
    default:
        return false;
    }
}

} // namespace

bool Interpreter::CommandIntegerBranch() {
    const EventCommand& command = *currentCommand;
    const int32_t n = CommandArg(command, 1) & 15;
    auto operands = [&](int32_t c, int32_t& left, int32_t& right, int32_t& op) {
        const size_t base = 2 + 3 * static_cast<size_t>(c);
        const int32_t flags = CommandArg(command, base + 2);
        left = ReadIntVariable(CommandArg(command, base));
        right = (flags & 0x10) ? CommandArg(command, base + 1) : ReadIntVariable(CommandArg(command, base + 1));
        op = flags & 15;
    };
    const std::vector<int32_t>& jump = command.jumpData();
    if (!jump.empty() && jump[0] == 1) {
        // Compiled: the markers carry their jumps, and the branch jumps straight into the block. The
        // values are those the resolved operands designate; one that cannot be reached now is read
        // through the variable access, which reports what is wrong with it.
        IndentStateAt(command.indent) = kIndentStateTaken;
        const int32_t conditions = jump.size() > 1 ? jump[1] : 0;
        for (int32_t c = 0; c < conditions; ++c) {
            int32_t left, right, op;
            const int32_t* leftCell = OperandCell(command, 2 * static_cast<size_t>(c));
            const int32_t* rightCell = OperandCell(command, 2 * static_cast<size_t>(c) + 1);
            if (leftCell && rightCell && 2 + static_cast<size_t>(c) < jump.size()) {
                left = *leftCell;
                right = *rightCell;
                op = jump[2 + static_cast<size_t>(c)];
            } else {
                operands(c, left, right, op);
            }
            const size_t caseEntry = 5 + static_cast<size_t>(c);
            if (EvaluateIntegerCondition(left, right, op) && caseEntry < jump.size() && caseEntry <= 7) {
                line = jump[caseEntry];
                return true;
            }
        }
        if (jump.size() > 8) line = jump[8];
        return true;
    }
    int32_t result = 0;
    for (int32_t c = 0; c < n; ++c) {
        int32_t left, right, op;
        operands(c, left, right, op);
        if (EvaluateIntegerCondition(left, right, op)) {
            result = c + 1;
            break;
        }
    }
    IndentStateAt(command.indent) = result;
    return true;
}

bool Interpreter::CommandStringBranch() {
    const EventCommand& command = *currentCommand;
    const int32_t n = CommandArg(command, 1) & 15;
    int32_t result = 0;
    for (int32_t c = 0; c < n; ++c) {
        const uint32_t packed = static_cast<uint32_t>(CommandArg(command, 2 + static_cast<size_t>(c)));
        const std::string left = ReadStringVariable(static_cast<int32_t>(packed & 0xFFFFFF), 0);
        const std::string right = ExpandText(
            ((packed >> 24) & 15) != 0 ? ReadStringVariable(CommandArg(command, 2 + static_cast<size_t>(n + c)), 0)
                                       : StringArg(command, static_cast<size_t>(c)));
        if (StringConditionHolds(left, right, packed >> 28)) {
            result = c + 1;
            break;
        }
    }
    IndentStateAt(command.indent) = result;
    return true;
}

// CaseMarker and ElseMarker (and their fast form 420000 through RunFastElseMarker).
bool Interpreter::CommandCaseMarker() {
    const EventCommand& command = *currentCommand;
    if (command.jumpData().size() >= 2 && command.jumpData()[0] == 2) {
        line = command.jumpData()[1] - 1; // a compiled branch's block has run: on to its end
        return true;
    }
    RunFastElseMarker(command);
    return true;
}

bool Interpreter::CommandCaseMarkerPlain() {
    int32_t& state = IndentStateAt(currentCommand->indent);
    if (state == CommandArg(*currentCommand, 1))
        state = kIndentStateTaken;
    else
        SkipToSameIndent();
    return true;
}

bool Interpreter::CommandBranchEnd() {
    IndentStateAt(currentCommand->indent) = kIndentStateTaken;
    return true;
}

void Interpreter::PushLoop(int32_t indent, int32_t count) {
    loopIndentStack.push_back(indent);
    loopCountStack.push_back(count);
}

void Interpreter::PopLoop() {
    if (!loopIndentStack.empty()) loopIndentStack.pop_back();
    if (!loopCountStack.empty()) loopCountStack.pop_back();
}

bool Interpreter::CommandLoop() {
    PushLoop(currentCommand->indent, kEndlessLoopCount);
    return true;
}

bool Interpreter::CommandLoopTimes() {
    const int32_t n = ReadIntVariable(CommandArg(*currentCommand, 1));
    PushLoop(currentCommand->indent, n > INT32_MIN ? n - 1 : n); // no overflow at INT_MIN; left at once anyway
    if (n <= 0) LeaveInnermostLoop();
    return true;
}

// Moves `line` back to the nearest earlier command at `indent` (the loop command); the dispatcher's
// advance then runs the first command of the block.
void Interpreter::JumpBackToLoop(int32_t indent) {
    const EventCommand* command = nullptr;
    for (int32_t l = line - 1; CommandAt(l, command); --l) {
        if (command->indent == indent) {
            line = l;
            return;
        }
    }
}

void Interpreter::LeaveInnermostLoop() {
    if (loopIndentStack.empty()) return;
    const int32_t indent = loopIndentStack.back();
    const int32_t last = commands ? static_cast<int32_t>(commands->size()) - 1 : 0;
    for (int32_t l = line + 1; l < last; ++l) {
        const EventCommand& command = (*commands)[static_cast<size_t>(l)];
        if (command.code() == command_code::kLoopEnd && command.indent == indent) {
            line = l;
            PopLoop();
            return;
        }
    }
}

bool Interpreter::CommandBreakLoop() {
    LeaveInnermostLoop();
    return true;
}

bool Interpreter::CommandContinueLoop() {
    if (!loopCountStack.empty() && loopCountStack.back() <= 0) {
        LeaveInnermostLoop();
        return true;
    }
    if (loopIndentStack.empty()) return true;
    if (!loopCountStack.empty()) --loopCountStack.back();
    JumpBackToLoop(loopIndentStack.back());
    return true;
}

bool Interpreter::CommandJumpToLabel() {
    const EventCommand& command = *currentCommand;
    auto apply = [this](const LoopStackOperation& operation) {
        if (operation.IsPop())
            PopLoop();
        else
            PushLoop(operation.indent, operation.count);
    };
    const std::vector<int32_t>& jump = command.jumpData();
    if (!jump.empty() && jump[0] == 1 && jump.size() >= 3) {
        // Compiled: the label's line and the stack operations were found ahead.
        for (size_t k = 0, n = StoredOperationCount(jump); k < n; ++k)
            apply(StoredOperation(jump, k));
        line = jump[1];
        return true;
    }
    // Not compiled (a map-event page, a name with message codes, no such label): the list's label table
    // knows the jumps whose target cannot depend on values, each searched once.
    if (PlainPathCaches()) {
        const TabledJump tabled = FindTabledJump(*commands, line);
        if (tabled.kind == TabledJump::Kind::kNoLabel) return true;
        if (tabled.kind == TabledJump::Kind::kLabel) {
            for (const LoopStackOperation& operation : tabled.operations)
                apply(operation);
            line = tabled.line;
            return true;
        }
    }
    // The others search now, with the jump's and the labels' names expanded.
    const std::string name = ExpandText(LabelName(command));
    const LabelTarget target = FindLabelTarget(
        *commands, line, [&](const EventCommand& label) { return ExpandText(LabelName(label)) == name; });
    if (!target.found()) return true; // the command after the jump runs next
    for (const LoopStackOperation& operation : target.operations)
        apply(operation);
    line = target.line;
    return true;
}

} // namespace tarn
