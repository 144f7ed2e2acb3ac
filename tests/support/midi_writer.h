// MIDI fixtures of the game builder: standard MIDI files of format 0 or 1 from tracks of timed events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tarn::test {

class MidiTrack {
public:
    // Each event comes `delta` ticks after the one before it.
    MidiTrack& Event(uint32_t delta, std::initializer_list<uint8_t> bytes);
    MidiTrack& Raw(uint32_t delta, const std::vector<uint8_t>& bytes);
    MidiTrack& Tempo(uint32_t delta, uint32_t usPerQuarter);
    MidiTrack& NoteOn(uint32_t delta, int channel, int key, int velocity = 100) {
        return Event(delta,
                     {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)});
    }
    MidiTrack& NoteOff(uint32_t delta, int channel, int key) {
        return Event(delta, {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0});
    }
    MidiTrack& Controller(uint32_t delta, int channel, int number, int value) {
        return Event(delta,
                     {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)});
    }
    MidiTrack& End(uint32_t delta) { return Event(delta, {0xFF, 0x2F, 0x00}); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> WriteMidiFile(int format, int division, const std::vector<MidiTrack>& tracks);

} // namespace tarn::test
