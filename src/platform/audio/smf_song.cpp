// The standard MIDI file reader: bounded chunk and event parsing, running status, tempo map, loop mark.
#include "platform/audio/smf_song.h"

#include <algorithm>
#include <cstring>

namespace tarn {

namespace {

// This caps the merged event list at 4194304 events and any absolute tick at 2^40.
constexpr size_t kMaxEvents = size_t{1} << 22;
constexpr uint64_t kMaxTick = uint64_t{1} << 40;

// A bounds-checked reader over one byte range. Be and Skip fail without moving when too few bytes
// are left.
class Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }
    bool Byte(uint8_t& out) {
        if (pos_ >= size_) return false;
        out = data_[pos_++];
        return true;
    }
    bool Peek(uint8_t& out) const {
        if (pos_ >= size_) return false;
        out = data_[pos_];
        return true;
    }
    // Reads `bytes` bytes big-endian. For example, 01 E0 read as two bytes gives 480.
    bool Be(int bytes, uint32_t& out) {
        if (left() < static_cast<size_t>(bytes)) return false;
        out = 0;
        for (int i = 0; i < bytes; ++i)
            out = out << 8 | data_[pos_++];
        return true;
    }
    // Seven bits come from each byte, high bits first, so 81 48 reads as 1 × 128 + 0x48 = 200. A
    // fourth byte that still has its top bit set fails.
    bool VarLen(uint32_t& out) { // at most four bytes, as the format allows
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!Byte(b)) return false;
            out = out << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return false;
    }
    bool Skip(size_t n) {
        if (left() < n) return false;
        pos_ += n;
        return true;
    }
    const uint8_t* here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Stores the reason when a string is given and always returns false, so callers can return its
// result directly.
bool Fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
}

// The track index is kept so that the merge sort can order events that fall on the same tick.
struct TrackEvent {
    SmfEvent event;
    uint32_t track;
};

bool ParseTrack(Cursor track, uint32_t trackIndex, std::vector<TrackEvent>& out, SmfSong& song,
                std::vector<SmfTempo>& tempos, std::string* error) {
    // Ticks add up from the track's start. endTick also grows on meta events, so a delay before
    // end-of-track lengthens the song.
    uint64_t tick = 0;
    uint8_t running = 0;
    while (!track.empty()) {
        uint32_t delta;
        if (!track.VarLen(delta)) return Fail(error, "damaged delta time");
        tick += delta;
        if (tick > kMaxTick) return Fail(error, "song too long");
        song.endTick = std::max(song.endTick, tick);
        uint8_t status;
        if (!track.Peek(status)) return Fail(error, "track ends inside an event");
        // A status byte is consumed only when its top bit is set. Otherwise the byte is data and
        // the last channel status is reused (running status).
        if (status & 0x80) {
            track.Skip(1);
        } else {
            if (running == 0) return Fail(error, "data byte without a status");
            status = running;
        }
        if (status == 0xFF) {
            uint8_t type;
            uint32_t length;
            if (!track.Byte(type) || !track.VarLen(length) || track.left() < length)
                return Fail(error, "damaged meta event");
            // A tempo holds three big-endian bytes of microseconds per quarter note, and a zero
            // tempo is ignored. Its time is filled in once the map is built.
            if (type == 0x51 && length == 3) {
                const uint8_t* p = track.here();
                uint32_t us = static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
                if (us > 0) tempos.push_back({tick, 0, us});
            }
            track.Skip(length);
            // End-of-track ends the track even if bytes remain in the chunk.
            if (type == 0x2F) break;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length;
            if (!track.VarLen(length) || track.left() < length) return Fail(error, "damaged system-exclusive");
            // System-exclusive data is kept without the leading 0xF0, in the song's shared buffer.
            // 0xF7 escapes and empty messages are skipped. Either kind cancels running status.
            if (status == 0xF0 && length > 0) {
                TrackEvent e{{}, trackIndex};
                e.event.tick = tick;
                e.event.bytes[0] = 0xF0;
                e.event.sysexOffset = static_cast<uint32_t>(song.sysex.size());
                e.event.sysexLength = length;
                song.sysex.insert(song.sysex.end(), track.here(), track.here() + length);
                out.push_back(e);
            }
            track.Skip(length);
            running = 0;
            continue;
        }
        // Other system bytes from 0xF1 to 0xFE are rejected.
        if (status >= 0xF0) return Fail(error, "unknown system event");
        running = status;
        // The mask matches both 0xC0 program changes and 0xD0 channel pressure, which carry one
        // data byte. Every other channel message carries two.
        int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        TrackEvent e{{}, trackIndex};
        e.event.tick = tick;
        e.event.bytes[0] = status;
        e.event.size = static_cast<uint8_t>(1 + dataBytes);
        for (int i = 0; i < dataBytes; ++i)
            if (!track.Byte(e.event.bytes[1 + i]) || (e.event.bytes[1 + i] & 0x80))
                return Fail(error, "damaged channel message");
        // Controller 111 marks the loop. Only the first one met in parse order counts, so in
        // format 1 an earlier track's mark wins even if a later track has one at a smaller tick.
        if ((status & 0xF0) == 0xB0 && e.event.bytes[1] == 111 && song.loopTick < 0)
            song.loopTick = static_cast<int64_t>(tick);
        // A note-on with velocity 0 acts as a note-off, so it is not counted as a note.
        if ((status & 0xF0) == 0x90 && e.event.bytes[2] > 0) ++song.noteCount;
        out.push_back(e);
        if (out.size() > kMaxEvents) return Fail(error, "too many events");
    }
    return true;
}

} // namespace

