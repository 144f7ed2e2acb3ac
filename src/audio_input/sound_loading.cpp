// Sound loading, loop tags, MIDI preparation and release.
#include <algorithm>
#include <limits>

#include "audio_input/midi_player.h"
#include "audio_input/sound_file_text.h"
#include "audio_input/sound_manager.h"
#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/system/problem_line.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// A file image is handed to the kit and the MIDI library with a 32-bit length.
constexpr int64_t kMaxSoundFileSize = std::numeric_limits<int32_t>::max();

// The whole file through the file layer (archives first), which reads inside the game folder only: a name
// that leads out of it counts as a file that cannot be opened, as for every other file the game reads.
bool ReadSoundImage(const std::string& gamePath, std::vector<uint8_t>& image) {
    const int64_t size = FileGetSize(gamePath);
    // Negative sizes and sizes over the 32-bit limit fail before the buffer is sized.
    if (size < 0 || size > kMaxSoundFileSize) return false;
    const FileHandle file = FileOpenRead(gamePath);
    if (!file) return false;
    // The buffer is zero-filled first; a short read returns false with the image only partly
    // filled.
    image.assign(static_cast<size_t>(size), 0);
    const int64_t read = FileRead(image.data(), size, file);
    FileClose(file);
    return read == size;
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void SetKitLoadSettings(int32_t kind) {
    // Kind 2 (SE) ignores loop tags with load mode 0; BGM and BGS keep the tags with mode 2.
    if (kind == 2) {
        SndSetLoadIgnoreLoopTags(1);
        SndSetLoadMode(0);
    } else {
        SndSetLoadIgnoreLoopTags(0);
        SndSetLoadMode(2);
    }
}

// The kit's own load failures leave -1 and are not examined; in test play one report names the file, and
// outside it one line on stderr does.
SoundHandle MakeKitSound(const std::vector<uint8_t>& image, const std::string& path) {
    const SoundHandle handle = LoadSoundMemByMemImageBase(image.data(), static_cast<int64_t>(image.size()), 3, -1);
    // On failure exactly one of the two reports below runs, chosen by test play; the handle is
    // returned either way, so callers store -1 as well.
    if (handle == -1 && !CurrentRuntime().TestPlayFlag)
        PrintFileProblem(path, "not a sound that can be decoded; it stays silent");
    if (handle == -1 && CurrentRuntime().TestPlayFlag)
        ReportError(Translate(kMsgSoundReadError), FormatText(Translate(kMsgSoundFileUndecodable), path.c_str()),
                    FormatErrorLocation());
    return handle;
}

// The system database: data types 1, 2 and 3 hold the lists of kinds 0, 1 and 2.
Database& SoundLists() {
    return *CurrentRuntime().links.SysDataBase;
}

int32_t ListDataCount(int32_t kind) {
    // A negative count clamps to 0, so range checks against it then reject every number.
    return std::max(0, SoundLists().GetDataCount(kind + 1));
}

} // namespace

bool EndsAsMidiPath(const std::string& path) {
    // Only the last five characters are searched, in lowercase or uppercase only: "song.mid" and
    // also "song.midi" match, "song.Mid" does not. A path of five characters or fewer is searched
    // whole.
    const size_t from = path.size() > 5 ? path.size() - 5 : 0;
    for (const char* tag : {".mid", ".MID"}) {
        const size_t at = path.find(tag, from);
        if (at != std::string::npos) return true;
    }
    return false;
}

bool SoundKindEnabled(int32_t seAndBgm, int32_t kind) {
    // SEandBGM 3 enables every kind, 1 only SE, 2 only BGM and BGS; any other value enables none.
    if (kind == 2) return seAndBgm == 1 || seAndBgm == 3;
    return seAndBgm == 2 || seAndBgm == 3;
}

bool SoundManager::KindSwitchedOff(int32_t kind) const {
    return !SoundKindEnabled(CurrentRuntime().gameIni.SEandBGM, kind);
}

int32_t SoundManager::MidiFlag(int32_t number) const {
    // A number outside the vector reads as 0, the non-MIDI flag.
    if (number < 0 || static_cast<size_t>(number) >= bgmMidiFlags.size()) return 0;
    return bgmMidiFlags[static_cast<size_t>(number)];
}

void SoundManager::SetMidiFlag(int32_t number, int32_t flag) {
    if (number < 0) return;
    // The vector grows with zeros up to the number; negative numbers are ignored.
    if (static_cast<size_t>(number) >= bgmMidiFlags.size()) bgmMidiFlags.resize(static_cast<size_t>(number) + 1, 0);
    bgmMidiFlags[static_cast<size_t>(number)] = flag;
}

