// One playing instance of a sound: loops are cut at the source, before the resampler, so a seam is sample-exact
// and the resampler's filter state runs on across it.
#include "platform/audio/sound_voice.h"

#include <algorithm>
#include <cstring>
#include <speex/speex_resampler.h>

namespace tarn {

namespace {
// Source frames per refill; the buffer is interleaved stereo, so it holds 2048 floats.
constexpr int64_t kBufferFrames = 1024;
// Gain moves at most this much per output frame, so a full change from 0 to 1 takes
// kVolumeRampFrames (220) frames.
constexpr float kRampStep = 1.0f / kVolumeRampFrames;
} // namespace

// The shared SoundData is never written. Each voice keeps its own read position, buffer and
// resampler, and Seek sets all of them to startFrame.
SoundVoice::SoundVoice(std::shared_ptr<const SoundData> data, int outputRate, int64_t startFrame, bool loop, float gain)
    : data_(std::move(data)), outputRate_(outputRate), loop_(loop), gain_(gain) {
    // A streamed sound gets a decoder of its own over the shared file image, so voices of one
    // sound read independently. If opening fails, decoder_ stays null and Seek marks the voice
    // ended.
    if (data_->streamed) decoder_ = OpenSoundDecoder(data_->image.data(), data_->image.size());
    buffer_.resize(kBufferFrames * 2);
    Seek(startFrame);
}

SoundVoice::~SoundVoice() {
    if (resampler_ != nullptr) speex_resampler_destroy(resampler_);
}

// The buffer is emptied so the next Produce refills from the new frame. The resampler's filter
// memory is reset so samples from before the seek do not bleed into the new position, and
// skip_zeros drops the filter's start-up latency again.
void SoundVoice::Seek(int64_t frame) {
    readPos_ = std::clamp<int64_t>(frame, 0, data_->frames);
    if (decoder_) decoder_->Seek(readPos_);
    bufferStart_ = readPos_;
    bufferOffset_ = bufferCount_ = 0;
    // A streamed sound whose decoder could not be opened has nothing to read.
    ended_ = data_->streamed && !decoder_;
    if (resampler_ != nullptr) {
        speex_resampler_reset_mem(resampler_);
        speex_resampler_skip_zeros(resampler_);
    }
}

// For a decoded sound this copies straight from the shared interleaved samples, two floats per
// frame. Example: readPos_ 1000, count 1024, 1500 frames in all gives n = 500.
int64_t SoundVoice::ReadRaw(float* out, int64_t count) {
    if (decoder_) return decoder_->Read(out, count);
    // A streamed sound without a decoder gives nothing.
    if (data_->streamed) return 0;
    int64_t n = std::min(count, data_->decoded.frames() - readPos_);
    if (n <= 0) return 0;
    std::memcpy(out, data_->decoded.samples.data() + readPos_ * 2, static_cast<size_t>(n) * 2 * sizeof(float));
    return n;
}

// Refills the buffer with source frames up to the next seam; false when the sound has ended.
int64_t SoundVoice::ReadSource(float* out, int64_t count, const VoiceSettings& settings) {
    const int64_t total = data_->frames;
    // At most four tries, enough for a go-back and a read. The bound stops the loop when the loop
    // points yield no frames.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int64_t end = total;
        // The jump point bounds reading only while playback is at or before it. Example: loopJump
        // 44100 and readPos_ 40000 give end 44100, so at most 4100 frames are read and the chunk
        // stops exactly at the seam. After a seek past the jump point, reading runs to the end of
        // the sound.
        if (loop_ && settings.loopJump > 0 && readPos_ <= settings.loopJump) end = std::min(settings.loopJump, total);
        if (readPos_ >= end) {
            int64_t back = std::clamp<int64_t>(settings.loopBack, 0, total);
            // Ending happens when the voice does not loop, when the back point is not before the
            // end (nothing to loop over), or when on a retry the back point is not behind
            // readPos_, so going back would make no progress.
            if (!loop_ || back >= end || (back >= readPos_ && attempt > 0)) return 0;
            readPos_ = back;
            if (decoder_) decoder_->Seek(back);
            continue;
        }
        // The count is cut to end - readPos_ so a chunk never crosses a seam. bufferStart_ records
        // the chunk's first frame, from which position() counts.
        int64_t got = ReadRaw(out, std::min(count, end - readPos_));
        if (got > 0) {
            bufferStart_ = readPos_;
            readPos_ += got;
            return got;
        }
        // The stream gave out before its stated end (damage): that is its end.
        if (!loop_) return 0;
        // For a looping voice, the read point is treated as at the seam, so the next try goes back
        // to the loop-back point.
        readPos_ = end;
    }
    return 0;
}

