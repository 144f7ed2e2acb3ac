// Branch, case, loop and label-jump commands: blocks by indent, the indent state and the two loop stacks.
#include <cstdint>
#include <string>
#include <vector>

#include "data/character_set.h"
#include "events/interpreter.h"

namespace tarn {

namespace {

constexpr int32_t kCodeLoop = 170;
constexpr int32_t kCodeLabel = 212;
constexpr int32_t kCodeLoopTimes = 179;
constexpr int32_t kCodeLoopEnd = 498;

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
    if (!command.jumpData.empty() && command.jumpData[0] == 1) {
        // Compiled: the markers carry their jumps, and the branch jumps straight into the block. The
        // values are those the resolved operands designate, read here through the variable access.
        IndentStateAt(command.indent) = kIndentStateTaken;
        const int32_t conditions = command.jumpData.size() > 1 ? command.jumpData[1] : 0;
        for (int32_t c = 0; c < conditions; ++c) {
            int32_t left, right, op;
            operands(c, left, right, op);
            const size_t caseEntry = 5 + static_cast<size_t>(c);
            if (EvaluateIntegerCondition(left, right, op) && caseEntry < command.jumpData.size() && caseEntry <= 7) {
                line = command.jumpData[caseEntry];
                return true;
            }
        }
        if (command.jumpData.size() > 8) line = command.jumpData[8];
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
    if (command.jumpData.size() >= 2 && command.jumpData[0] == 2) {
        line = command.jumpData[1] - 1; // a compiled branch's block has run: on to its end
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
        if (command.code() == kCodeLoopEnd && command.indent == indent) {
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
    const std::vector<int32_t>& jump = command.jumpData;
    if (!jump.empty() && jump[0] == 1 && jump.size() >= 3) {
        const size_t operations = static_cast<size_t>(jump[2] > 0 ? jump[2] : 0);
        for (size_t k = 0; k < operations && 4 + 2 * k < jump.size(); ++k) {
            if (jump[3 + 2 * k] == -1)
                PopLoop();
            else
                PushLoop(jump[3 + 2 * k], jump[4 + 2 * k]);
        }
        line = jump[1];
        return true;
    }

    // The run-time search. Open loops are kept as 10 x indent + kind (1 endless, 0 counted); the stack
    // operations as -1 (pop) or such an entry (push).
    const std::string name = ExpandText(StringArg(command, 0));
    std::vector<int32_t> open;
    std::vector<int32_t> operations;
    enum { kBefore, kBetween, kAfter } state = kBefore;
    int32_t labelLine = -1;
    const int32_t count = static_cast<int32_t>(commands->size());
    auto isLabel = [&](const EventCommand& c) { return c.code() == kCodeLabel && ExpandText(StringArg(c, 0)) == name; };
    for (int32_t l = 0; l < count; ++l) {
        const EventCommand& c = (*commands)[static_cast<size_t>(l)];
        const int32_t code = c.code();
        const int32_t entry = 10 * c.indent + (code == kCodeLoop ? 1 : 0);
        const bool opens = code == kCodeLoop || code == kCodeLoopTimes;
        if (state == kBefore) {
            if (l == line) {
                state = kAfter;
                continue;
            }
            if (opens)
                open.push_back(entry);
            else if (code == kCodeLoopEnd && !open.empty())
                open.pop_back();
            else if (isLabel(c)) {
                labelLine = l;
                state = kBetween;
            }
        } else if (state == kBetween) {
            if (l == line) break;
            if (opens) {
                open.push_back(entry);
                operations.insert(operations.begin(), -1);
            } else if (code == kCodeLoopEnd && !open.empty()) {
                operations.insert(operations.begin(), open.back());
                open.pop_back();
            }
        } else {
            if (opens) {
                open.push_back(entry);
                operations.push_back(entry);
            } else if (code == kCodeLoopEnd) {
                if (!open.empty()) open.pop_back();
                operations.push_back(-1);
            } else if (isLabel(c)) {
                labelLine = l;
                break;
            }
        }
    }
    if (labelLine < 0) return true;
    for (int32_t op : operations) {
        if (op == -1)
            PopLoop();
        else
            PushLoop(op / 10, op % 10 == 0 ? 0 : kEndlessLoopCount);
    }
    line = labelLine;
    return true;
}

} // namespace tarn
