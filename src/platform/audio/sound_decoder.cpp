// Choosing a decoder by signature, whole-sound decoding and loop comments.
#include "platform/audio/sound_decoder.h"
#include "platform/system/fuzz_coverage.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tarn {

namespace {

bool StartsWith(const uint8_t* image, size_t size, const char* magic) {
    size_t n = std::strlen(magic);
    return size >= n && std::memcmp(image, magic, n) == 0;
}

// Besides an ID3 tag, an MPEG audio frame is recognised by its sync bits: all of the first byte
// and the top three bits of the second set, so 0xFF 0xFB passes and 0xFF 0xBB does not.
bool LooksLikeMpegAudio(const uint8_t* image, size_t size) {
    if (StartsWith(image, size, "ID3")) return true;
    return size >= 2 && image[0] == 0xFF && (image[1] & 0xE0) == 0xE0;
}

// Only the first strlen(name) characters are upper-cased and compared, so `name` must be written
// in upper case; "loopStart=44100" matches "LOOPSTART=".
bool NameIs(const char* comment, size_t length, const char* name) {
    size_t n = std::strlen(name);
    if (length < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(comment[i])) != name[i]) return false;
    return true;
}

// Reads the leading digits and stops at the first other character, so "441000 xyz" gives 441000;
// no digits gives -1. The limit is checked after each digit, so the value never grows beyond about
// ten times kMaxStreamedFrames and cannot overflow.
int64_t ParseDigits(const char* text, size_t length) {
    int64_t value = 0;
    size_t i = 0;
    for (; i < length && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kMaxStreamedFrames) return -1; // a number that long is no position
    }
    return i == 0 ? -1 : value;
}

} // namespace

// NameIs has already checked that the length covers the name, so `length - 10` cannot wrap; a bad
// value stores -1 and clears a tag set by an earlier comment.
void ApplyLoopComment(const char* comment, size_t length, SoundLoopTags& tags) {
    if (NameIs(comment, length, "LOOPSTART="))
        tags.start = ParseDigits(comment + 10, length - 10);
    else if (NameIs(comment, length, "LOOPLENGTH="))
        tags.length = ParseDigits(comment + 11, length - 11);
}

std::unique_ptr<SoundDecoder> OpenSoundDecoder(const uint8_t* image, size_t size) {
    if (image == nullptr || size < 4) return nullptr;
    std::unique_ptr<SoundDecoder> decoder;
    if (StartsWith(image, size, "OggS")) {
        decoder = OpenVorbisDecoder(image, size);
        // An Ogg stream may carry Vorbis or Opus, so Vorbis is tried first and Opus only when
        // Vorbis refuses the image.
        if (!decoder) decoder = OpenOpusDecoder(image, size);
    } else if (LooksLikeMpegAudio(image, size)) {
        decoder = OpenMpg123Decoder(image, size); // libsndfile may read MP3 too, but without gapless trimming
    } else {
        decoder = OpenSndfileDecoder(image, size);
    }
    // These limits apply to every decoder; a rate outside 1000 to 384000 Hz or a length beyond the
    // streamed limit counts as an unreadable image.
    if (decoder && (decoder->rate() < 1000 || decoder->rate() > 384000 || decoder->frames() < 0 ||
                    decoder->frames() > kMaxStreamedFrames))
        decoder.reset();
    return decoder;
}

// `step` is the source's channel count: for six interleaved channels, left = buffer, right =
// buffer + 1 and step = 6 take frame i from 6i and 6i + 1.
TARN_NO_FUZZ_COVERAGE void CopyToStereo(const float* left, const float* right, size_t step, float* stereo,
                                        size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        stereo[i * 2] = left[i * step];
        stereo[i * 2 + 1] = right[i * step];
    }
}

bool DecodeSoundWhole(const uint8_t* image, size_t size, DecodedSound& out, int64_t maxFrames) {
    auto decoder = OpenSoundDecoder(image, size);
    if (!decoder) return false;
    out.rate = decoder->rate();
    out.loopTags = decoder->loopTags();
    out.samples.clear();
    // The stated length only sizes the first allocation; what decodes is what counts.
    out.samples.reserve(static_cast<size_t>(std::min({decoder->frames(), maxFrames, int64_t{1} << 22})) * 2);
    constexpr int64_t kChunk = 4096;
    float buffer[kChunk * 2];
    for (;;) {
        int64_t got = decoder->Read(buffer, kChunk);
        if (got <= 0) break;
        out.samples.insert(out.samples.end(), buffer, buffer + got * 2);
        // Checked after each chunk, so decoding stops at most one chunk past the limit.
        if (out.frames() > maxFrames) return false;
    }
    return true;
}

} // namespace tarn
