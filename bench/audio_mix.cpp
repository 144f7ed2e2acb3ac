// Mixing cost: one second of a BGM and a BGS (decoded while playing) and 16 sound effects, with rate changes,
// beside the same mix without rate changes and a plain sum of as many ready buffers (the baseline).
#include "platform/audio/mixer.h"

#include "support/sound_writer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace tarn;

// Frames per second, used both as the mixer's output rate and as the length of the mixed stretch,
// so the render loop covers kRate frames, which is one second.
constexpr int kRate = 44100;
// Frames per Render call. With kRate 44100 the loop makes 44 calls: 43 full blocks of 1024 and a
// last one of 44100 - 44032 = 68 frames.
constexpr int kBlock = 1024;
// Sixteen plays spread over four sound ids (10 to 13), each registered with room for four voices,
// so every play can sound at once.
constexpr int kEffects = 16;

// Opens a decoder only to read the rate and frame count. The whole encoded image is copied into
// the data so the mixer decodes it while playing, and the decoder is dropped on return.
std::shared_ptr<SoundData> Streamed(const std::vector<uint8_t>& image) {
    auto data = std::make_shared<SoundData>();
    auto decoder = OpenSoundDecoder(image.data(), image.size());
    data->streamed = true;
    data->rate = decoder->rate();
    data->frames = decoder->frames();
    data->image = image;
    return data;
}

// Decodes the whole image up front into data->decoded and keeps no encoded image, so playing this
// sound costs no decoding.
std::shared_ptr<SoundData> Decoded(const std::vector<uint8_t>& image) {
    auto data = std::make_shared<SoundData>();
    DecodeSoundWhole(image.data(), image.size(), data->decoded);
    data->rate = data->decoded.rate;
    data->frames = data->decoded.frames();
    return data;
}

struct Scene {
    std::shared_ptr<SoundData> bgm, bgs, se;
};

// Built on the first call and shared by both scene benchmarks. It is called before the timed loop,
// so encoding the images is never measured. The BGS image is written at 22050, a rate other than
// the mixer's.
const Scene& Sounds() {
    static Scene scene = [] {
        Scene s;
        s.bgm = Streamed(test::WriteOggVorbisImage(test::SineSignal(kRate * 3, 2, 180.0, 0.3f), 2, kRate));
        s.bgs = Streamed(test::WriteOggVorbisImage(test::SineSignal(kRate * 2, 2, 57.0, 0.2f), 2, 22050));
        s.se = Decoded(test::WriteWavImage(test::SineSignal(kRate / 2, 1, 90.0, 0.2f), 1, kRate));
        return s;
    }();
    return scene;
}

// The defaults give a of 0 and loop true, so every Play sent here loops.
void Send(Mixer& mixer, MixerOp op, uint32_t id, int64_t a = 0, bool loop = true) {
    MixerCommand command;
    command.op = op;
    command.id = id;
    command.a = a;
    command.loop = loop;
    mixer.Apply(command);
}

// The shared pointer is moved into the command, so passing it on takes no extra reference.
void AddSound(Mixer& mixer, uint32_t id, std::shared_ptr<SoundData> data, int voices) {
    MixerCommand command;
    command.op = MixerOp::AddSound;
    command.id = id;
    command.data = std::move(data);
    command.maxVoices = voices;
    mixer.Apply(command);
}

// Each iteration builds a fresh mixer under paused timing, so every timed second starts with no
// voices playing. The rate changes set the BGM to 44100*110/100 = 48510 and the BGS to
// 22050*90/100 = 19845.
void MixScene(benchmark::State& state, bool rateChanges) {
    const Scene& sounds = Sounds();
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        state.PauseTiming();
        Mixer mixer(kRate);
        AddSound(mixer, 1, sounds.bgm, 1);
        AddSound(mixer, 2, sounds.bgs, 1);
        for (uint32_t i = 0; i < kEffects / 4; ++i)
            AddSound(mixer, 10 + i, sounds.se, 4);
        if (rateChanges) {
            Send(mixer, MixerOp::SetRate, 1, kRate * 110 / 100);
            Send(mixer, MixerOp::SetRate, 2, 22050 * 90 / 100);
        }
        Send(mixer, MixerOp::Play, 1);
        Send(mixer, MixerOp::Play, 2);
        state.ResumeTiming();
        int effectsStarted = 0;
        for (int frame = 0; frame < kRate; frame += kBlock) {
            // The effects start over the first half second, four plays of each of four sounds, looping.
            if (effectsStarted < kEffects && frame >= effectsStarted * (kRate / 2 / kEffects)) {
                // Effect n is due at frame n*1378, since 44100/2/16 = 1378. Because 1378 exceeds a
                // block, at most one is due per block: effect 1 starts in the block at 2048 and
                // effect 15 in the one at 21504. The id cycles over 10 to 13.
                uint32_t id = 10 + static_cast<uint32_t>(effectsStarted % 4);
                // The rate steps through 80, 90, 100, 110 and 120 percent by effectsStarted % 5.
                // For example, effect 3 plays at 44100*110/100 = 48510. Because ids cycle by 4 and
                // rates by 5, one id gets different rates on its different plays.
                if (rateChanges) Send(mixer, MixerOp::SetRate, id, kRate * (80 + 10 * (effectsStarted % 5)) / 100);
                Send(mixer, MixerOp::Play, id);
                ++effectsStarted;
            }
            // The min trims the last call to the 68 frames left.
            mixer.Render(out.data(), std::min(kBlock, kRate - frame));
        }
        benchmark::DoNotOptimize(out.data());
    }
    // One iteration is one second of sound: the CPU time per iteration is the share of real time.
    state.counters["audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_MixOneSecondWithRateChanges(benchmark::State& state) {
    MixScene(state, true);
}
// Milliseconds per iteration are milliseconds of CPU per second of audio.
BENCHMARK(BM_MixOneSecondWithRateChanges)->Unit(benchmark::kMillisecond);

void BM_MixOneSecondAtOwnRates(benchmark::State& state) {
    MixScene(state, false);
}
BENCHMARK(BM_MixOneSecondAtOwnRates)->Unit(benchmark::kMillisecond);

// Baseline: summing 18 ready stereo buffers with a gain for one second.
void BM_PlainSumOneSecond(benchmark::State& state) {
    // Eighteen sources, matching the 2 + 16 voices of the scene, each one block of constant
    // samples already in memory.
    std::vector<std::vector<float>> sources(2 + kEffects, std::vector<float>(kBlock * 2, 0.1f));
    std::vector<float> out(kBlock * 2);
    for (auto _ : state) {
        // Every pass sums a full block, so the last block sums 1024 frames where the scene renders
        // 68.
        for (int frame = 0; frame < kRate; frame += kBlock) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (const auto& source : sources)
                for (size_t i = 0; i < out.size(); ++i)
                    out[i] += source[i] * 0.7f;
            // Both calls keep the summed block from being optimized away, since nothing else reads
            // it.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    }
    state.counters["audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainSumOneSecond)->Unit(benchmark::kMillisecond);

} // namespace
