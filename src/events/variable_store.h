// VariableStore: the variables that a VariableId addresses, and the one access path to every range.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/kept_storage.h"
#include "events/variable_id.h"

namespace tarn {

struct SystemState;

// The map for map-event self variables when the caller names none: the current map.
inline constexpr int32_t kNoMapOverride = -1;

// One store lives in the Runtime (linked to the live SystemState); every save snapshot holds another,
// linked to the snapshot's own SystemState. Main thread only.
//
// The map override is an argument of each call, never state left behind for the next caller: a
// script that outlives a map transfer cannot steer somebody else's access.
//
// A map number below 0 (no map loaded and no override) names no map: such a self variable reads 0
// and a write to it is dropped.
//
// Addresses from ResolvePointer are re-resolved, not kept valid: GetStorageGeneration() changes whenever
// storage they may point into is reallocated or replaced (a common event imported, the store assigned
// or resized), and a database's `storageGeneration` changes when one of its types grows. A holder of
// an address compares both generations before every use and resolves again when either moved.
class VariableStore {
public:
    using SelfVariables = std::vector<std::vector<std::vector<int32_t>>>; // [map][event][slot]
    using CommonInts = std::array<int32_t, kCommonSelfSlots>;

    // Sizes the store for `commonEventCount` common events and the variable sets of `sysDataBase`.
    VariableStore(SystemState* systemState, int32_t commonEventCount, const Database* sysDataBase);
    // A store is only ever made for its own SystemState; copying goes through assignment.
    VariableStore(const VariableStore&) = delete;
    // Copies every variable but keeps this store's own SystemState link, so that a snapshot's store
    // never ends up reading or writing the live system values (or the reverse).
    VariableStore& operator=(const VariableStore& other);
    VariableStore& Assign(const VariableStore& other) { return *this = other; }

    SystemState* systemState() const { return systemState_; }
    void SetSystemState(SystemState* state) { systemState_ = state; }

    // Empties everything, then sizes the common-event lists and the ten variable sets (the normal set
    // from "SysDataBase" type 14, spare set k from type 14 + k, when it has more than 15 types).
    void Resize(int32_t commonEventCount, const Database* sysDataBase);
    // Resize for a save snapshot emptied to be read again: the texts' storage is kept for the next ReadSave, and
    // the variable sets keep their old values until ReadSave overwrites them, since it does so whole. Until
    // ClearStaleSets, which the loader calls after every read, whatever the outcome, the store is only read into.
    void ResizeKeepingStorage(int32_t commonEventCount, const Database* sysDataBase);
    // The sets that ReadSave has not written since ResizeKeepingStorage become zero, as Resize leaves them.
    void ClearStaleSets();
    // An imported common event gets its 100 integers and 5 strings.
    void AddCommonEvent();

    bool IsIntegerId(int32_t id) const;
    // `mode` has no effect on the store. `database` replaces "CDataBase" for that range only (the save
    // access passes a snapshot's copy); null everywhere else.
    int32_t ReadInt(int32_t id, int32_t mode = 0, Database* database = nullptr, int32_t mapOverride = kNoMapOverride);
    void WriteInt(int32_t id, int32_t value, Database* database = nullptr, int32_t mapOverride = kNoMapOverride);
    std::string ReadString(int32_t id, int32_t mode = 0, Database* database = nullptr);
    void WriteString(int32_t id, const std::string& text, Database* database = nullptr);
    // The int32 cell that id names for the pre-compiler, or null. `third` has no effect.
    int32_t* ResolvePointer(int32_t id, int32_t commonIndex, int32_t third = -1);
    uint64_t GetStorageGeneration() const { return generation_.Value(); }

    // The save section of the store (variable_store_save.cpp). The reader sizes the lists to what the
    // file holds and the running game needs; `reseed` (a live load) also continues the saved random
    // sequence. False on a short read or a refused count.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer, bool reseed);

    int32_t ReadSystemVariable(int32_t n);
    void WriteSystemVariable(int32_t n, int32_t value);
    std::string ReadSystemString(int32_t n);
    std::string WriteSystemString(int32_t n, const std::string& text); // always empty

    // The stored variables as they stand (saves, the variable viewer, the state dump).
    const SelfVariables& selfVariables() const { return selfVariables_; }
    const std::vector<int32_t>& variableSet(int32_t set) const { return variableSets_[static_cast<size_t>(set)]; }
    const std::vector<std::string>& stringVariables() const { return stringVariables_; }
    const std::vector<CommonInts>& commonSelfInts() const { return commonSelfInts_; }
    const std::vector<std::vector<std::string>>& commonSelfStrings() const { return commonSelfStrings_; }

private:
    void SizeLists(int32_t commonEventCount, const Database* sysDataBase, bool leaveSetsStale);
    int32_t ReadMapSelf(int32_t event, int32_t slot, int32_t mapOverride) const;
    void WriteMapSelf(int32_t event, int32_t slot, int32_t value, int32_t mapOverride);
    int32_t ReadCharacterInfo(const DecodedId& decoded);
    void WriteCharacterInfo(const DecodedId& decoded, int32_t value);
    bool IsLiveSystemState() const;

    SystemState* systemState_;
    SelfVariables selfVariables_;
    std::array<std::vector<int32_t>, kVariableSetCount> variableSets_;
    std::vector<std::string> stringVariables_;
    std::vector<CommonInts> commonSelfInts_;
    std::vector<std::vector<std::string>> commonSelfStrings_;
    StorageGeneration generation_;
    KeptStorage<std::vector<std::string>> keptTexts_;
    // Sets still holding the values of an earlier read (ResizeKeepingStorage), not yet written by ReadSave.
    std::array<bool, kVariableSetCount> staleSets_{};
};

} // namespace tarn
