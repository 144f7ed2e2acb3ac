// Sound fixtures of the game builder: WAV through the kit's header writer, Ogg Vorbis through libvorbisenc.
#include "sound_writer.h"

#include "platform/audio/wav_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <opus/opus.h>
#include <stdexcept>
#include <utility>
#include <vorbis/vorbisenc.h>

namespace tarn::test {

// Each sample becomes one little-endian 16-bit value after the header: it is clamped to
// -1..32767/32768 and scaled by 32768, so -1 gives -32768, 0.5 gives 16384 (bytes 0x00 0x40), and
// anything above 1 saturates at 32767 instead of wrapping.
std::vector<uint8_t> WriteWavImage(const std::vector<float>& samples, int channels, int rate) {
    std::vector<uint8_t> image(kWavHeaderSize + samples.size() * 2);
    WriteWavHeader(image.data(), channels, rate, 16, static_cast<uint32_t>(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        // The upper clamp keeps 1.0 from becoming 32768, which does not fit in int16_t.
        auto value = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
        image[kWavHeaderSize + i * 2] = static_cast<uint8_t>(value);
        // The value goes through uint16_t before the shift, so a negative sample's high byte keeps
        // its two's-complement bits.
        image[kWavHeaderSize + i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
    return image;
}

// The padding spaces move the text to `textOffset`: with textOffset 50, the JUNK chunk goes in at
// 36, its 8-byte head ends at 44, and 6 spaces put the text at byte 50; textOffset 0 puts it at
// 44.
std::vector<uint8_t> WithWavTextChunk(std::vector<uint8_t> wav, const std::string& text, size_t textOffset) {
    constexpr size_t kChunkAt = 36; // after "RIFF", "WAVE" and the format chunk
    constexpr size_t kTextAt = kChunkAt + 8;
    // An offset between 1 and 43 would fall inside the chunk's own head, so it is refused.
    if (wav.size() < kChunkAt || (textOffset != 0 && textOffset < kTextAt))
        throw std::invalid_argument("WithWavTextChunk: the text cannot begin there");
    std::string payload(textOffset == 0 ? 0 : textOffset - kTextAt, ' ');
    payload += text;
    // The text is NUL-terminated, and one more NUL is added when needed so that the chunk's
    // payload has an even length, as RIFF chunks are word-aligned.
    payload += '\0';
    if (payload.size() % 2) payload += '\0';
    return WithWavChunk(std::move(wav), RiffChunk("JUNK", {payload.begin(), payload.end()}), kChunkAt);
}

// The declared size is written as given, low byte first, and the payload is not padded, so a
// caller can build chunks whose size field disagrees with their bytes.
std::vector<uint8_t> RiffChunk(const char* id, uint32_t declaredSize, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> chunk(id, id + 4);
    for (int shift = 0; shift < 32; shift += 8)
        chunk.push_back(static_cast<uint8_t>(declaredSize >> shift));
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

// Bytes 4..7 must exist to hold the RIFF size, hence the 8-byte minimum; `at` may equal the size
// to append at the end.
std::vector<uint8_t> WithWavChunk(std::vector<uint8_t> wav, const std::vector<uint8_t>& chunk, size_t at) {
    if (wav.size() < 8 || at > wav.size()) throw std::invalid_argument("WithWavChunk: no such place in the image");
    wav.insert(wav.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
    // The RIFF size counts everything after the "RIFF" tag and the size field itself: a 44-byte
    // image with a 20-byte chunk inserted becomes 64 bytes and declares 56.
    const auto riff = static_cast<uint32_t>(wav.size() - 8);
    for (size_t i = 0; i < 4; ++i)
        wav[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return wav;
}

namespace {
// Header and body are appended in that order, so the output holds pages exactly as an Ogg file
// stores them.
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<uint8_t> WriteOggVorbisImage(const std::vector<float>& samples, int channels, int rate,
                                         const std::vector<std::string>& comments) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Quality 0.5 VBR; the setup must come before vorbis_analysis_init, which reads it from
    // `info`.
    vorbis_encode_init_vbr(&info, channels, rate, 0.5f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const auto& text : comments)
        vorbis_comment_add(&comment, text.c_str());
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    std::vector<uint8_t> out;
    ogg_page page;
    // Flushing here ends the pages after the three header packets, so the audio packets start on a
    // fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, out);

    // Samples are interleaved, so the frame count is samples per channel; a trailing partial frame
    // is dropped.
    size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool finished = false;
    while (!finished) {
        // Audio is fed 1024 frames at a time: 2500 frames go in as 1024, 1024 and 452, and a
        // fourth pass with chunk 0 tells the encoder the stream has ended.
        size_t chunk = std::min<size_t>(1024, frames - done);
        if (chunk == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (size_t i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c];
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    AppendPage(page, out);
                    // The page that carries the end-of-stream packet is the last one the encoder
                    // will produce.
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        // After the end was signalled, any end-of-stream page that pageout held back is forced out
        // here so the loop can stop.
        if (chunk == 0 && !finished) {
            while (ogg_stream_flush(&stream, &page) != 0)
                AppendPage(page, out);
            finished = true;
        }
    }
    // The clears run in the reverse order of the inits.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

namespace {
// Writes the low `bytes` bytes of `value`, least significant first: PutLe(out, 0x1234, 2) appends
// 0x34 then 0x12.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void PacketIn(ogg_stream_state& stream, std::vector<uint8_t>& bytes, int64_t granule, bool first, bool last,
              int64_t number) {
    // The packet points into `bytes`, so `bytes` must stay alive until ogg_stream_packetin
    // returns.
    ogg_packet packet{};
    packet.packet = bytes.data();
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = first;
    packet.e_o_s = last;
    packet.granulepos = granule;
    packet.packetno = number;
    ogg_stream_packetin(&stream, &packet);
}
} // namespace

std::vector<uint8_t> WriteOggOpusImage(const std::vector<float>& samples, int channels,
                                       const std::vector<std::string>& comments) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &error);
    opus_int32 preSkip = 0;
    // The encoder's lookahead becomes the stream's pre-skip, the count of leading decoded samples
    // a player discards.
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&preSkip));
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    std::vector<uint8_t> out;
    ogg_page page;

    // The identification packet: magic, version 1, channel count, then pre-skip (2 bytes), input
    // rate 48000 (4), output gain 0 (2) and mapping family 0.
    std::vector<uint8_t> head = {'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, static_cast<uint8_t>(channels)};
    PutLe(head, static_cast<uint32_t>(preSkip), 2);
    PutLe(head, 48000, 4);
    PutLe(head, 0, 2);
    head.push_back(0);
    PacketIn(stream, head, 0, true, false, 0);
    // Head and tags are each flushed onto pages of their own before any audio packet goes in.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, out);
    std::vector<uint8_t> tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's'};
    // A 4-byte vendor length and the 4-byte vendor string, then the comment count and each comment
    // with its own length prefix.
    PutLe(tags, 4, 4);
    tags.insert(tags.end(), {'t', 'a', 'r', 'n'});
    PutLe(tags, static_cast<uint32_t>(comments.size()), 4);
    for (const auto& text : comments) {
        PutLe(tags, static_cast<uint32_t>(text.size()), 4);
        tags.insert(tags.end(), text.begin(), text.end());
    }
    PacketIn(stream, tags, 0, false, false, 1);
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, out);

    // 960 samples per channel per packet, 20 ms at 48 kHz.
    const int frameSize = 960;
    const int64_t total = static_cast<int64_t>(samples.size()) / channels;
    std::vector<float> frame(static_cast<size_t>(frameSize * channels));
    std::vector<uint8_t> packet(4000);
    int64_t number = 2;
    // Encoding runs through total + preSkip so that the lookahead delay is also covered; frames
    // past the end are padded with zeros. With 2000 frames and a pre-skip of 312, packets start at
    // 0, 960 and 1920, and the last one carries granule 2312.
    for (int64_t at = 0; at < total + preSkip; at += frameSize) {
        for (int i = 0; i < frameSize * channels; ++i) {
            int64_t index = at * channels + i;
            frame[static_cast<size_t>(i)] =
                index < static_cast<int64_t>(samples.size()) ? samples[static_cast<size_t>(index)] : 0.0f;
        }
        int bytes =
            opus_encode_float(encoder, frame.data(), frameSize, packet.data(), static_cast<opus_int32>(packet.size()));
        // A negative return from opus_encode_float gives an empty packet instead of a negative
        // length.
        std::vector<uint8_t> data(packet.begin(), packet.begin() + std::max(bytes, 0));
        bool last = at + frameSize >= total + preSkip;
        // The granule is the end sample of the packet counting pre-skip; the last packet's is cut
        // to total + preSkip, so a decoder trims the padding.
        int64_t granule = last ? total + preSkip : at + frameSize;
        PacketIn(stream, data, granule, false, last, number++);
        while (ogg_stream_pageout(&stream, &page) != 0)
            AppendPage(page, out);
    }
    // pageout only emits full pages, so the final flush writes the rest, including the
    // end-of-stream page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, out);
    ogg_stream_clear(&stream);
    opus_encoder_destroy(encoder);
    return out;
}

std::vector<uint8_t> WriteSilentMp3Image(int frames) {
    // 144 x 128000 / 44100 bytes a frame without padding; zero side information decodes to silence.
    const size_t frameBytes = 417;
    std::vector<uint8_t> out;
    // Each frame is 417 zero bytes with only its 4-byte header set; zero or negative `frames`
    // gives an empty image.
    for (int i = 0; i < frames; ++i) {
        size_t start = out.size();
        out.resize(start + frameBytes, 0);
        out[start] = 0xFF;
        out[start + 1] = 0xFB; // MPEG-1 layer III, no CRC
        out[start + 2] = 0x90; // 128 kbit/s, 44.1 kHz
        out[start + 3] = 0x00; // stereo
    }
    return out;
}

std::vector<float> CountingSignal(int frames, int channels) {
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = (i % 32768) / 32768.0f;
    return samples;
}

std::vector<float> SineSignal(int frames, int channels, double period, float level) {
    std::vector<float> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] =
                level * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / period));
    return samples;
}