bool SoundManager::LoadListedSound(int32_t kind, int32_t number) {
    Runtime& runtime = CurrentRuntime();
    // Number -1 and switched-off kinds count as success before any range check, so -1 is accepted
    // with any kind. A true result covers both "loaded" and "nothing to do".
    if (number == -1 || KindSwitchedOff(kind)) return true;
    if (number < -1 || kind < 0 || kind > 2) return false;
    // A BGM number flagged 1 by LoadBgm or LoadSoundFile is left to the MIDI list and gives false.
    if (kind == 0 && MidiFlag(number) == 1) return false;
    // Numbers beyond the system list size are accepted without loading.
    if (number >= runtime.gameSystem.soundListSizes[static_cast<size_t>(kind)]) return true;
    SetKitLoadSettings(kind);
    // operator[] creates a 0 slot for a new number. A non-zero slot counts as loaded, including -1
    // from a failed decode, so that number is not read again.
    SoundHandle& slot = handlesByNumber[static_cast<size_t>(kind)][number];
    if (slot != 0) return true;
    const int32_t type = kind + 1;
    const std::string name = SoundLists().ReadString(type, number, 0);
    // This path is only used in messages; the read itself goes through DataFolder.
    const std::string path = runtime.GameDataFolder + name;
    std::vector<uint8_t> image;
    if (name.empty() || !ReadSoundImage(DataFolder + name, image)) {
        const std::string message = name.empty()
                                        ? FormatText(Translate(kMsgSystemDbFileNameEmpty), type, number)
                                        : FormatText(Translate(kMsgSystemDbFileNotFound), type, number, path.c_str());
        ReportError(Translate(kMsgSoundReadError), message, FormatErrorLocation());
        return false;
    }
    // Contains finds ".mid" anywhere in the name, unlike EndsAsMidiPath; kind 0 skips this check.
    if (kind != 0 && (Contains(name, ".mid") || Contains(name, ".MID"))) {
        ReportError(Translate(kind == 1 ? kMsgSoundReadErrorMidiAsBgs : kMsgSoundReadErrorMidiAsSe), name,
                    FormatErrorLocation());
        return false;
    }
    const SoundHandle handle = MakeKitSound(image, path);
    handlesByNumber[static_cast<size_t>(kind)][number] = handle;
    // The base frequency is stored even for a -1 handle, under that key.
    baseFrequency[handle] = SndGetFrequency(handle);
    // BGM and BGS read loop start and end; SE reads no tags and is counted instead.
    if (kind != 2)
        ReadLoopTags(handle, image.data(), image.size(), true);
    else
        ++loadedSeCount; // no cap: nothing ever recorded which SE was used least recently
    return true;
}

void SoundManager::LoadSoundFile(const std::string& name, int32_t kind, int32_t number) {
    if (kind < 0 || kind > 2) return;
    const std::string path = DataFolder + name;
    std::map<std::string, SoundHandle>& files = CurrentRuntime().SoundFileHandles.ForKind(kind);
    // SE never counts as MIDI, whatever its name.
    const bool midi = kind != 2 && EndsAsMidiPath(path);
    // The flag is set before the cache check, so a number reused for a non-MIDI file clears its
    // MIDI flag.
    if (kind == 0) SetMidiFlag(number, midi ? 1 : 0);
    // A cached non-MIDI path returns here; a MIDI path is re-read and re-added to the MIDI list on
    // every call.
    if (!midi && files.count(path)) return;
    // The image warning is reported, and loading then carries on.
    if (Contains(path, ".png") || Contains(path, ".PNG") || Contains(path, ".jpg") || Contains(path, ".JPG"))
        ReportError(Translate(kMsgSoundReadErrorForcedEnd),
                    FormatText(Translate(kMsgSoundFileMayBeImage), path.c_str()), FormatErrorLocation());
    // A MIDI file registered as a BGS is refused as a listed one is: the kit cannot decode it.
    if (kind == 1 && midi) {
        ReportError(Translate(kMsgSoundReadErrorMidiAsBgs), name, FormatErrorLocation());
        return;
    }
    std::vector<uint8_t> image;
    if (!ReadSoundImage(path, image)) {
        ReportError(Translate(kMsgSoundReadError), FormatText(Translate(kMsgSoundFileMissing), path.c_str()), "");
        return;
    }
    SetKitLoadSettings(kind);
    if (kind == 0 && midi) {
        // Without MIDI support the image is read and dropped; nothing enters files, so a later
        // call reads it again.
        if (CurrentRuntime().MidiAvailable)
            MidiPlayer::Instance().AddListFromMemory(image.data(), static_cast<int>(image.size()), 1, number + 1);
        return;
    }
    // A non-MIDI BGM removes any MIDI list item held under the same number.
    if (kind == 0) MidiPlayer::Instance().DeleteListItem(number + 1);
    const SoundHandle handle = MakeKitSound(image, path);
    files[path] = handle;
    baseFrequency[handle] = SndGetFrequency(handle);
    // Only BGM gets a loop end; a BGS loaded from a file keeps just its start, unlike a listed
    // BGS.
    if (kind != 2) ReadLoopTags(handle, image.data(), image.size(), kind == 0);
}

