// MP3 from a memory image through mpg123, decoded to float with gapless trimming.
#include "platform/audio/memory_stream.h"
#include "platform/audio/sound_decoder.h"

#include <algorithm>
#include <mpg123.h>
#include <vector>

namespace tarn {

namespace {

// These callbacks let mpg123 read and seek in the in-memory stream. Seek reports the new position,
// or -1 when the stream refuses it.
ssize_t ReadCb(void* source, void* out, size_t bytes) {
    return static_cast<ssize_t>(static_cast<MemoryStream*>(source)->Read(out, bytes));
}
off_t SeekCb(void* source, off_t offset, int whence) {
    auto* s = static_cast<MemoryStream*>(source);
    if (!s->Seek(offset, whence)) return -1;
    return static_cast<off_t>(s->Tell());
}

class Mpg123Decoder final : public SoundDecoder {
public:
    Mpg123Decoder(const uint8_t* image, size_t size) : stream_(image, size) {}
    ~Mpg123Decoder() override {
        if (handle_ != nullptr) {
            // The handle is closed before it is deleted.
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }
    bool Open() {
        handle_ = mpg123_new(nullptr, nullptr);
        if (handle_ == nullptr) return false;
        // MPG123_GAPLESS trims the encoder's delay and padding, and MPG123_FORCE_FLOAT makes the
        // decoder produce float samples.
        mpg123_param(handle_, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
        mpg123_param(handle_, MPG123_RESYNC_LIMIT, 2048, 0.0);
        // All output formats are cleared, then only these nine rates, mono or stereo, as 32-bit
        // float are accepted again.
        mpg123_format_none(handle_);
        for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
            mpg123_format(handle_, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (mpg123_replace_reader_handle(handle_, ReadCb, SeekCb, nullptr) != MPG123_OK) return false;
        if (mpg123_open_handle(handle_, &stream_) != MPG123_OK) return false;
        long rate = 0;
        int encoding = 0;
        // The format of the first frame gives the channel count, and Read uses it to split the
        // decoded samples.
        if (mpg123_getformat(handle_, &rate, &channels_, &encoding) != MPG123_OK || channels_ < 1) return false;
        // Scanning reads the whole stream so that mpg123_length reports the exact trimmed length
        // and not an estimate.
        if (mpg123_scan(handle_) != MPG123_OK) return false; // exact length
        off_t length = mpg123_length(handle_);
        if (length < 0) return false;
        rate_ = static_cast<int>(rate);
        frames_ = length;
        return true;
    }
    int64_t Read(float* stereo, int64_t count) override {
        int64_t done = 0;
        while (done < count) {
            // Decoding goes in chunks of at most 1152 frames. For stereo that is 1152 × 2 × 4 =
            // 9216 bytes.
            size_t want = static_cast<size_t>(std::min<int64_t>(count - done, 1152)) * channels_ * sizeof(float);
            buffer_.resize(want / sizeof(float));
            size_t got = 0;
            int result = mpg123_read(handle_, buffer_.data(), want, &got);
            // The bytes received are turned into whole frames of `channels_` floats each.
            size_t frames = got / (sizeof(float) * channels_);
            // The left and right sources step by the channel count. For mono the right source is
            // the left one, so the channel is copied to both sides.
            CopyToStereo(buffer_.data(), buffer_.data() + (channels_ > 1 ? 1 : 0), static_cast<size_t>(channels_),
                         stereo + done * 2, frames);
            done += static_cast<int64_t>(frames);
            // On a format change the channel count is read again and decoding goes on. Frames
            // already returned by this call are kept.
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int encoding = 0;
                if (mpg123_getformat(handle_, &rate, &channels_, &encoding) != MPG123_OK || channels_ < 1) break;
                continue;
            }
            // Decoding stops at the end of the stream, on an error, or when a call yields no
            // frames.
            if (result != MPG123_OK || frames == 0) break;
        }
        return done;
    }
    bool Seek(int64_t frame) override {
        // The frame is clamped to 0..frames_. mpg123_seek returns a negative value on failure.
        return mpg123_seek(handle_, static_cast<off_t>(std::clamp<int64_t>(frame, 0, frames_)), SEEK_SET) >= 0;
    }

private:
    MemoryStream stream_;
    mpg123_handle* handle_ = nullptr;
    int channels_ = 0;
    std::vector<float> buffer_;
};

} // namespace

std::unique_ptr<SoundDecoder> OpenMpg123Decoder(const uint8_t* image, size_t size) {
    auto decoder = std::make_unique<Mpg123Decoder>(image, size);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

} // namespace tarn
