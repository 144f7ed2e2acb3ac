// Ogg Vorbis from a memory image through vorbisfile.
#include "platform/audio/memory_stream.h"
#include "platform/audio/sound_decoder.h"

#include <vorbis/vorbisfile.h>

namespace tarn {

namespace {

// vorbisfile asks for size*count bytes and expects whole elements back, so the byte count is
// divided by size.
size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    return s->Read(ptr, size * count) / size;
}
// vorbisfile expects 0 for a successful seek and -1 otherwise.
int SeekCb(void* source, ogg_int64_t offset, int whence) {
    return static_cast<MemoryStream*>(source)->Seek(offset, whence) ? 0 : -1;
}
long TellCb(void* source) {
    return static_cast<long>(static_cast<MemoryStream*>(source)->Tell());
}

class VorbisDecoder final : public SoundDecoder {
public:
    VorbisDecoder(const uint8_t* image, size_t size) : stream_(image, size) {}
    ~VorbisDecoder() override {
        // ov_clear only follows a successful ov_open_callbacks.
        if (open_) ov_clear(&file_);
    }
    bool Open() {
        // The close callback is null: the stream is a member and goes away with the decoder.
        ov_callbacks callbacks{ReadCb, SeekCb, nullptr, TellCb};
        if (ov_open_callbacks(&stream_, &file_, nullptr, 0, callbacks) != 0) return false;
        // Set before the checks below, so the destructor clears the file even when Open then
        // returns false.
        open_ = true;
        vorbis_info* info = ov_info(&file_, -1);
        if (info == nullptr || info->channels < 1 || ov_streams(&file_) < 1) return false;
        channels_ = info->channels;
        rate_ = static_cast<int>(info->rate);
        // ov_pcm_total returns a negative error for a stream it cannot measure, and Open then
        // fails.
        frames_ = ov_pcm_total(&file_, -1);
        // LOOPSTART-style tags come from the first logical stream's comments only.
        if (vorbis_comment* comments = ov_comment(&file_, 0))
            for (int i = 0; i < comments->comments; ++i)
                if (comments->user_comments[i] != nullptr && comments->comment_lengths[i] > 0)
                    ApplyLoopComment(comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i]),
                                     loopTags_);
        return frames_ >= 0;
    }
    int64_t Read(float* stereo, int64_t count) override {
        int64_t done = 0;
        int errors = 0;
        while (done < count) {
            float** pcm = nullptr;
            int section = 0;
            // ov_read_float returns frames per channel and sets pcm to one array per channel. Each
            // call asks for at most 4096 frames.
            long got = ov_read_float(&file_, &pcm, static_cast<int>(std::min<int64_t>(count - done, 4096)), &section);
            // Up to seven holes are stepped over. The eighth, or any other error or the end, stops
            // the read with what was gathered.
            if (got == OV_HOLE && ++errors < 8) continue; // a gap in the stream: go on after it
            if (got <= 0) break;
            vorbis_info* info = ov_info(&file_, section);
            int channels = info ? info->channels : channels_;
            // Mono feeds both sides from channel 0. With more than two channels, only the first
            // two are used.
            CopyToStereo(pcm[0], pcm[channels > 1 ? 1 : 0], 1, stereo + done * 2, static_cast<size_t>(got));
            done += got;
        }
        return done;
    }
    // Frames outside 0..frames_ are clamped before seeking.
    bool Seek(int64_t frame) override { return ov_pcm_seek(&file_, std::clamp<int64_t>(frame, 0, frames_)) == 0; }

private:
    MemoryStream stream_;
    OggVorbis_File file_{};
    bool open_ = false;
    int channels_ = 1;
};

} // namespace

// A decoder whose Open fails is destroyed here, and its destructor clears the partly opened file.
std::unique_ptr<SoundDecoder> OpenVorbisDecoder(const uint8_t* image, size_t size) {
    auto decoder = std::make_unique<VorbisDecoder>(image, size);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

} // namespace tarn
