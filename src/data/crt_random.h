// The private generator with the Windows C runtime's rand() sequence, for the file formats that depend on it.
#pragma once

#include <cstdint>

namespace tarn {

// state = state * 214013 + 2531011; each draw yields bits 16..30 of the new state (0..32767).
// Used instead of the process-wide rand() so the formats do not depend on the host's C runtime.
class CrtRandom {
public:
    explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
    void Seed(uint32_t seed) { state_ = seed; }
    int Next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

} // namespace tarn
