// The MIDI library's operations, as the game's MIDI binding calls them: a song list fed from file images, one
// player on our sequencer and FluidSynth, master tempo and volume, status and song information.
#pragma once

#include "platform/audio/midi_sequencer.h"

#include <cstdint>
#include <memory>

namespace tarn {

// Results of the operations that have one.
constexpr int kGgs4Ok = 0;
constexpr int kGgs4NoDevice = 1;    // the device is not open
constexpr int kGgs4BadSong = 2;     // the image is no format 0 or 1 MIDI file
constexpr int kGgs4NoListItem = 3;  // no song under that list id
constexpr int kGgs4NoSoundFont = 4; // no SoundFont, or FluidSynth cannot start

// Play options: bit 0 loops the song (at its end it goes back to its loop mark, controller 111, or its start).
constexpr int kGgs4PlayLoop = 1;

// "GGS4GetPlayerStatus" fills five 32-bit integers.
struct Ggs4PlayerStatus {
    int32_t state;        // 0 stopped, 1 playing, 2 paused
    int32_t tick;         // song position in ticks
    int32_t positionMs;   // song position in milliseconds of song time (before the master tempo)
    int32_t usPerQuarter; // the tempo in force
    int32_t listId;       // the song playing or last played, 0 none
};
// "GGS4GetSmfInformation" fills nine 32-bit integers.
struct Ggs4SmfInformation {
    int32_t timeBase;
    int32_t lengthMs; // song length in milliseconds of song time
    int32_t totalTicks;
    int32_t loopTick; // -1 none
    int32_t format;
    int32_t trackCount;
    int32_t firstUsPerQuarter;
    int32_t noteCount;
    int32_t loopMs;
};
static_assert(sizeof(Ggs4PlayerStatus) == 20 && sizeof(Ggs4SmfInformation) == 36);

// Whether the library can be had: without a SoundFont it counts as missing and the game runs without MIDI.
bool Ggs4LibraryAvailable();

// The device id (the game passes -1 or -1100) and window are accepted and not used.
int GGS4OpenDevice(int deviceId, void* window);
void GGS4CloseDevice();
int GGS4Play(int option, int listId, int startMs, int fadeInMs, int keyShift);
void GGS4Stop(int fadeOutMs);
void GGS4Pause();
void GGS4Restart();
void GGS4SetMasterTempo(float factor);
// 0 is full volume, lower is quieter, -127 and below silent: gain ((v + 127) / 127)^2, like the kit's sound curve.
void GGS4SetMasterVolume(int volume);
void GGS4GetPlayerStatus(void* status, int size);
// The library keeps its own copy of the image; a later add under the same id replaces the song.
int GGS4AddListFromMemory(const void* image, int size, int option, int listId);
void GGS4DeleteListItem(int listId);
void GGS4ClearList();
int GGS4GetSmfInformation(void* information, int size, int listId);

// Tests: opens the device on a synth of their own.
int Ggs4OpenDeviceWith(std::unique_ptr<MidiSynth> synth);

} // namespace tarn
