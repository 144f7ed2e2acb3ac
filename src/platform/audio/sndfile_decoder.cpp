// WAV, AIFF, FLAC and the other formats libsndfile reads, from a memory image.
#include "platform/audio/memory_stream.h"
#include "platform/audio/sound_decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <sndfile.h>
#include <utility>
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

uint32_t Read32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? uint32_t{p[3]} | uint32_t{p[2]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[0]} << 24
                     : uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Whether a list chunk's entries tile it exactly, each an id and a size ("INFO" and "adtl" stand alone).
bool ListEntriesFit(const uint8_t* list, size_t length, bool bigEndian) {
    size_t at = 0;
    while (at < length) {
        if (length - at < 4) return false;
        const uint8_t* id = list + at;
        at += 4;
        if (std::memcmp(id, "INFO", 4) == 0 || std::memcmp(id, "adtl", 4) == 0) continue;
        if (length - at < 4) return false;
        const uint32_t declared = Read32(list + at, bigEndian);
        const uint64_t entry = uint64_t{declared} + (declared & 1);
        at += 4;
        if (entry > length - at) return false;
        at += static_cast<size_t>(entry);
    }
    return true;
}

// libsndfile trusts the sizes of a WAV file's chunks (RIFF, its big-endian RIFX and its 64-bit RF64):
// a list that claims a gigabyte in a file of a hundred bytes kept it busy for minutes. Only the sound
// data may run past the end (a cut file); any other chunk that does is damage, and the file is refused
// (false) before libsndfile sees it. Inside a list that fits, an entry claiming nearly 4 GB made its
// count wrap and loop for minutes too; the player reads nothing from lists, so such a list is only
// hidden: `damagedLists` gets its offset.
bool WavChunksFit(const uint8_t* image, size_t size, std::vector<size_t>& damagedLists) {
    if (size < 12 || std::memcmp(image + 8, "WAVE", 4) != 0) return true;
    const bool bigEndian = std::memcmp(image, "RIFX", 4) == 0;
    const bool rf64 = std::memcmp(image, "RF64", 4) == 0;
    if (!bigEndian && !rf64 && std::memcmp(image, "RIFF", 4) != 0) return true;
    // An RF64 file's data chunk says 0xFFFFFFFF and keeps its true size in the "ds64" chunk.
    std::optional<uint64_t> dataSize64;
    size_t at = 12;
    while (at + 8 <= size) {
        const uint8_t* id = image + at;
        const uint32_t declared = Read32(id + 4, bigEndian);
        uint64_t length = declared;
        if (rf64 && std::memcmp(id, "ds64", 4) == 0 && length >= 16 && length <= size - at - 8)
            dataSize64 = uint64_t{Read32(id + 16, false)} | uint64_t{Read32(id + 20, false)} << 32;
        if (rf64 && std::memcmp(id, "data", 4) == 0 && declared == 0xFFFFFFFF && dataSize64) length = *dataSize64;
        if (length > size - at - 8) return std::memcmp(id, "data", 4) == 0;
        if ((std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "INFO", 4) == 0) &&
            !ListEntriesFit(id + 8, static_cast<size_t>(length), bigEndian))
            damagedLists.push_back(at);
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return true;
}

class SndfileDecoder final : public SoundDecoder {
public:
    // `copy`, when not empty, is the image to read instead (with its damaged lists hidden).
    SndfileDecoder(const uint8_t* image, size_t size, std::vector<uint8_t> copy)
        : copy_(std::move(copy)), stream_(copy_.empty() ? image : copy_.data(), size) {}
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
    std::vector<uint8_t> copy_;
    MemoryStream stream_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    std::vector<float> buffer_;
};

} // namespace

std::unique_ptr<SoundDecoder> OpenSndfileDecoder(const uint8_t* image, size_t size) {
    std::vector<size_t> damagedLists;
    if (!WavChunksFit(image, size, damagedLists)) return nullptr;
    std::vector<uint8_t> copy;
    if (!damagedLists.empty()) {
        copy.assign(image, image + size);
        for (size_t at : damagedLists)
            std::memcpy(copy.data() + at, "JUNK", 4); // a chunk libsndfile steps over by its size
    }
    auto decoder = std::make_unique<SndfileDecoder>(image, size, std::move(copy));
    if (!decoder->Open()) return nullptr;
    return decoder;
}

} // namespace tarn
