// Playback by list number and by file: BGM and BGS cross-fades, the SE queue and file registration.
#include <algorithm>
#include <limits>

#include "audio_input/midi_player.h"
#include "audio_input/sound_file_text.h"
#include "audio_input/sound_manager.h"
#include "data/database.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

Database& SoundLists() {
    return *CurrentRuntime().links.SysDataBase;
}

int32_t Item(int32_t kind, int32_t number, int32_t item) {
    return SoundLists().ReadInt(kind + 1, number, item);
}

std::string ItemName(int32_t kind, int32_t number) {
    return SoundLists().ReadString(kind + 1, number, 0);
}

// The list value 0 means the default of 100, so a volume or tempo item left at 0 plays at 100
// percent; nonzero values, negative ones included, pass through unchanged.
int32_t Percent(int32_t value) {
    return value == 0 ? 100 : value;
}

// The product is taken in 64 bits so a large value times a percent cannot overflow before the
// division, then clamped to int32. Division truncates: Scaled(80, 50) gives 40 and Scaled(1, 50)
// gives 0, which is why callers that must not reach silence wrap it in std::max(1, ...).
int32_t Scaled(int32_t value, int32_t percent) {
    const int64_t product = int64_t{value} * percent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(product, INT32_MIN, INT32_MAX));
}

// Counts one frame more than the fade value: fade 0 gives 1 and fade 30 gives 31. INT32_MAX stays
// as it is so the addition cannot overflow.
int32_t FadeFrames(int32_t fade) {
    return fade == INT32_MAX ? fade : fade + 1;
}

// A loop-back point at or past the end of the sound loops from the start instead.
void SetLoopBack(const SoundManager& sound, int32_t loopMs, SoundHandle handle) {
    // A nonzero loop value from the list is used directly in milliseconds. The loop-start sample
    // recorded for the handle is consulted only when the list gives 0.
    if (loopMs != 0) {
        SndSetLoopBackMs(loopMs, handle);
        return;
    }
    const auto start = sound.loopStartSample.find(handle);
    if (start == sound.loopStartSample.end()) {
        SndSetLoopBackMs(0, handle);
        return;
    }
    // The length in samples is the length in milliseconds times the base frequency over 1000. For
    // example, 60,000 ms at 44,100 Hz gives 2,646,000; a recorded start at or past that loops from
    // 0. With no base frequency the length is 0, so every non-negative start loops from 0. A
    // negative length skips the check and keeps the recorded start.
    const int64_t lengthMs = SndGetLengthMs(handle);
    const int64_t frames = lengthMs * std::max(0, sound.BaseFrequency(handle)) / 1000;
    SndSetLoopBackSample(lengthMs >= 0 && start->second >= frames ? 0 : start->second, handle);
}

void SetTempo(SoundManager& sound, int32_t tempo, SoundHandle handle) {
    // Tempo 0 sends -1 rather than a scaled frequency. Otherwise the base frequency is scaled by
    // the tempo percent, so 44,100 at tempo 150 gives 66,150. A handle with no recorded base
    // frequency gets 0.
    SndSetFrequency(tempo == 0 ? -1 : Scaled(sound.BaseFrequency(handle), tempo), handle);
}

void SeekAndLoop(int32_t startMs, SoundHandle handle) {
    // The seek comes before the looping play, so playback begins at startMs rather than at the
    // start.
    SndSeekMs(startMs, handle);
    SndPlay(handle, kSndPlayLoop, 0);
}

} // namespace

