// The per-frame update of the sound manager: fades, the MIDI master volume, MIDI pause, and the SE queue.
#include <algorithm>
#include <cmath>

#include "audio_input/midi_player.h"
#include "audio_input/sound_manager.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Holds the old volume rules when the game's BehaviourVersion number is 210 or below: halved low
// MIDI volumes and a volume factor of 1.0.
bool OldVolumeRules() {
    return CurrentRuntime().gameBasicInfo.number(BehaviourVersion) <= 210;
}

// Floating values become integers toward zero, within the 32-bit range.
int32_t Cut(double value) {
    // Only NaN fails to equal itself, so NaN becomes 0.
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// The fade counters move by the frame-step factor and end one update after they reached 0.
void CountDown(int32_t& left) {
    // With a step of 2, a counter of 3 goes 3 → 1 → 0 → -1, so the update that sees 0 runs exactly
    // once.
    left = left <= 0 ? -1 : std::max(0, left - CurrentRuntime().FrameStepFactor);
}

} // namespace

int32_t SoundManager::ShapeVolume(int32_t value, int32_t low, int32_t) const {
    // Under the new rules, values below -110 move halfway back toward -110: -130 becomes -130 +
    // 20/2 = -120. Under the old rules, values at or below `low` are halved: -40 becomes -20.
    if (!OldVolumeRules()) return value < -110 ? value + (-110 - value) / 2 : value;
    return value <= low ? value / 2 : value;
}

void SoundManager::SendMidiVolume(double percent) const {
    // 110 percent maps to 0. 100 percent gives Cut(-12.7) = -12, which the old rules halve to -6.
    MidiPlayer::Instance().SetMasterVolume(ShapeVolume(Cut(1.27 * (percent - 110)), 0, 127));
}

void SoundManager::SendMidiFadeOut(int32_t left, int32_t total) const {
    // This falls by 127 over the fade. With a fade-out volume of 100, total 10 and left 0, it is
    // -139.7, cut to -139; the new rules then shape it to -139 + 29/2 = -125.
    const double value = 1.27 * (bgmFadeOutVolume - 110) - 127.0 * (total - left) / total;
    MidiPlayer::Instance().SetMasterVolume(ShapeVolume(Cut(value), 0, 127));
}

void SoundManager::UpdateVolumes() {
    // Set on every update, before BGM and BGS use it, so scaling follows the current rules.
    volumeFactor = OldVolumeRules() ? 1.0 : 2.5;
    // -1 means no fade is running; CountDown leaves -1 after a fade's final update.
    if (bgmFadeLeft != -1) UpdateBgm();
    if (bgsFadeLeft != -1) UpdateBgs();
    UpdateSeQueue();
}

