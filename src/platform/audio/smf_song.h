// A standard MIDI file (format 0 or 1) parsed into one time-ordered event list with its tempo map and loop point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

struct SmfEvent {
    uint64_t tick = 0;
    double us = 0;         // song time from the tempo map
    uint8_t bytes[3] = {}; // a channel message; bytes[0] == 0xF0 for a system-exclusive message
    uint8_t size = 0;
    uint32_t sysexOffset = 0; // into SmfSong::sysex, the message without its leading 0xF0
    uint32_t sysexLength = 0;
};

struct SmfTempo {
    uint64_t tick = 0;
    double us = 0;
    uint32_t usPerQuarter = 500000;
};

struct SmfSong {
    int format = 0;
    int trackCount = 0;
    int timeBase = 480;           // ticks per quarter note (or per second for time-code files)
    bool timeCode = false;        // the division gives frames per second and ticks per frame
    std::vector<SmfEvent> events; // by tick; events of one tick keep their track order
    std::vector<uint8_t> sysex;
    std::vector<SmfTempo> tempoMap; // never empty
    uint64_t endTick = 0;           // the last event or end of track
    int64_t loopTick = -1;          // the first controller 111 (the usual loop mark of game music); -1 none
    int noteCount = 0;

    double TickToUs(uint64_t tick) const;
    double lengthUs() const { return TickToUs(endTick); }
    double loopUs() const { return loopTick < 0 ? 0.0 : TickToUs(static_cast<uint64_t>(loopTick)); }
};

// Parses a file image (also inside a RIFF "RMID" wrapper). False, with a reason, when it is not a usable
// format 0 or 1 file; nothing outside the image is read.
bool ParseSmf(const uint8_t* data, size_t size, SmfSong& song, std::string* error = nullptr);

} // namespace tarn