void SoundManager::LoadBgm() {
    Runtime& runtime = CurrentRuntime();
    // The flag vector is sized on first use.
    if (bgmMidiFlags.empty()) SizeLists();
    const int32_t count = runtime.gameSystem.soundListSizes[0];
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = SoundLists().ReadString(1, i, 0);
        const std::string path = DataFolder + name;
        // Only names ending as MIDI are prepared here; every other entry keeps its flag.
        if (!EndsAsMidiPath(path)) continue;
        std::vector<uint8_t> image;
        if (!ReadSoundImage(path, image)) {
            ReportError(Translate(kMsgMidiReadError), FormatText(Translate(kMsgMidiFileMissing), 1, i, name.c_str()),
                        "");
            // Flag -1 is not 1, so LoadListedSound later tries the kit for this number.
            SetMidiFlag(i, -1);
            continue;
        }
        if (runtime.MidiAvailable)
            MidiPlayer::Instance().AddListFromMemory(image.data(), static_cast<int>(image.size()), 1, i + 1);
        // Flagged 1 even without MIDI support, so LoadListedSound then refuses this number.
        SetMidiFlag(i, 1);
    }
    midiListPrepared = true;
}

bool SoundManager::SizeLists() {
    // The vector gets twenty spare slots past the list count; SetMidiFlag grows it further when
    // needed.
    bgmMidiFlags.assign(static_cast<size_t>(ListDataCount(0)) + 20, 0);
    volumeFactor = 2.5;
    return true;
}

void SoundManager::ReadLoopTags(SoundHandle handle, const uint8_t* image, size_t size, bool withLength) {
    const LoopTags tags = ScanLoopTags(image, size);
    // A start of 0 cannot be told apart from no tag and leaves any earlier value. Example:
    // LOOPSTART=1000 with LOOPLENGTH=500 gives an end of 1500; a length with no start gives an end
    // equal to the length.
    if (tags.start != 0) loopStartSample[handle] = tags.start;
    if (withLength && tags.length != 0) loopEndSample[handle] = tags.start + tags.length;
}

void SoundManager::ReleaseHandle(int32_t kind, SoundHandle handle) {
    if (handle == 0 || kind < 0 || kind > 2) return;
    // The handles currently held as BGM or BGS are never released here.
    if ((kind == 0 && handle == bgmHandle) || (kind == 1 && handle == bgsHandle)) return;
    auto& numbers = handlesByNumber[static_cast<size_t>(kind)];
    const int32_t count = ListDataCount(kind);
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        // Only numbers within the database count match; the handle is stopped and deleted once,
        // here.
        if (it->first < 0 || it->first >= count || it->second != handle) continue;
        baseFrequency[handle] = 0;
        it->second = 0;
        SndStop(handle);
        SndDeleteHandle(handle);
        break;
    }
    auto& files = CurrentRuntime().SoundFileHandles.ForKind(kind);
    // The file-map entry is dropped without a second delete, and only its first match is removed.
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it->second != handle) continue;
        files.erase(it);
        break;
    }
}

bool SoundManager::Release(int32_t kind, int32_t number) {
    if (number < 0 || kind < 0 || kind > 2) return false;
    auto& numbers = handlesByNumber[static_cast<size_t>(kind)];
    // operator[] inserts a 0 slot for an unknown number, which then returns false.
    SoundHandle& slot = numbers[number];
    const SoundHandle handle = slot;
    if (handle == 0 || handle == bgmHandle || handle == bgsHandle) return false;
    SndStop(handle);
    SndDeleteHandle(handle);
    baseFrequency[handle] = 0;
    slot = 0;
    Runtime& runtime = CurrentRuntime();
    // For numbers past the system list size, the file read from the database name is also stopped,
    // deleted and dropped from the file map.
    if (number >= runtime.gameSystem.soundListSizes[static_cast<size_t>(kind)]) {
        const std::string path = DataFolder + SoundLists().ReadString(kind + 1, number, 0);
        auto& files = runtime.SoundFileHandles.ForKind(kind);
        if (auto found = files.find(path); found != files.end()) {
            SndStop(found->second);
            SndDeleteHandle(found->second);
            files.erase(found);
        }
    }
    return true;
}

