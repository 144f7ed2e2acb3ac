// The MIDI binding's life cycle and its forwarders to the MIDI library.
#include "audio_input/midi_player.h"

#include "platform/audio/midi_library.h"

namespace tarn {

namespace {

// A plain pointer, never destroyed at exit: the library behind it may already be gone by then. Only Unload ends it.
MidiPlayer*& InstanceSlot() {
    // Null until the first Instance call, and null again after Unload.
    static MidiPlayer* instance = nullptr;
    return instance;
}

bool& Loaded() {
    static bool loaded = false;
    return loaded;
}

} // namespace

MidiPlayer& MidiPlayer::Instance() {
    MidiPlayer*& slot = InstanceSlot();
    // Made lazily, so a call after Unload makes a fresh instance.
    if (!slot) slot = new MidiPlayer;
    return *slot;
}

// The loaded flag is process-wide, not per instance; a failed probe leaves it false, so a later
// call probes again.
int MidiPlayer::LoadDll() {
    if (Loaded()) return 0;
    if (!Ggs4LibraryAvailable()) return 1;
    Loaded() = true;
    return 0;
}

int MidiPlayer::LoadWith(std::unique_ptr<MidiSynth> synth) {
    // The flag is set before the device opens, so the forwarders reach the library even when the
    // open fails; the open result is returned unchanged.
    Loaded() = true;
    return Ggs4OpenDeviceWith(std::move(synth));
}

void MidiPlayer::Unload() {
    MidiPlayer* instance = InstanceSlot();
    // The slot is cleared first and the flag only after the delete, so the destructor still sees
    // the library as loaded and its CloseDevice reaches the library.
    InstanceSlot() = nullptr;
    delete instance;
    Loaded() = false;
}

bool MidiPlayer::IsLoaded() {
    return Loaded();
}

MidiPlayer::~MidiPlayer() {
    CloseDevice();
}

// Each forwarder tests the flag on every call: those with a result give kMidiUnbound (15) while
// unbound, and the rest do nothing.
int MidiPlayer::OpenDevice(int deviceId, void* window) {
    return Loaded() ? GGS4OpenDevice(deviceId, window) : kMidiUnbound;
}

void MidiPlayer::CloseDevice() {
    if (Loaded()) GGS4CloseDevice();
}

int MidiPlayer::Play(int option, int listId, int startMs, int fourth, int fifth) {
    return Loaded() ? GGS4Play(option, listId, startMs, fourth, fifth) : kMidiUnbound;
}

void MidiPlayer::Stop(int value) {
    if (Loaded()) GGS4Stop(value);
}

void MidiPlayer::Pause() {
    if (Loaded()) GGS4Pause();
}

void MidiPlayer::Restart() {
    if (Loaded()) GGS4Restart();
}

void MidiPlayer::SetMasterTempo(float factor) {
    if (Loaded()) GGS4SetMasterTempo(factor);
}

void MidiPlayer::SetMasterVolume(int volume) {
    if (Loaded()) GGS4SetMasterVolume(volume);
}

void MidiPlayer::GetPlayerStatus(void* status, int size) {
    if (Loaded()) GGS4GetPlayerStatus(status, size);
}

// The list id is passed through unchanged; the sound loader uses the BGM number plus 1.
int MidiPlayer::AddListFromMemory(const void* image, int size, int option, int listId) {
    return Loaded() ? GGS4AddListFromMemory(image, size, option, listId) : kMidiUnbound;
}

void MidiPlayer::DeleteListItem(int listId) {
    if (Loaded()) GGS4DeleteListItem(listId);
}

void MidiPlayer::ClearList() {
    if (Loaded()) GGS4ClearList();
}

int MidiPlayer::GetSmfInformation(void* information, int size, int listId) {
    return Loaded() ? GGS4GetSmfInformation(information, size, listId) : kMidiUnbound;
}

} // namespace tarn