void SoundManager::UpdateBgm() {
    Runtime& runtime = CurrentRuntime();
    MidiPlayer& midi = MidiPlayer::Instance();
    const int32_t left = bgmFadeLeft;
    const int32_t total = std::max(1, bgmFadeTotal); // a fade always spans at least one frame
    const double r = left, t = total;
    // Scales linearly with left/total. A fade-out volume of 80 with 3 of 4 left gives 60, then 150
    // at factor 2.5.
    auto outgoingVolume = [&] { return Cut(Cut(bgmFadeOutVolume * r / t) * volumeFactor); };
    // With no kept BGM, only the outgoing track fades; no incoming volume is set.
    if (runtime.systemState.keptBgm == -1) {
        if (prevBgmWasMidi) {
            SendMidiFadeOut(left, total);
            if (left == 0) midi.Stop(0);
        } else if (prevBgmHandle != 0) {
            SndSetVolume(outgoingVolume(), prevBgmHandle);
            if (left == 0) SndStop(prevBgmHandle);
        }
    } else {
        if (prevBgmWasMidi && !bgmIsMidi) {
            SendMidiFadeOut(left, total);
            if (left == 0) midi.Stop(0);
        } else {
            // A previous handle equal to the new one is dropped, so the playing track is neither
            // faded down nor released.
            if (prevBgmHandle == bgmHandle) prevBgmHandle = 0;
            if (prevBgmHandle != 0) SndSetVolume(outgoingVolume(), prevBgmHandle);
        }
        // The start volume's share shrinks as left falls: start 50 with 2 of 4 left gives 25. The
        // 64-bit product cannot overflow.
        const int64_t startPart = int64_t{bgmStartVolume} * left / total;
        if (bgmIsMidi) {
            // MIDI pauses only on the final update, and restarts only once bgmVolume is nonzero.
            if ((bgmVolume == 0 || runtime.systemState.bgmVolumeScale == 0) && left == 0) {
                if (!runtime.MidiPaused) {
                    midi.Pause();
                    runtime.MidiPaused = 1;
                }
            } else {
                if (runtime.MidiPaused && bgmVolume != 0) {
                    runtime.MidiPaused = 0;
                    midi.Restart();
                }
                SendMidiVolume(bgmVolume * (t - r) / t + static_cast<double>(startPart));
            }
        } else if (bgmHandle != 0) {
            // For bgmVolume 80, start 40, 1 of 4 left: Cut(60) + 10 = 70, times 2.5 gives 175.
            SndSetVolume(Cut((Cut(bgmVolume * (t - r) / t) + static_cast<double>(startPart)) * volumeFactor),
                         bgmHandle);
        }
    }
    if (left == 0 && prevBgmHandle != 0) {
        ReleaseHandle(0, prevBgmHandle);
        prevBgmHandle = 0;
    }
    // Counted down last, so the end-of-fade release above happens on the update that saw 0.
    CountDown(bgmFadeLeft);
}

void SoundManager::UpdateBgs() {
    const int32_t left = bgsFadeLeft;
    const int32_t total = std::max(1, bgsFadeTotal);
    const double r = left, t = total;
    if (prevBgsHandle == bgsHandle) prevBgsHandle = 0;
    if (prevBgsHandle != 0) SndSetVolume(Cut(Cut(bgsFadeOutVolume * r / t) * volumeFactor), prevBgsHandle);
    if (bgsHandle != 0) {
        const int64_t startPart = int64_t{bgsStartVolume} * left / total;
        SndSetVolume(Cut(Cut(bgsVolume * (t - r) / t + static_cast<double>(startPart)) * volumeFactor), bgsHandle);
    }
    if (left == 0) {
        ReleaseHandle(1, prevBgsHandle);
        prevBgsHandle = 0;
    }
    CountDown(bgsFadeLeft);
}

// The four queue vectors are parallel and must stay the same length; `index` must be valid in
// each.
void SoundManager::RemoveSeEntry(size_t index) {
    const auto at = static_cast<std::ptrdiff_t>(index);
    seQueueHandles.erase(seQueueHandles.begin() + at);
    seQueueDelays.erase(seQueueDelays.begin() + at);
    seQueueRelease.erase(seQueueRelease.begin() + at);
    seQueueStops.erase(seQueueStops.begin() + at);
}

void SoundManager::UpdateSeQueue() {
    const int32_t step = CurrentRuntime().FrameStepFactor;
    size_t i = 0;
    while (i < seQueueHandles.size()) {
        int32_t& delay = seQueueDelays[i];
        const SoundHandle handle = seQueueHandles[i];
        // A stop entry reaching 0 clears every queued SE and ends this update.
        if (delay == 0 && seQueueStops[i]) {
            StopAllSe(); // empties the queue
            return;
        }
        if (delay == 0) {
            SndPlay(handle, kSndPlayBack, 1);
            if (seQueueRelease[i] <= 0) {
                RemoveSeEntry(i);
                // No ++i: the erase shifted the next entry into index i.
                continue;
            }
            delay = -1;
        } else if (delay == -1 && SndIsPlaying(handle) <= 0) {
            ReleaseHandle(2, handle);
            RemoveSeEntry(i);
            continue;
        }
        // A delay of 5 at step 2 goes 5 → 3 → 1 → 0 and plays on the following update.
        delay = delay <= 0 ? -1 : std::max(0, delay - step);
        ++i;
    }
}

} // namespace tarn
