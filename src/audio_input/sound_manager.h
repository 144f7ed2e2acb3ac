// SoundManager: the music, background sound and sound effects of the game, by kind and list number.
//
// Lifetime: one record, a member of the Runtime, replaced at the reset point by copy-assignment of a fresh one
// (ReplaceSoundManager). It owns no kit sound in the C++ sense: copying copies handle numbers and destruction
// releases nothing, so the end of a temporary copy never silences the game. Kit sounds are deleted explicitly:
// by Release, ReleaseUnused, the end of a fade, Reset, and the kit's SndDeleteAll at the reset point and at
// shut-down. The file-path maps (`SoundFileHandles`), the base volumes, `FilePlayVolume` and `MidiPaused` live
// on the Runtime beside it; the list sizes and registration slots are `GameSystem::soundListSizes` and
// `registeredSoundCounts`; the master volumes are `SystemState::bgmVolumeScale` and kin.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "events/store_links.h"
#include "platform/audio/sound_handles.h"

namespace tarn {

class Database;

struct Runtime;

// `SoundFileHandles`: full path (data folder and file name) to the sound loaded for it.
struct SoundFileHandleMaps {
    std::map<std::string, SoundHandle> music;   // BGM and BGS together
    std::map<std::string, SoundHandle> effects; // SE
    std::map<std::string, SoundHandle>& ForKind(int32_t kind) { return kind == 2 ? effects : music; }
};

class SoundManager final : public link::SoundManager {
public:
    // Playback by number and by file.
    void Play(int32_t kind, int32_t number, int32_t fade, int32_t startMs) override;
    int32_t PlayFile(const std::string& text, int32_t kind, int32_t fade, int32_t loopValue, int32_t volume,
                     int32_t tempo, int32_t startMs) override;
    void PlayIfAssigned(int32_t kind, int32_t number, int32_t fade, int32_t startMs) override;

    // Loading and release.
    bool LoadListedSound(int32_t kind, int32_t number);
    void LoadSoundFile(const std::string& name, int32_t kind, int32_t number);
    void LoadBgm();
    bool SizeLists();
    void ReadLoopTags(SoundHandle handle, const uint8_t* image, size_t size, bool withLength);
    void ReleaseHandle(int32_t kind, SoundHandle handle);
    bool Release(int32_t kind, int32_t number);
    void ForgetFile(const std::string& path);
    void StopAllSe() override;
    bool ReleaseUnused(bool all) override;
    bool Reset();
    void ClearSeQueue() override;

    // Per frame.
    void UpdateVolumes();
    int32_t ShapeVolume(int32_t value, int32_t low, int32_t high) const;

    // What the system values and the sound information read and change.
    link::SoundChannel Channel(int32_t kind) const override;
    void SetChannel(int32_t kind, const link::SoundChannel& channel) override;
    bool BgmPlaysThroughMidi() const override { return bgmIsMidi; }
    void SetMidiMasterTempo(double factor) override;
    int32_t BaseFrequency(int32_t handle) const override;
    void SndSetFrequency(int32_t frequency, int32_t handle) override;
    int32_t MidiListId() const override { return midiListId; }
    // The variable operation plus's music information: channel 0 BGM, 1 BGS.
    int32_t CurrentNumber(int32_t channel) const override;
    int32_t PositionMs(int32_t channel) const override;
    int32_t LengthMs(int32_t channel) const override;
    // `CountLoadedSounds`: the list entries of BGM, BGS and SE (numbers below their list's data count in
    // `lists`) that hold a loaded handle. Looks up without inserting.
    int32_t CountLoadedSounds(const Database& lists) const;

    // `bgmMidiFlags`: a read past the end gives 0, a write past it grows the list (the list is sized from the
    // databases before a test-play reset reloads them, so a grown BGM list can pass its end).
    int32_t MidiFlag(int32_t number) const;
    void SetMidiFlag(int32_t number, int32_t flag);

    // Fields, in the record's order.
    std::array<std::map<int32_t, SoundHandle>, 3> handlesByNumber; // a missing number reads as 0
    std::map<SoundHandle, int32_t> baseFrequency;
    std::map<SoundHandle, int64_t> loopStartSample;
    std::map<SoundHandle, int64_t> loopEndSample;
    SoundHandle prevBgmHandle = 0;
    SoundHandle bgmHandle = 0;
    SoundHandle prevBgsHandle = 0;
    SoundHandle bgsHandle = 0;
    int32_t bgmFadeLeft = -1;
    int32_t bgsFadeLeft = -1;
    int32_t bgmFadeTotal = -1;
    int32_t bgsFadeTotal = -1;
    int32_t bgmVolume = 100;
    int32_t bgsVolume = 100;
    int32_t bgmTempo = 100;
    int32_t bgsTempo = 100;
    int32_t bgmFadeOutVolume = 0;
    int32_t bgsFadeOutVolume = 0;
    int32_t bgmStartVolume = 0;
    int32_t bgsStartVolume = 0;
    // The SE queue: a handle, the frames until it starts (-1 once started) and its release value. A stop request
    // carries its own flag rather than the handle -1, which an SE that could not be decoded also has.
    std::vector<SoundHandle> seQueueHandles;
    std::vector<int32_t> seQueueDelays;
    std::vector<int32_t> seQueueRelease;
    std::vector<uint8_t> seQueueStops;
    std::vector<int32_t> bgmMidiFlags; // per BGM number: 0 kit sound, 1 MIDI song, -1 MIDI file missing
    bool bgmIsMidi = false;
    bool prevBgmWasMidi = false;
    int32_t loadedSeCount = 0;
    bool midiListPrepared = false;
    int32_t midiListId = 0;
    int32_t midiTempoMark = 0; // -1 once a tempo change set the MIDI tempo
    std::vector<SoundHandle> replacedSeHandles;
    double volumeFactor = 2.5;

private:
    void PlayBgm(Runtime& runtime, int32_t number, int32_t fade, int32_t startMs);
    void PlayBgs(Runtime& runtime, int32_t number, int32_t fade, int32_t startMs);
    void PlaySe(Runtime& runtime, int32_t number, int32_t fade);
    void SendMidiVolume(double percent) const;
    void SendMidiFadeOut(int32_t left, int32_t total) const;
    void UpdateBgm();
    void UpdateBgs();
    void UpdateSeQueue();
    void RemoveSeEntry(size_t index);
    bool KindSwitchedOff(int32_t kind) const;
};

// The reset point's replacement: a fresh record over the live one, and both file maps emptied.
void ReplaceSoundManager(Runtime& runtime);

// "SEandBGM": whether BGM and BGS (kinds 0, 1) or SEs (kind 2) may sound.
bool SoundKindEnabled(int32_t seAndBgm, int32_t kind);

// A ".mid" or ".MID" that begins within the last five characters of the path.
bool EndsAsMidiPath(const std::string& path);

} // namespace tarn
