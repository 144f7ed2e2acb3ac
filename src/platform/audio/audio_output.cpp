// The SDL audio device and the null device of headless runs, each feeding the mixer from the command queue.
#include "platform/audio/audio_output.h"

#include "platform/audio/wav_header.h"
#include "platform/system/clock.h"
#include "platform/system/problem_line.h"
#include "platform/system/process.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

namespace {

std::unique_ptr<AudioOutput> g_output;
AudioOutput::Tap g_tap;

// Renders on the thread that asks, as far as the kit's clock has run: positions follow the clock exactly.
class NullAudioOutput final : public AudioOutput {
public:
    NullAudioOutput() : mixer_(kOutputRate) {
        startUs_ = lastUs_ = CurrentClock().NowUs();
        if (auto path = GetRunSetting("TARN_AUDIO_DUMP"); path && !path->empty()) {
            dump_ = std::fopen(path->c_str(), "wb");
            if (dump_ != nullptr) PatchDumpHeader();
        }
    }
    ~NullAudioOutput() override {
        CatchUp(); // the dump covers the run up to its end
        if (dump_ != nullptr) std::fclose(dump_);
    }
    bool isNull() const override { return true; }
    void Post(MixerCommand command) override {
        CatchUp();
        mixer_.Apply(command);
    }
    void CatchUp() override {
        int64_t now = CurrentClock().NowUs();
        if (now < lastUs_) startUs_ = now - rendered_ * 1000000 / kOutputRate; // another clock was installed
        lastUs_ = now;
        int64_t due = (now - startUs_) * kOutputRate / 1000000;
        // A jump of the clock by more than a minute skips the silence-to-be instead of rendering it all.
        constexpr int64_t kMaxCatchUp = int64_t{kOutputRate} * 60;
        if (due - rendered_ > kMaxCatchUp) rendered_ = due - kMaxCatchUp;
        while (rendered_ < due) {
            int frames = static_cast<int>(std::min<int64_t>(due - rendered_, kBlock));
            mixer_.Render(block_, frames);
            if (g_tap) g_tap(block_, frames);
            if (dump_ != nullptr) WriteDump(frames);
            rendered_ += frames;
        }
    }

private:
    static constexpr int kBlock = 2048;
    void WriteDump(int frames) {
        int16_t pcm[kBlock * 2];
        for (int i = 0; i < frames * 2; ++i)
            pcm[i] = static_cast<int16_t>(std::clamp(block_[i], -1.0f, 1.0f) * 32767.0f);
        std::fseek(dump_, 0, SEEK_END);
        std::fwrite(pcm, sizeof(int16_t), static_cast<size_t>(frames) * 2, dump_);
        dumpBytes_ += static_cast<uint32_t>(frames) * 4;
        PatchDumpHeader();
    }
    void PatchDumpHeader() { // kept valid after every block, so a run that ends abruptly leaves a readable file
        uint8_t header[kWavHeaderSize];
        WriteWavHeader(header, 2, kOutputRate, 16, dumpBytes_);
        std::fseek(dump_, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof header, dump_);
        std::fflush(dump_);
    }

    Mixer mixer_;
    int64_t startUs_ = 0;
    int64_t lastUs_ = 0;
    int64_t rendered_ = 0;
    float block_[kBlock * 2];
    FILE* dump_ = nullptr;
    uint32_t dumpBytes_ = 0;
};

void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own failures to stderr (eight lines on a machine without a sound card, for one open). SDL loads
// the library at run time, so the quiet handler goes on the same loaded copy, found by its name, before SDL opens a
// device; the player says the reason in a line of its own. The library stays loaded, and the handler with it.
void QuietAlsa() {
    static const bool quiet = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return false;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
        return setHandler != nullptr && setHandler(&IgnoreAlsaMessage) == 0;
    }();
    (void)quiet;
}

// The open device, held still across a fork: its callback frees the commands it has applied.
SDL_AudioDeviceID heldAcrossFork = 0;

void HoldDeviceForFork() {
    if (heldAcrossFork != 0) SDL_LockAudioDevice(heldAcrossFork);
}

void ReleaseDeviceAfterFork() {
    if (heldAcrossFork != 0) SDL_UnlockAudioDevice(heldAcrossFork);
}

// The device's callback drains the queue under a short lock, then mixes without it.
class SdlAudioOutput final : public AudioOutput {
public:
    SdlAudioOutput() : mixer_(kOutputRate) {}
    ~SdlAudioOutput() override {
        if (device_ == heldAcrossFork) heldAcrossFork = 0;
        if (device_ != 0) SDL_CloseAudioDevice(device_);
        if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    // False with SDL's reason when no device opens.
    bool Open(std::string* reason) {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *reason = SDL_GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = kOutputRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlAudioOutput::Callback;
        want.userdata = this;
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            *reason = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        heldAcrossFork = device_;
        WaitBeforeFork(&HoldDeviceForFork, &ReleaseDeviceAfterFork);
        return true;
    }
    bool isNull() const override { return false; }
    void Post(MixerCommand command) override {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(command));
    }

private:
    static void Callback(void* self, Uint8* stream, int bytes) {
        auto* output = static_cast<SdlAudioOutput*>(self);
        {
            std::lock_guard<std::mutex> lock(output->mutex_);
            std::swap(output->pending_, output->working_);
        }
        for (auto& command : output->working_)
            output->mixer_.Apply(command);
        output->working_.clear();
        int frames = bytes / static_cast<int>(2 * sizeof(float));
        auto* out = reinterpret_cast<float*>(stream);
        output->mixer_.Render(out, frames);
        if (g_tap) g_tap(out, frames);
    }

    Mixer mixer_;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    std::mutex mutex_;
    std::vector<MixerCommand> pending_;
    std::vector<MixerCommand> working_;
};

} // namespace

AudioOutput& AudioOutput::Instance() {
    if (!g_output) {
        if (!IsHeadless()) {
            auto sdl = std::make_unique<SdlAudioOutput>();
            std::string reason;
            if (sdl->Open(&reason)) {
                g_output = std::move(sdl);
            } else {
                // Said once, though a restart of the kit tries again.
                static bool said = false;
                if (!std::exchange(said, true))
                    PrintProblem("no sound device (" + (reason.empty() ? "unknown reason" : reason) +
                                 "); the game runs without sound");
            }
        }
        if (!g_output) g_output = std::make_unique<NullAudioOutput>();
    }
    return *g_output;
}

void AudioOutput::Shutdown() {
    g_output.reset();
}

void AudioOutput::SetTap(Tap tap) {
    g_tap = std::move(tap);
}

} // namespace tarn
