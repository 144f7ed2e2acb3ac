// SaveSnapshot: the image of one saved game, and SaveRecords, the view the save sections work on.
#pragma once

#include <cstdint>

#include "data/database.h"
#include "events/variable_store.h"
#include "presentation/picture_manager.h"
#include "save/replay_record.h"
#include "shell/system_state.h"
#include "world/hero.h"
#include "world/map_state.h"

namespace tarn {

// The records one save file holds, wherever they live: a snapshot's own members or the live game's.
// The section operations read and write through it, so the same section serves the cache, a replay
// load and the live load.
struct SaveRecords {
    MapState* mapState = nullptr;
    SystemState* systemState = nullptr;
    VariableStore* variables = nullptr;
    Hero* hero = nullptr;
    PictureManager* pictures = nullptr;
    Database* variableDatabase = nullptr; // a copy of "CDataBase", or the live one
    ReplayRecord* replay = nullptr;
};

// Members in the order of construction, copying and the save body. Invariant: `variables` is linked to
// this snapshot's own `systemState` (VariableStore assignment keeps each store's link, so copies keep
// it too). System value 24 is 0 in a fresh snapshot and 1 once it was written to its file or read from
// it without damage.
class SaveSnapshot {
public:
    // The store is sized for `commonEventCount` common events and the variable sets of `sysDataBase`.
    SaveSnapshot(int32_t commonEventCount, const Database* sysDataBase);
    SaveSnapshot(const SaveSnapshot& other);
    SaveSnapshot& operator=(const SaveSnapshot& other) { return Assign(other); }
    SaveSnapshot& Assign(const SaveSnapshot& other);
    // Back to what SaveSnapshot(commonEventCount, sysDataBase) makes, but for `replay`, which stays. The large
    // lists' storage is kept for the next read into this snapshot, which then fills it in place.
    void ResetKeepingStorage(int32_t commonEventCount, const Database* sysDataBase);

    SaveRecords Records() {
        return {&mapState, &systemState, &variables, &hero, &pictures, &variableDatabase, &replay};
    }
    // System value 24: the snapshot holds a readable game.
    bool IsMarkedSound() const { return systemState.reservedValue24 == 1; }

    MapState mapState;
    SystemState systemState;
    VariableStore variables;
    Hero hero;
    PictureManager pictures; // made and reset without releasing any image: the images are the live game's
    Database variableDatabase;
    ReplayRecord replay;
};

} // namespace tarn