void SoundManager::Play(int32_t kind, int32_t number, int32_t fade, int32_t startMs) {
    Runtime& runtime = CurrentRuntime();
    // Only kinds 0 (BGM), 1 (BGS) and 2 (SE) are handled. When settings switch a kind off, a BGM
    // or BGS number of -1 or above is still remembered as kept, so the record shows what should
    // play. An SE is simply dropped.
    if (kind < 0 || kind > 2) return;
    if (KindSwitchedOff(kind)) {
        if (kind != 2 && number >= -1) (kind == 0 ? runtime.systemState.keptBgm : runtime.systemState.keptBgs) = number;
        return;
    }
    // 65535 is treated the same as -1, the stop request.
    if (number == 65535) number = -1;
    // The BGM preparation runs before the first play, while midiListPrepared is still false.
    if (!midiListPrepared) LoadBgm();
    if (kind == 0)
        PlayBgm(runtime, number, fade, startMs);
    else if (kind == 1)
        PlayBgs(runtime, number, fade, startMs);
    else
        PlaySe(runtime, number, fade);
}

void SoundManager::PlayBgm(Runtime& runtime, int32_t number, int32_t fade, int32_t startMs) {
    SystemState& s = runtime.systemState;
    MidiPlayer& midi = MidiPlayer::Instance();
    auto& handles = handlesByNumber[0];
    // Asking again for the kept number never restarts the music. It only seeks when startMs is
    // nonzero and refreshes the base volume. A repeated stop (-1 while -1 is kept) does nothing.
    if (number == s.keptBgm) {
        if (number >= 0 && startMs != 0) {
            if (bgmIsMidi) {
                midi.Stop(0);
                midi.Play(1, midiListId, startMs, 0, 0);
            } else {
                SndStop(bgmHandle);
                SeekAndLoop(startMs, bgmHandle);
            }
        }
        if (number >= 0) runtime.BgmBaseVolume = Percent(Item(0, number, 1));
        return;
    }
    // The outgoing BGM is settled first: the one fading out from before goes now.
    if (prevBgmHandle != 0 && prevBgmHandle != handles[number]) {
        SndSetVolume(0, prevBgmHandle);
        ReleaseHandle(0, prevBgmHandle);
    }
    // A MIDI song that was fading out stops when the sound now playing is not MIDI. The current
    // sound then becomes the outgoing one that fades.
    if (prevBgmWasMidi && !bgmIsMidi) midi.Stop(0);
    prevBgmWasMidi = bgmIsMidi;
    prevBgmHandle = bgmHandle;

    // Stop: the fade runs from the current volume to 0, and prevBgmHandle keeps the old handle for
    // the fade. With fade 0, the number's slot is cleared at once. Only a listed number (below the
    // list size) has its kit sound deleted.
    if (number == -1) {
        bgmIsMidi = false;
        bgmFadeOutVolume = bgmVolume;
        bgmVolume = 0;
        if (fade == 0 && s.keptBgm >= 0) {
            SoundHandle& playing = handles[s.keptBgm];
            if (s.keptBgm < runtime.gameSystem.soundListSizes[0]) SndDeleteHandle(playing);
            baseFrequency[playing] = 0;
            playing = 0;
        }
        s.keptBgm = -1;
        bgmHandle = 0;
        bgmFadeLeft = bgmFadeTotal = FadeFrames(fade);
        bgmStartVolume = 0;
        s.currentBgmFile.clear();
        return;
    }
    // The number is kept before any check. A number below -1 is stored but plays nothing.
    s.keptBgm = number;
    if (number < 0) return;

    // The MIDI flag chooses the route: 1 plays the MIDI song, 0 plays a kit sound, and any other
    // value stops here.
    const int32_t flag = MidiFlag(number);
    if (flag == 1) {
        // Without MIDI, the number stays kept but the channel fields are left unchanged.
        if (!runtime.MidiAvailable) return;
        bgmIsMidi = true;
        bgmHandle = 0;
        bgmFadeOutVolume = bgmVolume;
        midi.SetMasterVolume(-127);
        bgmTempo = Percent(Item(0, number, 2));
        // The tempo percent becomes a factor for the player, so 120 gives 1.2.
        midi.SetMasterTempo(static_cast<float>(bgmTempo * 0.01));
        const int32_t volume = Percent(Item(0, number, 1));
        bgmVolume = Scaled(volume, s.bgmVolumeScale);
        runtime.BgmBaseVolume = volume;
        bgmStartVolume = 0;
        bgmFadeLeft = bgmFadeTotal = FadeFrames(fade);
        // For a MIDI song, item 3 is a pitch, clamped to -24..24. The player's list ids start at
        // 1, so they are the number plus one.
        const int32_t pitch = std::clamp(Item(0, number, 3), -24, 24);
        midiListId = number + 1;
        midi.Play(1, number + 1, startMs, 0, pitch);
        // A zero target volume pauses the song and records that in MidiPaused.
        if (bgmVolume == 0) {
            midi.Pause();
            runtime.MidiPaused = 1;
        } else {
            runtime.MidiPaused = 0;
        }
        s.currentBgmFile = ItemName(0, number);
        s.bgmVolume = volume;
        s.bgmTempoRecord = bgmTempo;
        s.bgmLoopRecord = 0;
        return;
    }
    if (flag != 0) return; // the MIDI file is missing

    bgmIsMidi = false;
    if (prevBgmHandle != 0) {
        // The outgoing sound fades out on its own; the same file played again gets a sound of its own.
        auto& files = runtime.SoundFileHandles.music;
        for (auto it = files.begin(); it != files.end(); ++it)
            if (it->second == prevBgmHandle) {
                files.erase(it);
                break;
            }
    }
    // When loading fails, only the fade and the records change. The volume is stored raw, without
    // the default of 100 or the master scale.
    if (!LoadListedSound(0, number)) {
        bgmFadeLeft = bgmFadeTotal = FadeFrames(fade);
        bgmVolume = Item(0, number, 1);
        s.bgmVolume = bgmVolume;
        s.bgmTempoRecord = bgmTempo;
        s.bgmLoopRecord = Item(0, number, 3);
        return;
    }
    const SoundHandle handle = handles[number];
    // A load that yields no handle reports the file name and leaves the BGM silent with nothing
    // kept.
    if (handle == 0) {
        ReportError(Translate(kMsgSoundDataReadFailed), ItemName(0, number), "");
        s.keptBgm = -1;
        bgmFadeOutVolume = bgmVolume;
        bgmVolume = 0;
        bgmHandle = 0;
        bgmStartVolume = 0;
        runtime.BgmBaseVolume = 0;
        s.currentBgmFile.clear();
        return;
    }
    bgmHandle = handle;
    bgmFadeOutVolume = bgmVolume;
    const int32_t volume = Percent(Item(0, number, 1));
    bgmVolume = Scaled(volume, s.bgmVolumeScale);
    runtime.BgmBaseVolume = volume;
    bgmStartVolume = 0;
    bgmFadeLeft = bgmFadeTotal = FadeFrames(fade);
    const int32_t loopMs = Item(0, number, 3);
    SetLoopBack(*this, loopMs, handle);
    // Only when the list gives no loop value is the loop-end sample recorded for the handle passed
    // to SndSetLoopStartSample.
    if (loopMs == 0) {
        if (auto end = loopEndSample.find(handle); end != loopEndSample.end())
            SndSetLoopStartSample(end->second, handle);
    }
    const int32_t tempo = Item(0, number, 2);
    // A tempo of 0 or less is recorded as 100 but sent as 0, so the kit gets -1 through SetTempo.
    bgmTempo = tempo > 0 ? tempo : 100;
    SetTempo(*this, tempo > 0 ? tempo : 0, handle);
    // A handle that is still the outgoing sound is neither muted nor restarted. Any other new
    // sound starts muted so it can fade in.
    if (handle != prevBgmHandle) SndSetVolume(0, handle);
    if (startMs >= 1)
        SeekAndLoop(startMs, handle);
    else if (handle != prevBgmHandle)
        SndPlay(handle, kSndPlayLoop, 1);
    s.currentBgmFile = ItemName(0, number);
    s.bgmVolume = volume;
    s.bgmTempoRecord = bgmTempo;
    s.bgmLoopRecord = loopMs;
}

