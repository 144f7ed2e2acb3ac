// GameSystem construction and its small routines.
#include "shell/game_system.h"

#include "data/database.h"

namespace tarn {

GameSystem::GameSystem(int32_t behaviourVersion) {
    ResetMessageState();
    // Versions up to 202 take the old text rules: 202 gives mode 1 and adjust -1, 203 gives 0 and
    // 0. The default version 0 counts as old.
    const bool oldData = behaviourVersion <= 202;
    oldDataTextMode = oldData ? 1 : 0;
    oldDataTextAdjust = oldData ? -1 : 0;
}

void GameSystem::ResetMessageState() {
    pendingMessageText.clear();
    messageOwnerKind = -1;
    messageOwner = kNoInterpreter;
    choiceCount = 0;
    choiceCancelValue = 0;
    choiceOptions = 0;
    choiceOwnerIndent = -1;
    choiceOwner = kNoInterpreter;
    transitionSetting = {1, 20, 20, 0, 0};
}

void GameSystem::RememberSoundListSizes(const Database* sysDataBase) {
    for (int32_t kind = 0; kind < 3; ++kind) {
        // Kind 0..2 reads "SysDataBase" types 1..3. Without a database the count is -1, so each
        // size is stored as -11; a count of 25 gives 15.
        const int32_t count = sysDataBase ? sysDataBase->GetDataCount(kind + 1) : -1;
        soundListSizes[static_cast<size_t>(kind)] = count - 10;
        registeredSoundCounts[static_cast<size_t>(kind)] = 0;
    }
}

} // namespace tarn