std::vector<float> ConstantSignal(int frames, int channels, float level) {
    return std::vector<float>(static_cast<size_t>(frames) * channels, level);
}

std::vector<float> TuneSignal(int frames, int channels, int rate, const std::vector<TuneNote>& notes, float level) {
    std::vector<float> samples(static_cast<size_t>(frames) * channels, 0.0f);
    int64_t total = 0;
    for (const TuneNote& n : notes)
        total += std::max(0, n.frames);
    // With no note of positive length, the loop below could never get past the first note, so
    // silence is returned.
    if (total <= 0) return samples;
    size_t k = 0;
    int64_t start = 0;
    for (int i = 0; i < frames; ++i) {
        // Moves on to the next note whenever the current one has run its length, wrapping round to
        // repeat the list; notes of zero or negative length are passed over without taking any
        // frames.
        while (i - start >= notes[k].frames) {
            start += std::max(0, notes[k].frames);
            k = (k + 1) % notes.size();
        }
        // A rest leaves its frames at zero.
        if (notes[k].note <= 0) continue;
        const double t = static_cast<double>(i - start) / rate;
        // The MIDI note becomes a frequency in equal temperament: note 69 gives 440 Hz and note 81
        // gives 880 Hz.
        const double hz = 440.0 * std::pow(2.0, (notes[k].note - 69) / 12.0);
        // A quick attack and a ringing decay; the last few milliseconds fade to nothing, so notes do not click.
        const double left = static_cast<double>(notes[k].frames - (i - start)) / rate;
        // A 10 ms linear attack, an exponential decay of e^-3t, and a 10 ms linear release at the
        // note's end: at 44100 Hz, 5 ms into a note the attack factor is 0.5.
        const double envelope = std::min(1.0, t / 0.01) * std::exp(-3.0 * t) * std::min(1.0, left / 0.01);
        const double phase = 2.0 * 3.14159265358979323846 * hz * t;
        // The fundamental plus 0.3 of its octave, divided by 1.3 so that the peak never exceeds
        // `level`.
        const float v = level * static_cast<float>(envelope * (std::sin(phase) + 0.3 * std::sin(2 * phase)) / 1.3);
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = v;
    }
    return samples;
}

} // namespace tarn::test