void SoundManager::PlayBgs(Runtime& runtime, int32_t number, int32_t fade, int32_t startMs) {
    SystemState& s = runtime.systemState;
    // The kept BGS is never restarted, even when a start position is given.
    if (number == s.keptBgs) return;
    auto& handles = handlesByNumber[1];
    // Unlike the original, an outgoing BGS is released whenever the new number does not already own it, as the
    // BGM's is: otherwise a change to a BGS not loaded yet leaves it untracked, playing silently until a reset.
    if (prevBgsHandle != 0 && prevBgsHandle != handles[number]) {
        SndSetVolume(0, prevBgsHandle);
        ReleaseHandle(1, prevBgsHandle);
    }
    prevBgsHandle = bgsHandle;
    // A failed load changes only the fade and the records. The item volume is stored raw.
    if (number >= 0 && !LoadListedSound(1, number)) {
        bgsFadeLeft = bgsFadeTotal = FadeFrames(fade);
        bgsVolume = Item(1, number, 1);
        s.bgsVolume = bgsVolume;
        s.bgsTempoRecord = bgsTempo;
        s.bgsLoopRecord = Item(1, number, 3);
        return;
    }
    if (number == -1) {
        bgsFadeOutVolume = bgsVolume;
        bgsVolume = 0;
        // With fade 0, only a listed BGS is deleted and has its slot cleared at once. A registered
        // number past the list is left to fade.
        if (fade == 0 && s.keptBgs >= 0 && s.keptBgs < runtime.gameSystem.soundListSizes[1]) {
            SoundHandle& playing = handles[s.keptBgs];
            SndDeleteHandle(playing);
            baseFrequency[playing] = 0;
            playing = 0;
        }
        s.keptBgs = -1;
        bgsHandle = 0;
        bgsFadeLeft = bgsFadeTotal = FadeFrames(fade);
        bgsStartVolume = 0;
        s.currentBgsFile.clear();
        return;
    }
    // A number below -1, or one with no handle, silences the BGS and keeps nothing.
    const SoundHandle handle = number >= 0 ? handles[number] : 0;
    if (handle == 0) {
        s.keptBgs = -1;
        bgsFadeOutVolume = bgsVolume;
        bgsVolume = 0;
        bgsHandle = 0;
        bgsFadeLeft = bgsFadeTotal = FadeFrames(fade);
        bgsStartVolume = 0;
        runtime.BgsBaseVolume = s.bgsVolume;
        s.currentBgsFile.clear();
        return;
    }
    s.keptBgs = number;
    bgsHandle = handle;
    bgsFadeOutVolume = bgsVolume;
    const int32_t volume = Percent(Item(1, number, 1));
    // At least 1, so a small percent under a low master scale, which Scaled truncates to 0, still
    // counts as sounding.
    bgsVolume = std::max(1, Scaled(volume, s.bgsVolumeScale));
    runtime.BgsBaseVolume = volume;
    bgsStartVolume = 0;
    bgsFadeLeft = bgsFadeTotal = FadeFrames(fade);
    // A BGS plays to its end before it loops: it never gets the jump point of a loop length.
    const int32_t loopMs = Item(1, number, 3);
    SetLoopBack(*this, loopMs, handle);
    const int32_t tempo = Item(1, number, 2);
    bgsTempo = tempo != 0 ? tempo : 100;
    SetTempo(*this, tempo, handle);
    if (startMs >= 1)
        SeekAndLoop(startMs, handle);
    else
        SndPlay(handle, kSndPlayLoop, 1);
    // The volume is set to 0 after play starts, so the BGS fades in from silence.
    SndSetVolume(0, handle);
    s.currentBgsFile = ItemName(1, number);
    // The record keeps the raw item, so 0 stays 0 here, whereas the BGM record keeps the defaulted
    // volume.
    s.bgsVolume = Item(1, number, 1);
    s.bgsTempoRecord = bgsTempo;
    s.bgsLoopRecord = loopMs;
}