void SoundManager::ForgetFile(const std::string& path) {
    SoundFileHandleMaps& maps = CurrentRuntime().SoundFileHandles;
    // Both maps are searched, since the same path may be cached as music and as an effect. Entries
    // are deleted without being stopped.
    for (auto* files : {&maps.music, &maps.effects}) {
        if (auto found = files->find(path); found != files->end()) {
            SndDeleteHandle(found->second);
            files->erase(found);
        }
    }
}

void SoundManager::ClearSeQueue() {
    // The four queue vectors are cleared together.
    seQueueHandles.clear();
    seQueueDelays.clear();
    seQueueRelease.clear();
    seQueueStops.clear();
}

// Sounds are stopped here but never deleted; replaced SE handles are stopped only while they play,
// and are then forgotten.
void SoundManager::StopAllSe() {
    ClearSeQueue();
    const int32_t count = ListDataCount(2);
    for (const auto& [number, handle] : handlesByNumber[2])
        if (number >= 0 && number < count && handle != 0) SndStop(handle);
    for (SoundHandle handle : replacedSeHandles)
        if (SndIsPlaying(handle) == 1) SndStop(handle);
    replacedSeHandles.clear();
}

bool SoundManager::ReleaseUnused(bool all) {
    SoundFileHandleMaps& maps = CurrentRuntime().SoundFileHandles;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const int32_t count = ListDataCount(kind);
        auto& files = maps.ForKind(kind);
        for (auto& [number, handle] : handlesByNumber[static_cast<size_t>(kind)]) {
            if (number < 0 || number >= count || handle == 0) continue;
            const SoundHandle h = handle;
            // With all false, playing handles and SE still in the queue are kept.
            if (!all) {
                if (SndIsPlaying(h) != 0) continue;
                if (kind == 2 && std::find(seQueueHandles.begin(), seQueueHandles.end(), h) != seQueueHandles.end())
                    continue;
            }
            SndDeleteHandle(h);
            baseFrequency[h] = 0;
            handle = 0;
            // Every file entry that holds the deleted handle is removed, so no path keeps pointing
            // at it.
            for (auto it = files.begin(); it != files.end();)
                it = it->second == h ? files.erase(it) : std::next(it);
        }
    }
    if (all) {
        // With all true, the kit deletes every handle and both file maps are emptied, including
        // handles loaded only from files.
        SndDeleteAll(0);
        maps.music.clear();
        maps.effects.clear();
    }
    return true;
}

bool SoundManager::Reset() {
    // The flags are resized before the release; the handle fields are cleared after
    // ReleaseUnused(true) has deleted every handle.
    bgmMidiFlags.assign(static_cast<size_t>(ListDataCount(0)) + 20, 0);
    ReleaseUnused(true);
    prevBgmHandle = bgmHandle = prevBgsHandle = bgsHandle = 0;
    bgmFadeLeft = bgmFadeTotal = bgsFadeLeft = bgsFadeTotal = -1;
    bgmVolume = bgsVolume = bgmTempo = bgsTempo = 100;
    loadedSeCount = 0;
    midiListPrepared = false;
    bgmIsMidi = false;
    SoundFileHandleMaps& maps = CurrentRuntime().SoundFileHandles;
    maps.music.clear();
    maps.effects.clear();
    ClearSeQueue();
    replacedSeHandles.clear();
    return true;
}

void ReplaceSoundManager(Runtime& runtime) {
    // Both objects are replaced with default-made ones, and every map, queue and counter they held
    // is dropped.
    runtime.soundManager = SoundManager();
    runtime.SoundFileHandles = SoundFileHandleMaps();
}

int32_t SoundManager::CountLoadedSounds(const Database& lists) const {
    int32_t count = 0;
    for (int32_t kind = 0; kind < 3; ++kind) {
        const auto& handles = handlesByNumber[static_cast<size_t>(kind)];
        const int32_t size = lists.GetDataCount(kind + 1);
        // Only numbers 0 through size-1 with a non-zero handle count, and a -1 handle from a
        // failed decode also counts; find keeps the const maps from gaining entries.
        for (int32_t n = 0; n < size; ++n) {
            const auto found = handles.find(n);
            if (found != handles.end() && found->second != 0) ++count;
        }
    }
    return count;
}

} // namespace tarn
