// A loaded sound as the mixer shares it: decoded whole, or its file image decoded while playing.
#pragma once

#include "platform/audio/sound_decoder.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace tarn {

struct SoundData {
    int rate = 0;
    int64_t frames = 0;
    bool streamed = false;
    std::vector<uint8_t> image; // streamed: the compressed file image, one decoder per voice
    DecodedSound decoded;       // otherwise: the frames
    SoundLoopTags loopTags;
};

// What the mixer last reported of a sound, read by the game thread without waiting.
struct SoundStatus {
    std::atomic<uint64_t> appliedSeq{0};   // the last command of this sound that the mixer has carried out
    std::atomic<int64_t> positionFrame{0}; // of the newest voice, or where the sound resumes
    std::atomic<int> voices{0};
};

} // namespace tarn
