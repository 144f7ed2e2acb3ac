// The scrambling key in blocks: 32 generator lanes stand 32 values apart (state * A^32 + C32), so no step
// waits on another. Each block of key bytes is made first, then laid over the data; on a CPU with AVX2 the
// lanes step in four vector registers.
#include "data/scramble_key.h"

#include <algorithm>
#include <vector>

#include "data/xor_bytes.h"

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
    const __m256i low = _mm256_set1_epi32(0xFF);
    // The value is bits 16..30 of the state; for a shift up to 7 the byte taken lies inside them, so one
    // shift of the state gives it.
    const __m128i by = _mm_cvtsi32_si128(16 + shift);
    // The packs work within 128-bit halves: this puts the four lanes' bytes back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (size_t r = 0; r < rounds; ++r, key += kLanes) {
        __m256i k[4];
        for (int i = 0; i < 4; ++i) {
            k[i] = _mm256_and_si256(_mm256_srl_epi32(s[i], by), low);
            s[i] = _mm256_add_epi32(_mm256_mullo_epi32(s[i], multiplier), increment);
        }
        const __m256i words = _mm256_packus_epi16(_mm256_packus_epi32(k[0], k[1]), _mm256_packus_epi32(k[2], k[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(key), _mm256_permutevar8x32_epi32(words, order));
    }
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.state + 8 * i), s[i]);
}
#endif

using MakeKey = void (*)(Lanes&, int, uint8_t*, size_t);

MakeKey ChooseMakeKey(KeyPath path, int shift) {
#ifdef TARN_KEY_AVX2
    if (path == KeyPath::Fastest && shift >= 0 && shift <= 7 && KeystreamUsesVectors()) return MakeKeyAvx2;
#else
    (void)path;
    (void)shift;
#endif
    return MakeKeyPlain;
}

// Key bytes are read up to this many bytes past the last one used (the vector forms load whole vectors).
constexpr size_t kKeySlack = 32;

#ifdef TARN_KEY_AVX2
// Strides 2..16 in vectors: each 16-byte piece of the data takes its key bytes spread out by one shuffle
// (zero where no key byte falls). The shuffles repeat every `stride` pieces, which use 16 key bytes.
struct SpreadTable {
    alignas(16) uint8_t masks[17][16][16]; // [stride][piece]: the shuffle of the piece
    uint8_t offsets[17][16];               // [stride][piece]: its first key byte within the group's 16
};

const SpreadTable& Spreads() {
    static const SpreadTable table = [] {
        SpreadTable t{};
        for (size_t stride = 2; stride <= 16; ++stride)
            for (size_t piece = 0; piece < stride; ++piece) {
                const size_t offset = 16 * piece / stride;
                t.offsets[stride][piece] = static_cast<uint8_t>(offset);
                for (size_t j = 0; j < 16; ++j) {
                    const size_t p = 16 * piece + j;
                    t.masks[stride][piece][j] = p % stride == 0 ? static_cast<uint8_t>(p / stride - offset) : 0x80;
                }
            }
        return t;
    }();
    return table;
}

// Returns how many key bytes were laid; the caller lays the rest.
__attribute__((target("avx2"))) size_t XorSpreadAvx2(uint8_t* out, const uint8_t* key, size_t count,
                                                     size_t stride) {
    const SpreadTable& table = Spreads();
    __m128i masks[16];
    for (size_t piece = 0; piece < stride; ++piece)
        masks[piece] = _mm_load_si128(reinterpret_cast<const __m128i*>(table.masks[stride][piece]));
    const uint8_t* offsets = table.offsets[stride];
    // Whole groups only: a group covers 16 * stride data bytes and 16 key bytes, and the data must hold
    // all of them.
    const size_t span = (count - 1) * stride + 1;
    size_t group = 0;
    for (; 16 * stride * (group + 1) <= span; ++group) {
        const uint8_t* groupKey = key + 16 * group;
        uint8_t* groupOut = out + 16 * stride * group;
        for (size_t piece = 0; piece < stride; ++piece) {
            const __m128i spread = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(groupKey + offsets[piece])), masks[piece]);
            __m128i* at = reinterpret_cast<__m128i*>(groupOut + 16 * piece);
            _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), spread));
        }
    }
    return 16 * group;
}

#endif

// Lays `count` key bytes over every `stride`-th byte from `out`.
void XorStrided(uint8_t* out, const uint8_t* key, size_t count, size_t stride, bool vectors) {
    if (stride == 1) {
        XorBytes(out, key, count);
        return;
    }
    size_t i = 0;
#ifdef TARN_KEY_AVX2
    if (vectors && stride <= 16) i = XorSpreadAvx2(out, key, count, stride);
#else
    (void)vectors;
#endif
    for (; i < count; ++i)
        out[i * stride] ^= key[i];
}

} // namespace

bool KeystreamUsesVectors() {
    return CpuHasAvx2();
}

void XorKeystreams(std::span<uint8_t> range, std::span<const KeystreamPass> passes, KeyPath path) {
    // A block is whole rounds of the 32 lanes for every stride that divides 126, so each pass's lanes
    // carry on from block to block exactly.
    constexpr size_t kFusedBlock = kLanes * 126; // 4,032 bytes: strides 1, 2, 3, 6, 7, 9, 14, ...
    const bool fits = std::all_of(passes.begin(), passes.end(),
                                  [](const KeystreamPass& p) { return p.stride != 0 && 126 % p.stride == 0; });
    if (!fits || passes.size() > 8) {
        for (const KeystreamPass& pass : passes)
            XorKeystream(range, pass.stride, pass.seed, pass.shift, path);
        return;
    }
    if (range.empty()) return;
    Lanes lanes[8];
    MakeKey makeKey[8];
    for (size_t k = 0; k < passes.size(); ++k) {
        lanes[k] = StartLanes(passes[k].seed);
        makeKey[k] = ChooseMakeKey(path, passes[k].shift);
    }
    const bool vectors = path == KeyPath::Fastest && KeystreamUsesVectors();
    alignas(32) uint8_t key[kFusedBlock + kKeySlack] = {};
    uint8_t* bytes = range.data();
    for (size_t start = 0; start < range.size(); start += kFusedBlock) {
        const size_t n = std::min(kFusedBlock, range.size() - start);
        for (size_t k = 0; k < passes.size(); ++k) {
            const size_t stride = passes[k].stride;
            const size_t count = (n - 1) / stride + 1;
            makeKey[k](lanes[k], passes[k].shift, key, (count + kLanes - 1) / kLanes);
            XorStrided(bytes + start, key, count, stride, vectors);
        }
    }
}

void XorKeystream(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift, KeyPath path) {
    if (range.empty() || stride == 0) return;
    const MakeKey makeKey = ChooseMakeKey(path, shift);
    Lanes lanes = StartLanes(seed);
    const bool vectors = path == KeyPath::Fastest && KeystreamUsesVectors();
    alignas(32) uint8_t key[kBlock + kKeySlack] = {};
    const size_t count = (range.size() - 1) / stride + 1;
    uint8_t* bytes = range.data();
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kBlock, count - done);
        makeKey(lanes, shift, key, (n + kLanes - 1) / kLanes);
        XorStrided(bytes + done * stride, key, n, stride, vectors);
        done += n;
    }
}

} // namespace tarn
