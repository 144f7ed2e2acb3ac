// SaveManager: the cache of saved games by path, saving, verified loading, and the live load's pending state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "save/save_snapshot.h"

namespace tarn {

// A live load that was read and verified whole, waiting for the frame body's safe point (after the
// interpreters), where it replaces the live records. It holds the file as read, so the live records are
// filled by the same section readers that verified it.
struct PendingLiveLoad {
    std::vector<uint8_t> image;
    int32_t slot = 0;
};

// One per Runtime, replaced by a fresh one at the reset point. Caches are keyed by the full path
// (`GameFolder` followed by the file name). Main thread only.
class SaveManager {
public:
    SaveManager() { ClearCache(); }
    SaveManager(SaveManager&&) = default;
    SaveManager& operator=(SaveManager&&) = default;

    // Empties the cache. The storage of a few of its snapshots is kept: the next snapshots made read their
    // files into it rather than allocating every list and text again.
    void ClearCache();

    // Writes the snapshot of the path (first copied from the live game with `fromLive`). Slot other than
    // 0: `name` is the prefix of "%s%.2i.sav"; slot 0: the file name. True when written, and during
    // replay playback (nothing is written). False for a refused name, a full disk (reported) or a file
    // that cannot be written; the old file then stays as it was.
    bool Save(int32_t slot, bool fromLive, std::string_view name);

    // Reads a save into the cache (neither flag), for replay, or into the live game. A live load answers
    // once the whole file was verified; the live records change at the next safe point
    // (ApplyPendingLiveLoad). A failed load leaves the live game as it was.
    bool Load(int32_t slot, bool intoLive, bool forReplay, std::string_view name);

    // One variable of a save file, read through its cached snapshot or written into it and saved
    // (save_variables.cpp). The ids of a running event's own self variables are refused: reads give 0
    // or an empty text, writes do nothing. A slot below 0 reads 0 or an error text.
    int32_t ReadSaveInt(int32_t slot, int32_t id, std::string_view name);
    std::string ReadSaveString(int32_t slot, int32_t id, int32_t flag, std::string_view name);
    void WriteSaveInt(int32_t slot, int32_t id, int32_t value, std::string_view name);
    void WriteSaveString(int32_t slot, int32_t id, const std::string& text, std::string_view name);

    // The full path (the cache key) and the game path of a slot's file.
    std::string KeyFor(const std::string& fileName) const;
    static std::string FileNameFor(int32_t slot, std::string_view name);

    // The snapshot cached for `key`, made fresh when there is none.
    SaveSnapshot& SnapshotFor(const std::string& key);

    std::optional<PendingLiveLoad> TakePendingLiveLoad();
    bool HasPendingLiveLoad() const { return pending_.has_value(); }

    std::map<std::string, SaveSnapshot> snapshots;
    std::map<std::string, uint8_t> validPaths;
    std::map<std::string, uint8_t> badPaths;
    std::string lastPath;

private:
    // SnapshotFor for a read that follows at once: the variable sets of a kept snapshot hold their old values
    // until the read overwrites them (VariableStore::ClearStaleSets after the read).
    SaveSnapshot& SnapshotToRead(const std::string& key);
    // At most this many emptied snapshots are kept for reuse.
    static constexpr size_t kKeptSnapshots = 4;
    std::optional<PendingLiveLoad> pending_;
    std::vector<std::map<std::string, SaveSnapshot>::node_type> keptSnapshots_;
};

// A snapshot as a fresh game has it, sized for the running game's common events and variable sets.
SaveSnapshot FreshSaveSnapshot();

// The live records as the save sections see them.
SaveRecords LiveSaveRecords();

} // namespace tarn
