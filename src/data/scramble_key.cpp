// The scrambling key in blocks: 32 generator lanes stand 32 values apart (state * A^32 + C32), so no step
// waits on another. Each block of key bytes is made first, then laid over the data; on a CPU with AVX2 the
// lanes step in four vector registers.
#include "data/scramble_key.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TARN_KEY_AVX2 1
#endif

namespace tarn {

namespace {

constexpr int kLanes = 32;
constexpr size_t kBlock = 4096; // key bytes made per round of the lanes' loop
constexpr uint32_t kMultiplier = 214013u;
constexpr uint32_t kIncrement = 2531011u;

struct Lanes {
    uint32_t state[kLanes]; // lane j holds the state of value j of the next 32
    uint32_t multiplier = 1; // A^32
    uint32_t increment = 0;  // C32: the increment of 32 steps at once
};

Lanes StartLanes(uint32_t seed) {
    Lanes lanes;
    uint32_t state = seed;
    for (uint32_t& lane : lanes.state) {
        state = state * kMultiplier + kIncrement;
        lane = state;
        lanes.multiplier *= kMultiplier;
        lanes.increment = lanes.increment * kMultiplier + kIncrement;
    }
    return lanes;
}

// Writes `rounds` * 32 key bytes.
void MakeKeyPlain(Lanes& lanes, int shift, uint8_t* key, size_t rounds) {
    for (size_t r = 0; r < rounds; ++r, key += kLanes) {
        for (int j = 0; j < kLanes; ++j) {
            key[j] = static_cast<uint8_t>(((lanes.state[j] >> 16) & 0x7FFF) >> shift);
            lanes.state[j] = lanes.state[j] * lanes.multiplier + lanes.increment;
        }
    }
}

#ifdef TARN_KEY_AVX2
__attribute__((target("avx2"))) void MakeKeyAvx2(Lanes& lanes, int shift, uint8_t* key, size_t rounds) {
    __m256i s[4];
    for (int i = 0; i < 4; ++i)
        s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.state + 8 * i));
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(lanes.multiplier));
    const __m256i increment = _mm256_set1_epi32(static_cast<int>(lanes.increment));
    const __m256i value = _mm256_set1_epi32(0x7FFF);
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m128i by = _mm_cvtsi32_si128(shift);
    // The packs work within 128-bit halves: this puts the four lanes' bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (size_t r = 0; r < rounds; ++r, key += kLanes) {
        __m256i k[4];
        for (int i = 0; i < 4; ++i) {
            k[i] = _mm256_and_si256(_mm256_srl_epi32(_mm256_and_si256(_mm256_srli_epi32(s[i], 16), value), by), low);
            s[i] = _mm256_add_epi32(_mm256_mullo_epi32(s[i], multiplier), increment);
        }
        const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(k[0], k[1]), _mm256_packus_epi32(k[2], k[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(key), _mm256_permutevar8x32_epi32(words, order));
    }
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.state + 8 * i), s[i]);
}
#endif

} // namespace

bool KeystreamUsesVectors() {
#ifdef TARN_KEY_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

void XorKeystream(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift, KeyPath path) {
    if (range.empty() || stride == 0) return;
    void (*makeKey)(Lanes&, int, uint8_t*, size_t) = MakeKeyPlain;
#ifdef TARN_KEY_AVX2
    if (path == KeyPath::Fastest && KeystreamUsesVectors()) makeKey = MakeKeyAvx2;
#else
    (void)path;
#endif
    Lanes lanes = StartLanes(seed);
    alignas(32) uint8_t key[kBlock];
    const size_t count = (range.size() - 1) / stride + 1;
    uint8_t* bytes = range.data();
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kBlock, count - done);
        makeKey(lanes, shift, key, (n + kLanes - 1) / kLanes);
        if (stride == 1) {
            uint8_t* out = bytes + done;
            for (size_t i = 0; i < n; ++i)
                out[i] ^= key[i];
        } else {
            uint8_t* out = bytes + done * stride;
            for (size_t i = 0; i < n; ++i)
                out[i * stride] ^= key[i];
        }
        done += n;
    }
}

} // namespace tarn