void SoundManager::PlaySe(Runtime& runtime, int32_t number, int32_t fade) {
    const int32_t master = runtime.systemState.seVolumeScale;
    // A master SE volume of 0 or less ignores every request, including stops.
    if (master <= 0) return;
    if (number >= 0) LoadListedSound(2, number);
    // A stop with fade 0 silences all SEs now. With a fade, a stop entry waits that many frames in
    // the queue (handle 0, release -1, stop flag 1).
    if (number == -1 && fade == 0) {
        StopAllSe();
        return;
    }
    if (number == -1) {
        seQueueHandles.push_back(0);
        seQueueDelays.push_back(fade);
        seQueueRelease.push_back(-1);
        seQueueStops.push_back(1);
        return;
    }
    // A number without a usable sound (none, or one that could not be decoded) queues nothing.
    const SoundHandle handle = number >= 0 ? handlesByNumber[2][number] : 0;
    if (handle == 0 || handle == -1) return;
    seQueueHandles.push_back(handle);
    seQueueDelays.push_back(fade);
    // Item 3 of an SE is its release value.
    seQueueRelease.push_back(Item(2, number, 3));
    seQueueStops.push_back(0);
    const int32_t item = Item(2, number, 1);
    // An item volume of 0 takes the master volume. Otherwise it is scaled by the master, with at
    // least 1. For example, item 80 with master 50 gives 40, and times volumeFactor 2.5 gives 100
    // for the kit.
    const int32_t volume = item != 0 ? std::max(1, Scaled(item, master)) : master;
    SndSetVolume(static_cast<int>(std::clamp(volume * volumeFactor, -1.0, 256.0)), handle); // the kit clamps to 0..255
    SetTempo(*this, Item(2, number, 2), handle);
}

