// A sound manager on the real kit: the null device on a virtual clock, sound lists in a test database, and the
// output tap read back as per-frame levels.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_input/midi_player.h"
#include "audio_input/sound_manager.h"
#include "data/database.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/midi_library.h"
#include "platform/audio/volume_curve.h"
#include "platform/system/clock.h"
#include "shell/runtime.h"
#include "support/data_file_writer.h"
#include "support/report_recorder.h"
#include "support/sound_writer.h"

namespace tarn::test {

// Sound lists of "SysDataBase": types 1..3 with item 0 the file, 1 volume, 2 tempo, 3 loop.
inline Database MakeSoundLists() {
    Database database;
    database.kind = kDatabaseKindSystem;
    database.types.assign(4, DatabaseType{});
    for (DatabaseType& type : database.types)
        type.itemCodes = {kItemKindString * 1000, kItemKindInt * 1000, kItemKindInt * 1000 + 1,
                          kItemKindInt * 1000 + 2};
    return database;
}

struct Level {
    float left = 0, right = 0;
};

class SoundFixture {
public:
    SoundFixture() {
        SetClock(&clock);
        AudioOutput::Shutdown();
        AudioOutput::SetTap(
            [this](const float* stereo, int frames) { out.insert(out.end(), stereo, stereo + frames * 2); });
        runtime.links.SysDataBase = &lists;
        runtime.gameIni.SEandBGM = 3;
        InstallRuntime(&runtime);
        for (int32_t type = 1; type <= 3; ++type)
            lists.SetDataCount(type, 10);
        Remember();
        sound().SizeLists();
    }
    ~SoundFixture() {
        SndDeleteAll(0);
        MidiPlayer::Instance().ClearList();
        MidiPlayer::Unload();
        AudioOutput::SetTap(nullptr);
        AudioOutput::Shutdown();
        SetClock(nullptr);
        InstallRuntime(nullptr);
    }
    SoundFixture(const SoundFixture&) = delete;
    SoundFixture& operator=(const SoundFixture&) = delete;

    SoundManager& sound() { return runtime.soundManager; }

    // Writes Data/NAME and lists it as the next entry of `kind` (in front of the 10 spare rows); its number.
    int32_t List(int32_t kind, const std::string& name, const std::vector<uint8_t>& bytes, int32_t volume = 0,
                 int32_t tempo = 0, int32_t loop = 0) {
        if (!bytes.empty()) WriteFile(name, bytes);
        const int32_t number = runtime.gameSystem.soundListSizes[static_cast<size_t>(kind)];
        lists.SetDataCount(kind + 1, number + 11);
        lists.WriteString(kind + 1, number, 0, name);
        lists.WriteInt(kind + 1, number, 1, volume);
        lists.WriteInt(kind + 1, number, 2, tempo);
        lists.WriteInt(kind + 1, number, 3, loop);
        Remember();
        return number;
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteBinaryFile(recorder.folder() / "Data" / name, bytes);
    }
    void Remember() {
        for (int32_t kind = 0; kind < 3; ++kind)
            runtime.gameSystem.soundListSizes[static_cast<size_t>(kind)] = lists.GetDataCount(kind + 1) - 10;
    }

    // One frame: the update, then 1/60 s of output. The level is the mean of the frame's last 5 ms, after the
    // kit's volume ramp.
    Level Frame() {
        sound().UpdateVolumes();
        return Run(1000 / 60);
    }
    Level Run(int ms) {
        out.clear();
        clock.AdvanceMs(ms);
        AudioOutput::Instance().CatchUp();
        Level level;
        const size_t frames = out.size() / 2, tail = std::min<size_t>(frames, 220);
        for (size_t i = frames - tail; i < frames; ++i) {
            level.left += std::fabs(out[2 * i]);
            level.right += std::fabs(out[2 * i + 1]);
        }
        if (tail) {
            level.left /= static_cast<float>(tail);
            level.right /= static_cast<float>(tail);
        }
        return level;
    }

    // A constant level on one channel only, so that each channel carries one sound's gain.
    static std::vector<uint8_t> OneSided(bool left, int seconds = 4, float level = 0.5f) {
        std::vector<float> samples(static_cast<size_t>(44100 * seconds) * 2, 0.0f);
        for (size_t i = left ? 0 : 1; i < samples.size(); i += 2)
            samples[i] = level;
        return WriteWavImage(samples, 2, 44100);
    }
    static float Gain(int volume) { return VolumeToGain(volume, false); }

    ReportRecorder recorder;
    VirtualClock clock;
    Database lists = MakeSoundLists();
    Runtime runtime;
    std::vector<float> out;
};

} // namespace tarn::test
