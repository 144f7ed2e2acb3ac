// The save snapshot's construction and member-wise copy.
#include "save/save_snapshot.h"

namespace tarn {

// The store is handed this snapshot's own systemState, which is declared and so built before it;
// value 24 starts at 0, the mark of a snapshot not yet written to or read from its file.
SaveSnapshot::SaveSnapshot(int32_t commonEventCount, const Database* sysDataBase)
    : variables(&systemState, commonEventCount, sysDataBase) {
    systemState.reservedValue24 = 0;
}

// The store is first built empty and linked to this snapshot's systemState, then assigned:
// assignment keeps that link, so the copy never points at other's systemState.
SaveSnapshot::SaveSnapshot(const SaveSnapshot& other)
    : mapState(other.mapState), systemState(other.systemState), variables(&systemState, 0, nullptr), hero(other.hero),
      pictures(other.pictures), variableDatabase(other.variableDatabase), replay(other.replay) {
    variables = other.variables;
}

SaveSnapshot& SaveSnapshot::Assign(const SaveSnapshot& other) {
    mapState.Assign(other.mapState);
    systemState.Assign(other.systemState);
    variables.Assign(other.variables);
    hero.Assign(other.hero);
    pictures = other.pictures;
    variableDatabase.Assign(other.variableDatabase);
    replay.Assign(other.replay);
    return *this;
}

void SaveSnapshot::ResetKeepingStorage(int32_t commonEventCount, const Database* sysDataBase) {
    mapState.ResetKeepingStorage();
    systemState.Assign(SystemState());
    systemState.reservedValue24 = 0;
    variables.ResizeKeepingStorage(commonEventCount, sysDataBase);
    hero.Assign(Hero());
    pictures.ResetKeepingStorage();
    variableDatabase.ResetKeepingStorage();
}

} // namespace tarn