int32_t SoundManager::PlayFile(const std::string& text, int32_t kind, int32_t fade, int32_t loopValue, int32_t volume,
                               int32_t tempo, int32_t startMs) {
    // "INITIALIZE" resets everything and returns -10 instead of a number.
    if (text == "INITIALIZE") {
        Reset();
        return -10;
    }
    // Only the three sound lists take registrations.
    if (kind < 0 || kind > 2) return -1;
    Runtime& runtime = CurrentRuntime();
    SystemState& s = runtime.systemState;
    runtime.FilePlayVolume = volume;
    const size_t k = static_cast<size_t>(kind);
    // Registrations cycle through ten slots past the end of the list. With list size 120 and slot
    // 3 the number is 123, capped one below INT32_MAX so registered + 1 cannot overflow.
    int32_t& slot = runtime.gameSystem.registeredSoundCounts[k];
    const int32_t base = std::max(0, runtime.gameSystem.soundListSizes[k]);
    const int32_t registered =
        static_cast<int32_t>(std::min<int64_t>(int64_t{base} + slot, std::numeric_limits<int32_t>::max() - 1));
    const int32_t type = kind + 1;
    Database& lists = SoundLists();
    // The database grows its data count to include the registered number, so the writes below land
    // in range.
    if (std::max(0, lists.GetDataCount(type)) <= registered) lists.SetDataCount(type, registered + 1);

    const std::optional<FilePlayLines> lines = SplitFilePlayText(text);
    if (!lines) return -1;
    if (lines->lineCount >= 2) {
        volume = lines->volume;
        if (lines->lineCount >= 3) runtime.FilePlayVolume = volume;
    }
    if (lines->lineCount >= 3) tempo = lines->tempo;
    if (lines->lineCount >= 4) loopValue = lines->loop;
    const std::string& name = lines->name;
    const std::string path = DataFolder + name;
    // With a start position, the path is forgotten before the load.
    if (startMs != 0) ForgetFile(path);
    LoadSoundFile(name, kind, registered);
    const auto& files = runtime.SoundFileHandles.ForKind(kind);
    const auto found = files.find(path);
    // The handle is looked up by the full path in the kind's map; 0 means the file did not load.
    const SoundHandle handle = found == files.end() ? 0 : found->second;

    // The same BGM or BGS already plays: its volume and tempo change in place, fading over the fade time. A file
    // that did not load is never "the same" as silence.
    MidiPlayer& midi = MidiPlayer::Instance();
    // A MIDI BGM matches by file name and a kit BGM matches by handle. The fade starts from the
    // current volume, lasts at least one frame, and returns -10 without registering.
    if (kind == 0 && ((bgmIsMidi && name == s.currentBgmFile) || (!bgmIsMidi && handle != 0 && handle == bgmHandle))) {
        bgmFadeLeft = bgmFadeTotal = std::max(1, FadeFrames(fade));
        bgmStartVolume = bgmFadeOutVolume = bgmVolume;
        bgmVolume = Scaled(volume, s.bgmVolumeScale);
        bgmTempo = tempo;
        if (bgmIsMidi) {
            midi.SetMasterTempo(static_cast<float>(tempo * 0.01));
            if (startMs != 0) {
                midi.Stop(0);
                midi.Play(1, midiListId, startMs, 0, 0);
            }
        } else {
            if (startMs != 0) {
                SndStop(handle);
                SeekAndLoop(startMs, handle);
            }
            SndSetFrequency(Scaled(BaseFrequency(handle), tempo), handle);
        }
        s.bgmVolume = bgmVolume;
        s.bgmTempoRecord = bgmTempo;
        return -10;
    }
    if (kind == 1 && handle != 0 && handle == bgsHandle) {
        bgsFadeLeft = bgsFadeTotal = std::max(1, FadeFrames(fade));
        bgsStartVolume = bgsFadeOutVolume = bgsVolume;
        bgsVolume = Scaled(volume, s.bgsVolumeScale);
        bgsTempo = tempo;
        SndSetFrequency(Scaled(BaseFrequency(handle), tempo), handle);
        s.bgsVolume = bgsVolume;
        s.bgsTempoRecord = bgsTempo;
        return -10;
    }
    auto& numbers = handlesByNumber[k];
    if (kind == 2) {
        // An SE still playing from the slot being overwritten is remembered once in
        // replacedSeHandles, so it is not lost when its number is reused.
        const SoundHandle old = numbers[registered];
        if (old != 0 && SndIsPlaying(old) == 1 &&
            std::find(replacedSeHandles.begin(), replacedSeHandles.end(), old) == replacedSeHandles.end())
            replacedSeHandles.push_back(old);
    }
    numbers[registered] = handle;
    lists.WriteString(type, registered, 0, name);
    lists.WriteInt(type, registered, 1, volume);
    lists.WriteInt(type, registered, 2, tempo);
    // Only BGM and BGS store a loop value.
    if (kind != 2) lists.WriteInt(type, registered, 3, loopValue);
    const int32_t previous =
        static_cast<int32_t>(std::min<int64_t>(int64_t{base} + (slot + 9) % 10, std::numeric_limits<int32_t>::max()));
    lists.WriteString(type, previous, 0, "");
    // The slot wraps after ten registrations, so number base + 10 is never used.
    slot = (slot + 1) % 10;
    return registered;
}

