// Saving and loading through the cache of snapshots: names, the safe write, the verified read and damage handling.
#include "save/save_manager.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "data/archive_file_layer.h"
#include "data/crt_random.h"
#include "data/data_file_head.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/file_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/replacing_write.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "shell/runtime.h"
#include "shell/write_failures.h"

namespace tarn {

namespace {

// The game's names are joined to the game folder as they stand, so "/x" and "\x" name the game
// folder's x: the leading separators go before the path check, which would refuse a rooted path.
std::string_view WithoutLeadingSeparators(std::string_view name) {
    while (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        name.remove_prefix(1);
    return name;
}

std::string Formatted(const char* format, const std::string& value) {
    std::string text = format;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

void ReportCannotWrite(const std::string& fileName, int failure) {
    ReportCannotWriteOnce(Translate(kMsgSaveErrorTitle), fileName, failure ? FileFailureReason(failure) : "");
}

void ReportRefusedName() {
    if (CurrentRuntime().TestPlayFlag)
        ReportError(Translate(kMsgSavePathNotAllowed), Translate(kMsgOutsideGameFolder), FormatErrorLocation());
}

} // namespace

SaveSnapshot FreshSaveSnapshot() {
    const Runtime& runtime = CurrentRuntime();
    return SaveSnapshot(runtime.commonEventList.size(), runtime.links.SysDataBase);
}

SaveRecords LiveSaveRecords() {
    Runtime& runtime = CurrentRuntime();
    return {&runtime.mapState,       &runtime.systemState,    &runtime.variableStore, &runtime.hero,
            &runtime.pictureManager, runtime.links.CDataBase, &runtime.replayRecord};
}

void SaveManager::ClearCache() {
    while (!snapshots.empty() && keptSnapshots_.size() < kKeptSnapshots)
        keptSnapshots_.push_back(snapshots.extract(snapshots.begin()));
    snapshots.clear();
    validPaths.clear();
    badPaths.clear();
}

std::string SaveManager::FileNameFor(int32_t slot, std::string_view name) {
    const std::string fileName = SaveSlotFileName(slot, name);
    // A rooted name that starts at the game folder names the place it names there, never a copy of its folders.
    if (const std::optional<size_t> prefix = GameFolderResolver().BasePrefixLength(fileName); prefix && *prefix > 0)
        return fileName.substr(*prefix);
    return std::string(WithoutLeadingSeparators(fileName));
}

std::string SaveManager::KeyFor(const std::string& fileName) const {
    return CurrentRuntime().GameFolder + fileName;
}

SaveSnapshot& SaveManager::SnapshotFor(const std::string& key) {
    SaveSnapshot& snapshot = SnapshotToRead(key);
    snapshot.variables.ClearStaleSets();
    return snapshot;
}

SaveSnapshot& SaveManager::SnapshotToRead(const std::string& key) {
    auto found = snapshots.find(key);
    if (found != snapshots.end()) return found->second;
    const Runtime& runtime = CurrentRuntime();
    const int32_t commonEventCount = static_cast<int32_t>(runtime.commonEventList.size());
    if (keptSnapshots_.empty())
        return snapshots.try_emplace(key, commonEventCount, runtime.links.SysDataBase).first->second;
    // A kept snapshot made fresh again, its replay record too.
    auto node = std::move(keptSnapshots_.back());
    keptSnapshots_.pop_back();
    node.key() = key;
    SaveSnapshot& snapshot = node.mapped();
    snapshot.ResetKeepingStorage(commonEventCount, runtime.links.SysDataBase);
    snapshot.replay.Assign(ReplayRecord());
    return snapshots.insert(std::move(node)).position->second;
}

std::optional<PendingLiveLoad> SaveManager::TakePendingLiveLoad() {
    std::optional<PendingLiveLoad> taken = std::move(pending_);
    pending_.reset();
    return taken;
}

bool SaveManager::Save(int32_t slot, bool fromLive, std::string_view name) {
    Runtime& runtime = CurrentRuntime();
    if (runtime.ReplayPlaybackFlag) return true;
    // Slot 0 names a file of the game's choice: an absolute path or a parent folder is refused.
    if (slot == 0 && (name.find(':') != std::string_view::npos || name.find("..") != std::string_view::npos)) {
        ReportRefusedName();
        return false;
    }
    const std::string fileName = FileNameFor(slot, name);
    // A name that leaves the game folder by its text is refused as the game's own check refuses one; one refused for
    // what lies on disk (a link out of the game folder) or for its length is said with that reason.
    // Its folders are made as the write's place is found: once, where the system resolves them.
    const WritePlace target = GameFolderResolver().PlaceForWriting(fileName, {.makeFolders = true});
    if (!target) {
        // A folder the system cannot reach (or make) is a save that cannot be written, said as one.
        if (target.refusal == PathRefusal::Unresolved)
            ReportCannotWrite(fileName, target.error);
        else if (!ReportRefusalOnce(Translate(kMsgSaveErrorTitle), fileName, target))
            ReportRefusedName();
        return false;
    }
    const std::string key = KeyFor(fileName);
    SaveSnapshot& snapshot = SnapshotFor(key);
    if (fromLive) {
        snapshot.variables.Assign(runtime.variableStore);
        snapshot.systemState.Assign(runtime.systemState);
        snapshot.mapState.Assign(runtime.mapState);
        snapshot.hero.Assign(runtime.hero);
        snapshot.pictures = runtime.pictureManager;
        snapshot.variableDatabase.Assign(*runtime.links.CDataBase);
        snapshot.variables.SetSystemState(&snapshot.systemState);
    }
    // The seeds come from a generator seeded by the calendar clock. A second all-zero draw would be kept
    // (a plain file); drawing until one is not zero gives files no reader can tell apart.
    static const SystemCalendarClock systemClock;
    const CalendarClock& clock = runtime.links.clock ? *runtime.links.clock : systemClock;
    CrtRandom generator(static_cast<uint32_t>(clock.Now()));
    uint8_t seeds[3];
    DrawDataFileSeeds(generator, seeds);
    SaveRecords records = snapshot.Records();
    const std::vector<uint8_t> image = WriteSaveImage(TheSaveBuffer(), records, runtime.gameBasicInfo.string(GameTitle),
                                                      seeds, generator, TheSaveLayout());
    const int64_t freeBytes = ProbeFreeBytes(target.folder.Fd());
    FileWriteResult written = FileWriteResult::DiskFull;
    int failure = 0;
    if (freeBytes < 0 || freeBytes >= static_cast<int64_t>(image.size()) - 200)
        written = WriteFileReplacing(target, image, &failure);
    if (written == FileWriteResult::DiskFull)
        ReportError(Translate(kMsgSaveDiskFull), Translate(kMsgFreeDiskSpaceAdvice), "");
    // A save that cannot be written (a read-only folder, an I/O error) is reported too: the script only
    // learns that it failed, and the player would take the game as saved. The old file is untouched.
    if (written == FileWriteResult::CannotCreate) ReportCannotWrite(fileName, failure);
    if (written != FileWriteResult::Written) return false;
    runtime.systemState.saveNumber = slot;
    validPaths[key] = 1;
    badPaths[key] = 0;
    return true;
}

bool SaveManager::Load(int32_t slot, bool intoLive, bool forReplay, std::string_view name) {
    if (slot < 0) return false;
    Runtime& runtime = CurrentRuntime();
    const std::string fileName = FileNameFor(slot, name);
    const std::string key = KeyFor(fileName);
    if (!intoLive && !forReplay) {
        if (validPaths[key] == 1) return true;
        if (badPaths[key] == 1) return false;
    }
    lastPath = key;
    SaveBuffer& buffer = TheSaveBuffer();
    // The whole file straight into the save buffer (archives first); a file beyond what a save can
    // hold is not read and counts as damaged. Each piece is descrambled as it comes in, while it is still
    // in the cache, but for a live load: that one keeps the file's bytes as they are for the next frame.
    SaveImageDescrambler arriving(buffer);
    const WholeFileRead file =
        intoLive ? ReadWholeFile(fileName, buffer, INT32_MAX)
                 : ReadWholeFile(fileName, buffer, INT32_MAX, [&arriving](size_t bytes) { arriving.Arrived(bytes); });
    if (!file.opened || file.size < 0) {
        buffer.Release();
        badPaths[key] = 1;
        return false;
    }
    const bool tooLarge = file.size > INT32_MAX;
    badPaths[key] = 0;
    // The path's snapshot starts over (its replay record stays) and is not valid until this load is. One
    // made just now for the path is fresh already.
    const bool cachedBefore = snapshots.find(key) != snapshots.end();
    SaveSnapshot& cached = SnapshotToRead(key);
    if (cachedBefore)
        cached.ResetKeepingStorage(static_cast<int32_t>(runtime.commonEventList.size()), runtime.links.SysDataBase);
    validPaths[key] = 0;
    // A live load reads into a scratch snapshot: the live records change only once the file is whole.
    std::optional<SaveSnapshot> scratch;
    if (intoLive) scratch.emplace(FreshSaveSnapshot());
    SaveSnapshot& target = intoLive ? *scratch : cached;
    std::vector<uint8_t> original;
    if (intoLive) original.assign(buffer.Data(), buffer.Data() + buffer.Size());
    SaveParseResult parsed{SaveParseOutcome::Damaged, {}};
    if (!tooLarge) {
        SaveRecords records = target.Records();
        parsed = ParseSaveImage(buffer, runtime.gameBasicInfo.string(GameTitle), records, false, TheSaveLayout(),
                                intoLive ? nullptr : &arriving);
    }
    buffer.Release();
    // What the read did not overwrite of a kept snapshot's variable sets (all of them for a live load) is zero.
    cached.variables.ClearStaleSets();
    switch (parsed.outcome) {
    case SaveParseOutcome::Loaded:
        break;
    // A file cut anywhere is damage as a wrong marker is: kept as ".broken" and reported, never refused without a
    // word (the player would think the save lost).
    case SaveParseOutcome::TooShort:
    case SaveParseOutcome::HeaderCut:
    case SaveParseOutcome::EndMarkerMissing:
    case SaveParseOutcome::Damaged:
        SnapshotFor(key).Assign(FreshSaveSnapshot());
        // Said as it is: a file that could not be moved aside (a read-only folder, a link) stays, with the reason.
        if (const MoveAsideResult moved = MoveFileAside(fileName, ".broken"); !moved.Moved())
            ReportError(Translate(kMsgSaveDataBrokenNotMoved), fileName, moved.reason);
        else
            ReportError(Translate(kMsgSaveDataBrokenRenamed), "", "");
        return false;
    case SaveParseOutcome::OtherGame: {
        // The rename is claimed only when it happened; the file asked to be deleted is the one under its old name.
        const MoveAsideResult moved = MoveFileAside(fileName, ".anotherGame");
        ReportError(Translate(kMsgSaveErrorTitle),
                    moved.Moved() ? Formatted(Translate(kMsgSaveFromOtherGame), parsed.storedTitle)
                                  : FormatText(Translate(kMsgSaveFromOtherGameNotMoved), parsed.storedTitle.c_str(),
                                               moved.reason.c_str()),
                    Formatted(Translate(kMsgDeleteFilePlease), key));
        return false;
    }
    }
    target.variables.SetSystemState(&target.systemState);
    target.systemState.reservedValue24 = 1;
    if (forReplay) {
        validPaths[key] = 1;
        runtime.gameSystem.sceneMode = 0;
        runtime.ReplayPlaybackFlag = 1;
        runtime.ReplayEndedFlag = 0;
        runtime.replayRecord.Assign(target.replay);
        return true;
    }
    if (intoLive) {
        // Stopped before anything changes: the message says the load was broken off.
        if (target.variableDatabase.GetTypeCount() == 0) {
            ReportError(Translate(kMsgSaveWithoutChangeableDb), FormatErrorLocation(), "");
            return false;
        }
        pending_ = PendingLiveLoad{std::move(original), slot};
        ClearCache();
        return true;
    }
    validPaths[key] = 1;
    return true;
}

} // namespace tarn
