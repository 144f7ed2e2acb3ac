// The float mixer: applies the game's changes in order and sums every voice with its per-sample volume ramp.
#include "platform/audio/mixer.h"

#include <algorithm>

namespace tarn {

// The position comes from the newest voice, or from the resume frame when nothing plays. The
// sequence number is stored last with release order, so a reader that acquires appliedSeq also
// sees the position and voice count stored before it. Render passes 0, which leaves the sequence
// unchanged.
void Mixer::Publish(Sound& sound, uint64_t seq) {
    if (!sound.status) return;
    int64_t position = sound.voices.empty() ? sound.resumeFrame : sound.voices.back()->position();
    sound.status->positionFrame.store(position, std::memory_order_relaxed);
    sound.status->voices.store(static_cast<int>(sound.voices.size()), std::memory_order_relaxed);
    if (seq != 0) sound.status->appliedSeq.store(seq, std::memory_order_release);
}

void Mixer::Apply(MixerCommand& command) {
    if (command.op == MixerOp::Call) {
        if (command.call) command.call();
        return;
    }
    if (command.op == MixerOp::SetMusic) {
        music_ = std::move(command.music);
        return;
    }
    if (command.op == MixerOp::RemoveAll) {
        sounds_.clear();
        return;
    }
    if (command.op == MixerOp::AddSound) {
        // operator[] creates the entry or reuses it, and the reset that follows drops any voices
        // an earlier add under the same id had.
        Sound& sound = sounds_[command.id];
        sound = Sound{};
        sound.data = std::move(command.data);
        sound.status = std::move(command.status);
        sound.maxVoices = std::max(1, command.maxVoices);
        sound.settings.rateHz = sound.data->rate;
        const SoundLoopTags& tags = sound.data->loopTags;
        // A loop start above 0 sets the loop-back frame. A positive length sets the jump frame at
        // start plus length, with a negative start taken as 0. For example, start 1000 and length
        // 5000 give a jump at 6000.
        if (tags.start > 0) sound.settings.loopBack = tags.start;
        if (tags.length > 0) sound.settings.loopJump = std::max<int64_t>(tags.start, 0) + tags.length;
        Publish(sound, command.seq);
        return;
    }
    auto found = sounds_.find(command.id);
    // Commands for an id with no sound are dropped without publishing anything.
    if (found == sounds_.end()) return;
    Sound& sound = found->second;
    switch (command.op) {
    case MixerOp::RemoveSound:
        sounds_.erase(found);
        return;
    case MixerOp::Play:
        // A new voice is added when playing from the top or when nothing plays. At the voice limit
        // the oldest voice is dropped first. Otherwise the newest voice keeps playing and only its
        // loop flag changes.
        if (command.fromTop || sound.voices.empty()) {
            if (static_cast<int>(sound.voices.size()) >= sound.maxVoices) sound.voices.erase(sound.voices.begin());
            // A play that is not from the top continues from the frame remembered by Stop or set
            // by Seek.
            int64_t start = command.fromTop ? 0 : sound.resumeFrame;
            sound.voices.push_back(
                std::make_unique<SoundVoice>(sound.data, outputRate_, start, command.loop, sound.settings.gain));
        } else {
            sound.voices.back()->set_loop(command.loop);
        }
        break;
    case MixerOp::Stop:
        // The newest voice's position is kept so that a later play not from the top resumes there.
        if (!sound.voices.empty()) sound.resumeFrame = sound.voices.back()->position();
        sound.voices.clear();
        break;
    case MixerOp::Seek:
        // The seek frame is clamped to the sound's length. It also moves the newest voice when one
        // plays.
        sound.resumeFrame = std::clamp<int64_t>(command.a, 0, sound.data->frames);
        if (!sound.voices.empty()) sound.voices.back()->Seek(sound.resumeFrame);
        break;
    case MixerOp::SetGain:
        sound.settings.gain = command.gain;
        break;
    case MixerOp::SetRate:
        sound.settings.rateHz = static_cast<int>(command.a);
        break;
    case MixerOp::SetLoop:
        sound.settings.loopBack = command.a;
        sound.settings.loopJump = command.b;
        break;
    default:
        break;
    }
    Publish(sound, command.seq);
}

void Mixer::Render(float* out, int frames) {
    std::fill(out, out + static_cast<size_t>(frames) * 2, 0.0f);
    for (auto& [id, sound] : sounds_) {
        if (sound.voices.empty()) continue;
        // Each voice adds into the zeroed buffer with the sound's current settings, so gain, rate
        // and loop changes reach playing voices.
        for (auto& voice : sound.voices)
            voice->Mix(out, frames, sound.settings);
        // This is read before ended voices are erased, because the erase may remove the newest
        // voice.
        bool newestEnded = sound.voices.back()->ended();
        std::erase_if(sound.voices, [](const std::unique_ptr<SoundVoice>& voice) { return voice->ended(); });
        if (newestEnded && sound.voices.empty()) sound.resumeFrame = 0; // a finished play starts over next time
        Publish(sound, 0);
    }
    // Music is added after the sounds, so the clipping below applies to the whole sum.
    if (music_ != nullptr) music_->MixInto(out, frames);
    for (size_t i = 0, n = static_cast<size_t>(frames) * 2; i < n; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace tarn
