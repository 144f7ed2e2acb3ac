// MidiPlayer: the game's binding of the MIDI library, with the results the game sees when the library is missing.
#pragma once

#include <cstdint>
#include <memory>

namespace tarn {

class MidiSynth;

// Unbound forwarders with a result return this.
inline constexpr int kMidiUnbound = 15;

// The binding holds no fields: the library is "loaded" once `LoadDll` found it (our MIDI library needs a
// SoundFont; nothing is ever loaded from a game folder). Until then, and after `Unload`, every forwarder
// returns its unbound result or does nothing, so the game runs on without MIDI.
class MidiPlayer {
public:
    // The single instance, made on the first call; lives until `Unload`.
    static MidiPlayer& Instance();
    // 0 when the library is there (also when it was loaded before), 1 when it is not.
    static int LoadDll();
    // Destroys the instance (its destructor closes the device) and forgets the library.
    static void Unload();
    static bool IsLoaded();
    // Tests: the library counts as loaded and its device opens on a synth of their own.
    static int LoadWith(std::unique_ptr<MidiSynth> synth);

    MidiPlayer() = default;
    ~MidiPlayer();
    MidiPlayer(const MidiPlayer&) = delete;
    MidiPlayer& operator=(const MidiPlayer&) = delete;

    int OpenDevice(int deviceId, void* window);
    void CloseDevice();
    int Play(int option, int listId, int startMs, int fourth, int fifth);
    void Stop(int value);
    void Pause();
    void Restart();
    void SetMasterTempo(float factor);
    void SetMasterVolume(int volume);
    void GetPlayerStatus(void* status, int size);
    int AddListFromMemory(const void* image, int size, int option, int listId);
    void DeleteListItem(int listId);
    void ClearList();
    int GetSmfInformation(void* information, int size, int listId);
};

} // namespace tarn
