// Sound fixtures of the game builder: WAV through the kit's header writer, Ogg Vorbis through libvorbisenc.
#include "sound_writer.h"

#include "platform/audio/wav_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vorbis/vorbisenc.h>

namespace tarn::test {

std::vector<uint8_t> WriteWavImage(const std::vector<float>& samples, int channels, int rate) {
    std::vector<uint8_t> image(kWavHeaderSize + samples.size() * 2);
    WriteWavHeader(image.data(), channels, rate, 16, static_cast<uint32_t>(samples.size() * 2));
    for (size_t i = 0; i < samples.size(); ++i) {
        auto value = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 32767.0f / 32768.0f) * 32768.0f));
        image[kWavHeaderSize + i * 2] = static_cast<uint8_t>(value);
        image[kWavHeaderSize + i * 2 + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
    }
    return image;
}

namespace {
void AppendPage(const ogg_page& page, std::vector<uint8_t>& out) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

std::vector<uint8_t> WriteOggVorbisImage(const std::vector<float>& samples, int channels, int rate,
                                         const std::vector<std::string>& comments) {
    vorbis_info info;
    vorbis_info_init(&info);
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
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, out);

    size_t frames = samples.size() / static_cast<size_t>(channels);
    size_t done = 0;
    bool finished = false;
    while (!finished) {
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
                    if (ogg_page_eos(&page)) finished = true;
                }
            }
        }
        if (chunk == 0 && !finished) {
            while (ogg_stream_flush(&stream, &page) != 0)
                AppendPage(page, out);
            finished = true;
        }
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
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

} // namespace tarn::test
