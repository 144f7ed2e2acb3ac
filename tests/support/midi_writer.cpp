// MIDI fixtures of the game builder: chunks, variable-length delta times and events.
#include "midi_writer.h"

namespace tarn::test {

namespace {
// Writes value in 7-bit groups, most significant first, with 0x80 set on every group but the last;
// 200 becomes 0x81 0x48, and 0 a single 0x00.
void PutVarLen(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
    }
}
// Writes the low bytes of value, most significant first.
void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
} // namespace

// The bytes follow the delta unchanged, so each event must carry its own status byte.
MidiTrack& MidiTrack::Event(uint32_t delta, std::initializer_list<uint8_t> bytes) {
    PutVarLen(bytes_, delta);
    bytes_.insert(bytes_.end(), bytes);
    return *this;
}

MidiTrack& MidiTrack::Raw(uint32_t delta, const std::vector<uint8_t>& bytes) {
    PutVarLen(bytes_, delta);
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

MidiTrack& MidiTrack::Tempo(uint32_t delta, uint32_t usPerQuarter) {
    // A set-tempo meta event holding the low 24 bits of usPerQuarter.
    return Event(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(usPerQuarter >> 16),
                         static_cast<uint8_t>(usPerQuarter >> 8), static_cast<uint8_t>(usPerQuarter)});
}

std::vector<uint8_t> WriteMidiFile(int format, int division, const std::vector<MidiTrack>& tracks) {
    // The header chunk always has length 6; the track count written is tracks.size().
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    PutBe(out, static_cast<uint32_t>(format), 2);
    PutBe(out, static_cast<uint32_t>(tracks.size()), 2);
    PutBe(out, static_cast<uint32_t>(division), 2);
    for (const MidiTrack& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        // Each track chunk's length is the byte count of its events as built, with nothing
        // appended.
        PutBe(out, static_cast<uint32_t>(track.bytes().size()), 4);
        out.insert(out.end(), track.bytes().begin(), track.bytes().end());
    }
    return out;
}

} // namespace tarn::test