void SoundManager::PlayIfAssigned(int32_t kind, int32_t number, int32_t fade, int32_t startMs) {
    // An SE with a negative number or no file name is skipped. BGM and BGS always pass through,
    // including the stop -1.
    if (kind == 2 && (number < 0 || ItemName(2, number).empty())) return;
    Play(kind, number, fade, startMs);
}

link::SoundChannel SoundManager::Channel(int32_t kind) const {
    link::SoundChannel channel;
    // Any kind other than 0 reads the BGS fields.
    if (kind == 0) {
        channel = {bgmVolume, {bgmFadeOutVolume, bgmStartVolume}, bgmFadeLeft, bgmFadeTotal, bgmTempo, bgmHandle};
    } else {
        channel = {bgsVolume, {bgsFadeOutVolume, bgsStartVolume}, bgsFadeLeft, bgsFadeTotal, bgsTempo, bgsHandle};
    }
    return channel;
}

void SoundManager::SetChannel(int32_t kind, const link::SoundChannel& channel) {
    // Any kind other than 0 writes the BGS fields.
    if (kind == 0) {
        bgmVolume = channel.volume;
        bgmFadeOutVolume = channel.fadeOrigin[0];
        bgmStartVolume = channel.fadeOrigin[1];
        bgmFadeLeft = channel.fadeLeft;
        bgmFadeTotal = channel.fadeTotal;
        bgmTempo = channel.tempo;
        bgmHandle = channel.handle;
    } else {
        bgsVolume = channel.volume;
        bgsFadeOutVolume = channel.fadeOrigin[0];
        bgsStartVolume = channel.fadeOrigin[1];
        bgsFadeLeft = channel.fadeLeft;
        bgsFadeTotal = channel.fadeTotal;
        bgsTempo = channel.tempo;
        bgsHandle = channel.handle;
    }
}

