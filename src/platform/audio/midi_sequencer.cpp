// The sequencer: song time advances with the rendered frames (times the master tempo); events are dispatched at
// the start of each short step, and the synth renders the step after them.
#include "platform/audio/midi_sequencer.h"
#include "platform/system/fuzz_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tarn {

namespace {
// The step is applied once per frame, so a full swing from 0 to 1 takes 220 frames whatever the
// output rate: about 5 ms at 44.1 kHz and about 4.6 ms at 48 kHz.
constexpr float kGainStep = 1.0f / 220.0f; // a gain change spreads over 5 ms: no clicks

// Adds `frames` stereo frames of `in` to `out`, the gain ramping from `gain` towards `target`; returns
// the gain reached.
TARN_NO_FUZZ_COVERAGE float MixRamped(const float* in, float* out, int frames, float gain, float target) {
    // The gain moves by at most one step per frame and is clamped onto the target, so it lands
    // exactly on it. For example, at 0.5 heading for 0.502, a full step of about 0.0045 would
    // overshoot, so the gain is set to 0.502.
    for (int i = 0; i < frames; ++i) {
        if (gain != target)
            gain = gain < target ? std::min(target, gain + kGainStep) : std::max(target, gain - kGainStep);
        // The buffers are interleaved stereo: left at even indices, right at odd ones.
        out[i * 2] += in[i * 2] * gain;
        out[i * 2 + 1] += in[i * 2 + 1] * gain;
    }
    return gain;
}
} // namespace

// lower_bound finds the first event at or after `us`, so events exactly at the new position are
// still dispatched by Render. This relies on the song's events being ordered by time.
void MidiSequencer::SeekTo(double us, bool chase) {
    const auto& events = song_->events;
    next_ = static_cast<size_t>(
        std::lower_bound(events.begin(), events.end(), us, [](const SmfEvent& e, double t) { return e.us < t; }) -
        events.begin());
    if (chase) // controllers, programs and bends before the start set the instruments up; notes stay silent
        for (size_t i = 0; i < next_; ++i) {
            // Only system-exclusive messages, controllers (0xB0), program changes (0xC0) and pitch
            // bends (0xE0) are replayed. Note messages and both pressure kinds are skipped.
            uint8_t kind = events[i].bytes[0] & 0xF0;
            if (events[i].bytes[0] == 0xF0 || kind == 0xB0 || kind == 0xC0 || kind == 0xE0) Dispatch(events[i]);
        }
    songUs_ = us;
}

void MidiSequencer::Play(std::shared_ptr<const SmfSong> song, int startMs, bool loop, int keyShift, int fadeInMs) {
    // Sound-off and a controller reset come before the song is swapped, so no notes or controller
    // settings from the previous song carry over. A null song then just leaves the sequencer
    // stopped.
    synth_.AllSoundOff();
    synth_.ResetControllers();
    song_ = std::move(song);
    if (!song_) {
        state_ = MidiState::Stopped;
        return;
    }
    loop_ = loop;
    keyShift_ = keyShift;
    // The start is converted to microseconds and clamped to the song, so a negative start begins
    // at 0 and one past the end begins at the end. For example, 2500 ms gives 2.5e6 µs.
    SeekTo(std::clamp(static_cast<double>(startMs) * 1000.0, 0.0, song_->lengthUs()), true);
    state_ = MidiState::Playing;
    silent_ = false;
    tailFrames_ = 0;
    fadingOut_ = false;
    // The fade length is counted in output frames: 500 ms at 48000 Hz gives 24000 frames. With no
    // fade-in, gain_ keeps its current value and ramps from there.
    fadeFrames_ = fadeLeft_ = fadeInMs > 0 ? static_cast<double>(fadeInMs) * outputRate_ / 1000.0 : 0.0;
    if (fadeFrames_ > 0) gain_ = 0.0f;
}

void MidiSequencer::Stop(int fadeOutMs) {
    // A fade-out is only started while playing. The state stays Playing until Render finishes the
    // fade and calls Stop(0). In any other state, or with no fade time, the stop is immediate.
    if (state_ == MidiState::Playing && fadeOutMs > 0) {
        fadingOut_ = true;
        fadeFrames_ = fadeLeft_ = static_cast<double>(fadeOutMs) * outputRate_ / 1000.0;
        return;
    }
    state_ = MidiState::Stopped;
    synth_.AllSoundOff();
    silent_ = true;
}

void MidiSequencer::Pause() {
    if (state_ != MidiState::Playing) return;
    state_ = MidiState::Paused;
    // Render still runs the synth while paused and only holds song time, so held notes are
    // silenced here. On Restart they do not sound again until their next note-on.
    synth_.AllSoundOff();
}

void MidiSequencer::Restart() {
    // Only a paused song resumes, at the song time where it was held. Stopped and playing states
    // are left unchanged.
    if (state_ == MidiState::Paused) state_ = MidiState::Playing;
}

void MidiSequencer::SetMasterTempo(float factor) {
    // NaN or infinite factors reset the tempo to 1.0 instead of being clamped.
    tempo_ = std::isfinite(factor) ? std::clamp(static_cast<double>(factor), 0.01, 100.0) : 1.0;
}

void MidiSequencer::SetMasterGain(float gain) {
    masterGain_ = std::clamp(gain, 0.0f, 1.0f);
}

