// Command dispatch: the command table with each code's kind, the step loop and the fast codes.
#include <array>

#include "data/error_location.h"
#include "data/script_arithmetic.h"
#include "events/commands/variable_arithmetic.h"
#include "events/interpreter.h"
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
    CommandEntry extendedCommand{true, nullptr};

    CommandTable() {
        for (int32_t code : {101, 102, 104, 105, 122, 123, 130, 151, 201, 202, 210, 211, 220,
                             221, 222, 230, 231, 240, 241, 242, 260, 270, 280, 281, 290, 300})
            entries[static_cast<size_t>(code)].returns = true;
        Set(111, false, &Interpreter::CommandIntegerBranch);
        Set(112, false, &Interpreter::CommandStringBranch);
        Set(121, false, &Interpreter::CommandVariableOperation);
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
        Set(213, false, &Interpreter::CommandJumpToLabel);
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

bool Compare(int32_t left, int32_t right, int32_t op) {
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
    return k < command.jumpData.size() ? command.jumpData[k] : -1;
}

} // namespace

bool EvaluateIntegerCondition(int32_t left, int32_t right, int32_t op) {
    return Compare(left, right, op);
}

int32_t* Interpreter::OperandCell(const EventCommand& command, size_t k) {
    if (k >= command.resolvedOperands.size()) return nullptr;
    const ResolvedOperand& operand = command.resolvedOperands[k];
    switch (operand.kind) {
    case ResolvedOperand::Kind::OwnArgument:
        // Read only: the fast forms never store into a literal.
        if (operand.index >= 0 && static_cast<size_t>(operand.index) < command.intArgs.size())
            return const_cast<int32_t*>(&command.intArgs[static_cast<size_t>(operand.index)]);
        return nullptr;
    case ResolvedOperand::Kind::Cell:
        return CellResolver() ? CellResolver()(operand) : nullptr;
    default:
        return nullptr;
    }
}

Interpreter::OperandCellResolver& Interpreter::CellResolver() {
    static OperandCellResolver resolver = nullptr;
    return resolver;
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

// The fast codes of the pre-compiler. The operands they name are reached through OperandCell; a code
// whose operands cannot be reached does nothing, like any unknown code.
bool Interpreter::RunFastCode(const EventCommand& command) {
    const int32_t code = command.code();
    if (code >= 111000 && code <= 111006) {
        const int32_t* left = OperandCell(command, 0);
        const int32_t* right = OperandCell(command, 1);
        if (!left || !right) return false;
        IndentStateAt(command.indent) = kIndentStateTaken;
        line = Compare(*left, *right, code - 111000) ? JumpEntry(command, 5) : JumpEntry(command, 8);
        return true;
    }
    if ((code >= 210000 && code <= 210032) || code == 210040 || code == 210041) {
        int32_t* target = OperandCell(command, 0);
        const int32_t* x = OperandCell(command, 1);
        const int32_t* y = OperandCell(command, 2);
        const int32_t assign = (code - 210000) / 10;
        const int32_t calc = (code - 210000) % 10;
        if (!target || !x || !y || calc > 2) return false;
        FastAssignment(*target, FastCalculation(*x, *y, calc), *x, *y, assign);
        return true;
    }
    if (code == 250100 || code == 250101) return RunFastDatabaseOperation(command);
    if (code == 420000) {
        RunFastElseMarker(command);
        return true;
    }
    return false;
}

bool Interpreter::Step() {
    Runtime& runtime = CurrentRuntime();
    const CommandTable& table = Table();
    --line;
    for (;;) {
        if (runtime.FrameCommandCounter >= kFrameCommandLimit) return true;
        ++line;
        ErrorLocation.line = line;
        const EventCommand* command = nullptr;
        if (!CommandAt(line, command)) {
            // Running off the end of a list that lacks its end command ends the run, as that command would.
            End();
            return true;
        }
        currentCommand = command;
        if (const CommandEntry* entry = table.Find(command->code())) {
            if (entry->returns) return entry->handler ? (this->*entry->handler)() : true;
            if (entry->handler) (this->*entry->handler)();
        } else if (command->code() >= 100000) {
            RunFastCode(*command);
        }
        ++runtime.FrameCommandCounter;
        if (!commands) return true; // a continue-kind handler cannot end the run today; stay safe if one does
    }
}

} // namespace tarn