int SoundVoice::Produce(float* out, int frames, const VoiceSettings& settings) {
    // A rate of 0 or less means the sound's own rate.
    int rate = settings.rateHz > 0 ? settings.rateHz : data_->rate;
    // The resampler is made only once the rate differs from the output rate. After that it stays,
    // and later rate changes go through set_rate, even a change back to the output rate.
    if (resampler_ == nullptr && rate != outputRate_) {
        int error = 0;
        resampler_ = speex_resampler_init(2, static_cast<spx_uint32_t>(rate), static_cast<spx_uint32_t>(outputRate_),
                                          SPEEX_RESAMPLER_QUALITY_DEFAULT, &error);
        // No frames are produced and ended_ is not set, so the next Mix tries to create the
        // resampler again.
        if (resampler_ == nullptr) return 0;
        speex_resampler_skip_zeros(resampler_);
        resamplerRate_ = rate;
    } else if (resampler_ != nullptr && rate != resamplerRate_) {
        // The filter memory is kept: a tempo change mid-sound does not click.
        speex_resampler_set_rate(resampler_, static_cast<spx_uint32_t>(rate), static_cast<spx_uint32_t>(outputRate_));
        resamplerRate_ = rate;
    }
    int produced = 0;
    while (produced < frames) {
        // The buffer is refilled only when fully consumed, so each refill starts at a seam or
        // continues the source.
        if (bufferOffset_ == bufferCount_) {
            int64_t got = ReadSource(buffer_.data(), kBufferFrames, settings);
            // The source is exhausted: the position rests at readPos_, and the voice ends even if
            // fewer frames than asked were produced.
            if (got <= 0) {
                bufferOffset_ = bufferCount_ = 0;
                bufferStart_ = readPos_;
                ended_ = true;
                break;
            }
            bufferOffset_ = 0;
            bufferCount_ = got;
        }
        const float* in = buffer_.data() + bufferOffset_ * 2;
        // At the output rate the buffered frames are copied as they are.
        if (resampler_ == nullptr) {
            int64_t n = std::min<int64_t>(frames - produced, bufferCount_ - bufferOffset_);
            std::memcpy(out + produced * 2, in, static_cast<size_t>(n) * 2 * sizeof(float));
            bufferOffset_ += n;
            produced += static_cast<int>(n);
        } else {
            // Speex rewrites inLength and outLength to the frames it actually consumed and
            // produced. Both counts advance by those values.
            spx_uint32_t inLength = static_cast<spx_uint32_t>(bufferCount_ - bufferOffset_);
            spx_uint32_t outLength = static_cast<spx_uint32_t>(frames - produced);
            speex_resampler_process_interleaved_float(resampler_, in, &inLength, out + produced * 2, &outLength);
            bufferOffset_ += inLength;
            produced += static_cast<int>(outLength);
            // Neither input consumed nor output produced: stop instead of looping forever.
            if (inLength == 0 && outLength == 0) break;
        }
    }
    return produced;
}

// Output is added into `out`, not written over it, so several voices can mix into one buffer.
// scratch_ only grows.
bool SoundVoice::Mix(float* out, int frames, const VoiceSettings& settings) {
    if (ended_) return false;
    if (scratch_.size() < static_cast<size_t>(frames) * 2) scratch_.resize(static_cast<size_t>(frames) * 2);
    int produced = Produce(scratch_.data(), frames, settings);
    const float target = settings.gain;
    const float* in = scratch_.data();
    // The gain ramps per frame toward the target. Example: gain_ 0 with target 1 reaches 0.5 after
    // 110 frames and 1 after 220.
    for (int i = 0; i < produced; ++i) {
        if (gain_ != target)
            gain_ = gain_ < target ? std::min(target, gain_ + kRampStep) : std::max(target, gain_ - kRampStep);
        out[i * 2] += in[i * 2] * gain_;
        out[i * 2 + 1] += in[i * 2 + 1] * gain_;
    }
    // False when the source ran out during this call, even though the frames before the end were
    // added.
    return !ended_;
}

} // namespace tarn
