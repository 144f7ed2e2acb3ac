// The owner records of the message and choice windows: which interpreter waits, found by its handle.
#include "events/interpreter.h"
#include "shell/game_system.h"

namespace tarn {

void GameSystem::SetMessageOwner(int32_t ownerKind, InterpreterHandle owner) {
    messageOwnerKind = ownerKind;
    messageOwner = owner;
}

void GameSystem::SetChoiceOwner(int32_t indent, InterpreterHandle owner) {
    choiceOwnerIndent = indent;
    choiceOwner = owner;
}

void GameSystem::ReleaseMessageWait() {
    if (messageOwnerKind != 1) return;
    if (Interpreter* interpreter = Interpreter::FromHandle(messageOwner)) interpreter->waitWindow = false;
}

void GameSystem::AnswerChoice(int32_t value) {
    // The owner may have ended meanwhile (destroyed, or replaced at a reset): then nobody is answered.
    Interpreter* interpreter = Interpreter::FromHandle(choiceOwner);
    if (!interpreter) return;
    if (choiceOwnerIndent >= 0 && choiceOwnerIndent < static_cast<int32_t>(interpreter->indentState.size()))
        interpreter->indentState[static_cast<size_t>(choiceOwnerIndent)] = value;
    interpreter->waitWindow = false;
}

} // namespace tarn
