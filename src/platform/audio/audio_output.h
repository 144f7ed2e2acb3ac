// The output side of the kit's sound: the mixer, the device it feeds (SDL, or the null device on the kit's clock)
// and the command queue between the game thread and the audio side.
#pragma once

#include "platform/audio/mixer.h"

#include <functional>

namespace tarn {

constexpr int kOutputRate = 44100;

class AudioOutput {
public:
    // The one output, opened on first use: the SDL device, or the null device when headless or when no device opens.
    static AudioOutput& Instance();
    // Closes the output and everything it holds; the next Instance() opens it again (with the clock now in force).
    static void Shutdown();

    virtual ~AudioOutput() = default;
    // Hands a change to the audio side; never waits for a mix to finish.
    virtual void Post(MixerCommand command) = 0;
    // The null device renders what the kit's clock says is due; the SDL device needs nothing.
    virtual void CatchUp() {}
    virtual bool isNull() const = 0;
    int rate() const { return kOutputRate; }

    // Headless runs and tests: every rendered block is also handed here (on the thread that renders it).
    using Tap = std::function<void(const float* stereo, int frames)>;
    static void SetTap(Tap tap);
};

} // namespace tarn
