// Single variables inside save files: read from the cached snapshot, or written into it and saved again.
#include "data/translation.h"
#include "data/translation_keys.h"
#include "save/save_manager.h"

namespace tarn {

namespace {

// A running event's own self variables, and a running common event's: they mean nothing in a file.
bool IsThisEventsSelf(int32_t id) {
    return id >= 1100000 && id < 1200000;
}
bool IsThisCommonsSelf(int32_t id) {
    return id >= 1600000 && id < 1700000;
}

} // namespace

int32_t SaveManager::ReadSaveInt(int32_t slot, int32_t id, std::string_view name) {
    if (slot < 0 || IsThisEventsSelf(id) || IsThisCommonsSelf(id)) return 0;
    if (!Load(slot, false, false, name)) return 0;
    SaveSnapshot& snapshot = SnapshotFor(KeyFor(FileNameFor(slot, name)));
    return snapshot.variables.ReadInt(id, 0, &snapshot.variableDatabase);
}

std::string SaveManager::ReadSaveString(int32_t slot, int32_t id, int32_t flag, std::string_view name) {
    if (slot < 0) return Translate(kMsgReadBelowFirstData);
    if (IsThisCommonsSelf(id) || !Load(slot, false, false, name)) return {};
    SaveSnapshot& snapshot = SnapshotFor(KeyFor(FileNameFor(slot, name)));
    return snapshot.variables.ReadString(id, flag, &snapshot.variableDatabase);
}

namespace {

// The snapshot of a slot to write into: the file's when it reads whole, else a fresh game state (a
// slot with no readable file gets one holding just the written value).
SaveSnapshot& WritableSnapshot(SaveManager& manager, int32_t slot, std::string_view name) {
    manager.Load(slot, false, false, name);
    const std::string key = manager.KeyFor(SaveManager::FileNameFor(slot, name));
    SaveSnapshot& snapshot = manager.SnapshotFor(key);
    if (manager.validPaths[key] != 1) {
        ReplayRecord replay = snapshot.replay;
        snapshot.Assign(FreshSaveSnapshot());
        snapshot.replay = std::move(replay);
        snapshot.variables.SetSystemState(&snapshot.systemState);
    }
    return snapshot;
}

} // namespace

void SaveManager::WriteSaveInt(int32_t slot, int32_t id, int32_t value, std::string_view name) {
    if (slot < 0 || IsThisEventsSelf(id) || IsThisCommonsSelf(id)) return;
    SaveSnapshot& snapshot = WritableSnapshot(*this, slot, name);
    snapshot.variables.WriteInt(id, value, &snapshot.variableDatabase);
    Save(slot, false, name);
}

void SaveManager::WriteSaveString(int32_t slot, int32_t id, const std::string& text, std::string_view name) {
    if (slot < 0 || IsThisCommonsSelf(id)) return;
    SaveSnapshot& snapshot = WritableSnapshot(*this, slot, name);
    snapshot.variables.WriteString(id, text, &snapshot.variableDatabase);
    Save(slot, false, name);
}

} // namespace tarn