double SmfSong::TickToUs(uint64_t tick) const {
    if (timeCode) return static_cast<double>(tick) * 1e6 / timeBase;
    auto after = std::upper_bound(tempoMap.begin(), tempoMap.end(), tick,
                                  [](uint64_t t, const SmfTempo& tempo) { return t < tempo.tick; });
    const SmfTempo& tempo = after == tempoMap.begin() ? tempoMap.front() : *(after - 1);
    // Ticks before the segment's start count as zero. For example, with 480 ticks per quarter and
    // a segment {tick 960, 1e6 µs, 250000}, tick 1440 gives 1e6 + 480 × 250000 / 480 = 1.25e6 µs.
    return tempo.us + static_cast<double>(tick - std::min(tick, tempo.tick)) * tempo.usPerQuarter / timeBase;
}

bool ParseSmf(const uint8_t* data, size_t size, SmfSong& song, std::string* error) {
    // The song is reset so nothing from an earlier parse remains.
    song = SmfSong{};
    if (data == nullptr) return Fail(error, "no data");
    Cursor file(data, size);
    // An RMID wrapper is unpacked: after the 12-byte RIFF header, chunks are walked until the data
    // chunk.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
        file.Skip(12);
        for (;;) {
            uint32_t id, length;
            if (!file.Be(4, id) || !file.Be(4, length)) return Fail(error, "RMID without data");
            // RIFF lengths are little-endian, but Be reads big-endian, so the length is
            // byte-swapped. The id stays big-endian to match the constant.
            length = __builtin_bswap32(length);
            if (id == 0x64617461 /* "data" */) {
                if (file.left() < length) return Fail(error, "damaged RMID");
                // Reading continues only inside the data chunk.
                file = Cursor(file.here(), length);
                break;
            }
            // RIFF chunks are padded to an even length.
            if (!file.Skip(length + (length & 1))) return Fail(error, "damaged RMID");
        }
    }
    uint32_t id, length, format, tracks, division;
    if (!file.Be(4, id) || id != 0x4D546864 /* "MThd" */ || !file.Be(4, length) || length < 6)
        return Fail(error, "not a MIDI file");
    // Header bytes beyond the six read here are skipped.
    if (!file.Be(2, format) || !file.Be(2, tracks) || !file.Be(2, division) || !file.Skip(length - 6))
        return Fail(error, "damaged header");
    if (format > 1) return Fail(error, "only format 0 and 1 are played");
    if (division & 0x8000) {
        // Time-code divisions hold a negative frame rate in the high byte. For example, 0xE728
        // gives 256 − 231 = 25 frames per second and 40 ticks per frame, so 1000 ticks per second.
        int fps = 256 - static_cast<int>(division >> 8);
        int perFrame = static_cast<int>(division & 0xFF);
        if (fps <= 0 || perFrame == 0) return Fail(error, "damaged time division");
        song.timeCode = true;
        song.timeBase = fps * perFrame;
    } else {
        if (division == 0) return Fail(error, "damaged time division");
        song.timeBase = static_cast<int>(division);
    }
    song.format = static_cast<int>(format);

    std::vector<TrackEvent> events;
    std::vector<SmfTempo> tempos;
    uint32_t trackIndex = 0;
    // Reading stops at the header's track count or at the end of the data. Chunks other than MTrk
    // are skipped without being counted.
    while (trackIndex < tracks && !file.empty()) {
        if (!file.Be(4, id) || !file.Be(4, length)) return Fail(error, "damaged chunk");
        // A track whose stated length runs past the end is read as far as it goes.
        uint32_t available = static_cast<uint32_t>(std::min<size_t>(length, file.left()));
        if (id == 0x4D54726B /* "MTrk" */) {
            if (!ParseTrack(Cursor(file.here(), available), trackIndex, events, song, tempos, error)) return false;
            ++trackIndex;
        }
        // Skip cannot fail here, because `available` never exceeds what is left.
        file.Skip(available);
    }
    if (trackIndex == 0) return Fail(error, "no tracks");
    song.trackCount = static_cast<int>(trackIndex);

    // Events are ordered by tick, and same-tick events by track index. Stable sorting keeps each
    // track's own order.
    std::stable_sort(events.begin(), events.end(), [](const TrackEvent& a, const TrackEvent& b) {
        return a.event.tick != b.event.tick ? a.event.tick < b.event.tick : a.track < b.track;
    });
    // Stable sorting lets the later of two tempos at the same tick replace the earlier one in the
    // loop below.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const SmfTempo& a, const SmfTempo& b) { return a.tick < b.tick; });
    // The map starts at 120 beats per minute from tick 0, and a tempo at tick 0 replaces it. Each
    // tempo's time is computed from the map built so far, so it includes all earlier changes.
    song.tempoMap.push_back({0, 0, 500000});
    for (const SmfTempo& tempo : tempos) {
        SmfTempo next = tempo;
        next.us = song.TickToUs(tempo.tick);
        if (song.tempoMap.back().tick == tempo.tick)
            song.tempoMap.back() = next;
        else
            song.tempoMap.push_back(next);
    }
    song.events.reserve(events.size());
    for (TrackEvent& e : events) {
        // Times are computed only after the tempo map is complete. They rise with tick, and the
        // sequencer's binary searches depend on that.
        e.event.us = song.TickToUs(e.event.tick);
        song.events.push_back(e.event);
    }
    return true;
}

} // namespace tarn
