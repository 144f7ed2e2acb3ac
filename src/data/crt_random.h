// A private generator with the sequence of the Windows C runtime's srand/rand, for the data-file scrambling.
#pragma once

#include <cstdint>

namespace tarn {

// state = state * 214013 + 2531011 (mod 2^32); each value is bits 16..30 of the new state (0..32767).
// Never the process-wide rand(): the scrambled files depend on this exact sequence.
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