void SoundManager::SetMidiMasterTempo(double factor) {
    // The -1 mark records that the MIDI tempo was set by a tempo change.
    midiTempoMark = -1;
    MidiPlayer::Instance().SetMasterTempo(static_cast<float>(factor));
}

int32_t SoundManager::BaseFrequency(int32_t handle) const {
    const auto found = baseFrequency.find(handle);
    // An unknown handle reads as 0 without inserting an entry.
    return found == baseFrequency.end() ? 0 : found->second;
}

void SoundManager::SndSetFrequency(int32_t frequency, int32_t handle) {
    // The namespace-qualified call reaches the kit function of the same name rather than recursing
    // into this member.
    tarn::SndSetFrequency(frequency, handle);
}


// A listed number only: numbers from the list's loaded size up were registered by file name.
int32_t SoundManager::CurrentNumber(int32_t channel) const {
    const Runtime& runtime = CurrentRuntime();
    // Channels other than 0 and 1 give -1. With a list size of 120, a kept 123 also gives -1.
    if (channel != 0 && channel != 1) return -1;
    const int32_t number = channel == 0 ? runtime.systemState.keptBgm : runtime.systemState.keptBgs;
    const int32_t listed = runtime.gameSystem.soundListSizes[static_cast<size_t>(channel)];
    return number >= 0 && number < listed ? number : -1;
}

int32_t SoundManager::PositionMs(int32_t channel) const {
    if (channel == 0) {
        // A stopped BGM reports 0. A MIDI BGM reads its position from the player status. The BGS
        // has no kept check.
        if (CurrentRuntime().systemState.keptBgm < 0) return 0;
        if (bgmIsMidi) {
            Ggs4PlayerStatus status{};
            MidiPlayer::Instance().GetPlayerStatus(&status, static_cast<int>(sizeof status));
            return status.positionMs;
        }
        return SndGetPositionMs(bgmHandle);
    }
    return channel == 1 ? SndGetPositionMs(bgsHandle) : 0;
}

int32_t SoundManager::LengthMs(int32_t channel) const {
    if (channel == 0) {
        // A MIDI BGM's length comes from the song information for midiListId. Neither channel
        // checks whether anything is kept.
        if (bgmIsMidi) {
            Ggs4SmfInformation information{};
            MidiPlayer::Instance().GetSmfInformation(&information, static_cast<int>(sizeof information), midiListId);
            return information.lengthMs;
        }
        return SndGetLengthMs(bgmHandle);
    }
    return channel == 1 ? SndGetLengthMs(bgsHandle) : 0;
}

} // namespace tarn
