// Ogg Opus from a memory image through opusfile (always 48 kHz).
#include "platform/audio/sound_decoder.h"

#include <algorithm>
#include <opus/opusfile.h>

namespace tarn {

namespace {

class OpusDecoder final : public SoundDecoder {
public:
    ~OpusDecoder() override {
        if (file_ != nullptr) op_free(file_);
    }
    bool Open(const uint8_t* image, size_t size) {
        int error = 0;
        // opusfile reads the image in place, so the image has to stay alive while the decoder is
        // in use.
        file_ = op_open_memory(image, size, &error);
        if (file_ == nullptr) return false;
        rate_ = 48000;
        // -1 asks for the whole stream's length. A negative result is an error, which makes Open
        // fail below.
        frames_ = op_pcm_total(file_, -1);
        // Only the first link's comment tags are searched for loop comments.
        if (const OpusTags* tags = op_tags(file_, 0))
            for (int i = 0; i < tags->comments; ++i)
                if (tags->user_comments[i] != nullptr && tags->comment_lengths[i] > 0)
                    ApplyLoopComment(tags->user_comments[i], static_cast<size_t>(tags->comment_lengths[i]), loopTags_);
        return frames_ >= 0;
    }
    int64_t Read(float* stereo, int64_t count) override {
        int64_t done = 0;
        int errors = 0;
        while (done < count) {
            // The room is counted in floats, two per stereo frame. 5760 frames is 120 ms at 48
            // kHz.
            int room = static_cast<int>(std::min<int64_t>(count - done, 5760) * 2);
            int got = op_read_float_stereo(file_, stereo + done * 2, room);
            // A hole in the data is skipped up to seven times. The eighth hole ends reading, as
            // does the end of the stream or any other error.
            if (got == OP_HOLE && ++errors < 8) continue;
            if (got <= 0) break;
            done += got;
        }
        return done;
    }
    // op_pcm_seek returns 0 on success.
    bool Seek(int64_t frame) override { return op_pcm_seek(file_, std::clamp<int64_t>(frame, 0, frames_)) == 0; }

private:
    OggOpusFile* file_ = nullptr;
};

} // namespace

std::unique_ptr<SoundDecoder> OpenOpusDecoder(const uint8_t* image, size_t size) {
    auto decoder = std::make_unique<OpusDecoder>();
    if (!decoder->Open(image, size)) return nullptr;
    return decoder;
}

} // namespace tarn
