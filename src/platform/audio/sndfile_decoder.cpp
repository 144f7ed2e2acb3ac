// WAV, AIFF, FLAC and the other formats libsndfile reads, from a memory image.
#include "platform/audio/memory_stream.h"
#include "platform/audio/sound_decoder.h"

#include <cstring>
#include <sndfile.h>
#include <vector>

namespace tarn {

namespace {

sf_count_t LengthCb(void* source) {
    return static_cast<MemoryStream*>(source)->Size();
}
sf_count_t SeekCb(sf_count_t offset, int whence, void* source) {
    auto* s = static_cast<MemoryStream*>(source);
    if (!s->Seek(offset, whence)) return -1;
    return s->Tell();
}
sf_count_t ReadCb(void* out, sf_count_t count, void* source) {
    if (count <= 0) return 0;
    return static_cast<sf_count_t>(static_cast<MemoryStream*>(source)->Read(out, static_cast<size_t>(count)));
}
sf_count_t WriteCb(const void*, sf_count_t, void*) {
    return 0;
}
sf_count_t TellCb(void* source) {
    return static_cast<MemoryStream*>(source)->Tell();
}

// libsndfile trusts the sizes of a WAV file's chunks: a list that claims a gigabyte in a file of a
// hundred bytes kept it busy for minutes. Only the sound data may run past the end (a cut file); any
// other chunk that does is damage, and the file is refused before libsndfile sees it.
bool WavChunksFit(const uint8_t* image, size_t size) {
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) return true;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint32_t length = uint32_t{image[at + 4]} | uint32_t{image[at + 5]} << 8 | uint32_t{image[at + 6]} << 16 |
                                uint32_t{image[at + 7]} << 24;
        if (length > size - at - 8) return std::memcmp(image + at, "data", 4) == 0;
        at += 8 + size_t{length} + (length & 1);
    }
    return true;
}

class SndfileDecoder final : public SoundDecoder {
public:
    SndfileDecoder(const uint8_t* image, size_t size) : stream_(image, size) {}
    ~SndfileDecoder() override {
        if (file_ != nullptr) sf_close(file_);
    }
    bool Open() {
        SF_VIRTUAL_IO io{LengthCb, SeekCb, ReadCb, WriteCb, TellCb};
        file_ = sf_open_virtual(&io, SFM_READ, &info_, &stream_);
        if (file_ == nullptr || info_.channels < 1 || info_.channels > 64 || info_.frames < 0) return false;
        rate_ = info_.samplerate;
        frames_ = info_.frames;
        // A sampler chunk's first forward loop stands for the loop tags of the tagged formats.
        SF_INSTRUMENT instrument{};
        if (sf_command(file_, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
            instrument.loop_count > 0 && instrument.loops[0].end > instrument.loops[0].start) {
            loopTags_.start = instrument.loops[0].start;
            loopTags_.length = static_cast<int64_t>(instrument.loops[0].end) - instrument.loops[0].start;
        }
        return true;
    }
    int64_t Read(float* stereo, int64_t count) override {
        int channels = info_.channels;
        if (channels == 2) return sf_readf_float(file_, stereo, count);
        int64_t done = 0;
        buffer_.resize(static_cast<size_t>(1024 * channels));
        while (done < count) {
            sf_count_t got = sf_readf_float(file_, buffer_.data(), std::min<int64_t>(count - done, 1024));
            if (got <= 0) break;
            CopyToStereo(buffer_.data(), buffer_.data() + (channels > 1 ? 1 : 0), static_cast<size_t>(channels),
                         stereo + done * 2, static_cast<size_t>(got));
            done += got;
        }
        return done;
    }
    bool Seek(int64_t frame) override { return sf_seek(file_, std::clamp<int64_t>(frame, 0, frames_), SEEK_SET) >= 0; }

private:
    MemoryStream stream_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::vector<float> buffer_;
};

} // namespace

std::unique_ptr<SoundDecoder> OpenSndfileDecoder(const uint8_t* image, size_t size) {
    if (!WavChunksFit(image, size)) return nullptr;
    auto decoder = std::make_unique<SndfileDecoder>(image, size);
    if (!decoder->Open()) return nullptr;
    return decoder;
}

} // namespace tarn