void MidiSequencer::Dispatch(const SmfEvent& event) {
    if (event.bytes[0] == 0xF0) {
        synth_.SystemExclusive(song_->sysex.data() + event.sysexOffset, event.sysexLength);
        return;
    }
    uint8_t bytes[3] = {event.bytes[0], event.bytes[1], event.bytes[2]};
    uint8_t kind = bytes[0] & 0xF0;
    // Note-on and note-off messages are shifted on every channel except channel index 9. The bytes
    // are shifted in a local copy, so the song's shared event stays unchanged.
    if ((kind == 0x80 || kind == 0x90) && (bytes[0] & 0x0F) != 9 && keyShift_ != 0) {
        int key = bytes[1] + keyShift_;
        // A shifted key outside 0..127 drops the message. Because its note-on and note-off drop
        // alike, no note is left hanging. For example, key 120 with a shift of +12 gives 132,
        // which is dropped.
        if (key < 0 || key > 127) return;
        bytes[1] = static_cast<uint8_t>(key);
    }
    synth_.ChannelMessage(bytes, event.size);
}

uint64_t MidiSequencer::positionTick() const {
    if (!song_) return 0;
    // Time-code songs have a fixed rate of ticks per second. Otherwise the last tempo segment that
    // starts at or before songUs_ is used. For example, with 480 ticks per quarter at 500000 µs,
    // 1.5e6 µs gives 0 + 1.5e6 × 480 / 500000 = 1440 ticks.
    if (song_->timeCode) return static_cast<uint64_t>(songUs_ * song_->timeBase / 1e6);
    const auto& map = song_->tempoMap;
    auto after =
        std::upper_bound(map.begin(), map.end(), songUs_, [](double t, const SmfTempo& x) { return t < x.us; });
    // ParseSmf always puts a tick-0 entry first, so front() exists and covers any position before
    // later changes.
    const SmfTempo& tempo = after == map.begin() ? map.front() : *(after - 1);
    return tempo.tick + static_cast<uint64_t>((songUs_ - tempo.us) * song_->timeBase / tempo.usPerQuarter);
}

uint32_t MidiSequencer::currentUsPerQuarter() const {
    // With no song, the default of 500000 µs per quarter (120 beats per minute) is reported.
    if (!song_) return 500000;
    const auto& map = song_->tempoMap;
    auto after =
        std::upper_bound(map.begin(), map.end(), songUs_, [](double t, const SmfTempo& x) { return t < x.us; });
    return (after == map.begin() ? map.front() : *(after - 1)).usPerQuarter;
}

void MidiSequencer::Render(float* out, int frames) {
    // Output is only added to, so returning here leaves `out` untouched. Once a stopped song has
    // rung out, the synth is no longer rendered at all.
    if (!song_ || (state_ == MidiState::Stopped && silent_)) return;
    const auto& events = song_->events;
    const double length = song_->lengthUs();
    for (int offset = 0; offset < frames; offset += kStepFrames) {
        int n = std::min(kStepFrames, frames - offset);
        if (state_ == MidiState::Playing) {
            // Song time moves by the step's real time scaled by the master tempo. For example, 64
            // frames at 48000 Hz with tempo 2 advance about 2666.7 µs.
            double target = songUs_ + n * 1e6 / outputRate_ * tempo_;
            for (;;) {
                // Every event strictly before the step's end is sent at the start of the step, so
                // timing is exact only to within one step.
                while (next_ < events.size() && events[next_].us < target)
                    Dispatch(events[next_++]);
                if (target < length) break;
                double loopStart = song_->loopUs();
                // At the end without looping, or with no room between the loop mark and the end,
                // the song stops. Three seconds of synth output are still rendered for the notes'
                // release.
                if (!loop_ || length - loopStart <= 0) { // the end: stop, and let the last notes ring out
                    state_ = MidiState::Stopped;
                    tailFrames_ = outputRate_ * 3;
                    target = length;
                    break;
                }
                // The overshoot past the end is folded into the loop length, then the loop goes
                // round again to dispatch events from the loop mark. For example, with a length of
                // 10 s, a loop at 4 s and a target of 10.5 s, the song jumps to 4 s with a new
                // target of 4.5 s. Events in whole loops skipped at high tempo are never sent.
                double over = std::fmod(target - length, length - loopStart);
                SeekTo(loopStart, false);
                target = loopStart + over;
            }
            songUs_ = target;
        }
        // The synth adds into its buffer, so the scratch buffer is cleared first.
        std::fill(scratch_, scratch_ + n * 2, 0.0f);
        synth_.Render(scratch_, n);
        float fade = 1.0f;
        if (fadeFrames_ > 0) {
            // fadeLeft_ is counted down before the level is taken. With a 24000-frame fade-in, the
            // first 64-frame step gives 1 − 23936/24000, about 0.0027.
            fadeLeft_ = std::max(0.0, fadeLeft_ - n);
            fade = static_cast<float>(fadingOut_ ? fadeLeft_ / fadeFrames_ : 1.0 - fadeLeft_ / fadeFrames_);
        }
        gain_ = MixRamped(scratch_, out + static_cast<ptrdiff_t>(offset) * 2, n, gain_, masterGain_ * fade);
        // The tail counts down only once stopped. When it reaches zero, silent_ makes later Render
        // calls return at once.
        if (state_ == MidiState::Stopped && (tailFrames_ -= n) <= 0) silent_ = true;
        // A finished fade-in only clears fadeFrames_, so the level stays at 1. A finished fade-out
        // does the real stop, silencing the synth.
        if (fadeFrames_ > 0 && fadeLeft_ <= 0) {
            fadeFrames_ = 0;
            if (fadingOut_) Stop(0);
        }
    }
}

} // namespace tarn
