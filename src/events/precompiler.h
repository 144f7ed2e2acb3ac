// The pre-compiler of common-event command lists: fast codes, jump data and resolved operands.
#pragma once

#include <cstdint>

#include "data/event_command.h"

namespace tarn {

class VariableStore;

// Gives every command of `list` back its source form: fast codes return to their source codes, jump
// data and resolved operands are dropped. Compiling starts from here, so compiling twice equals once.
void RestoreSourceForm(CommandList& list);

// Compiles `list`, the commands of common event `commonIndex`, against `store`. Debug texts become
// comments when `testPlay` is false. Commands whose operands do not qualify keep their plain form.
void PrecompileCommandList(CommandList& list, int32_t commonIndex, VariableStore& store, bool testPlay);

// Every common event of the current Runtime (the linked list when there is one), in number order;
// installs the operand resolver.
void PrecompileCommonEvents();

// The interpreter's resolver of storage operands: the current Runtime's variable store.
int32_t* ResolveStoreOperand(const ResolvedOperand& operand);

} // namespace tarn
