// The scrambling key in blocks: generator lanes stand 32 (or 64) values apart (state * A^32 + C32), so no step
// waits on another. Where the passes allow, the whole walk runs in one pass over the data: on 64 lanes in 512-bit
// registers with AVX-512, else in 256-bit registers with AVX2; otherwise each block of key bytes is made first,
// then laid over the data.
#include "data/scramble_key.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "data/data_file_head.h"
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
    uint32_t state[kLanes];  // lane j holds the state of value j of the next 32
    uint32_t multiplier = 1; // A^32
    uint32_t increment = 0;  // C32: the increment of 32 steps at once
};

// The lanes' first states from `seed`, and the step that moves every lane on by one round (as many steps as
// there are lanes); for the 32-lane and the 64-lane sets alike.
template <class LaneSet> LaneSet StartLanesOf(uint32_t seed) {
    LaneSet lanes;
    uint32_t state = seed;
    for (uint32_t& lane : lanes.state) {
        state = state * kMultiplier + kIncrement;
        lane = state;
        lanes.multiplier *= kMultiplier;
        lanes.increment = lanes.increment * kMultiplier + kIncrement;
    }
    return lanes;
}

Lanes StartLanes(uint32_t seed) {
    return StartLanesOf<Lanes>(seed);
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
// A lane set (32 lanes, or 64) in registers of eight, and the step of a round.
template <int Registers> struct LaneRegisters {
    __m256i s[Registers];
    __m256i multiplier;
    __m256i increment;
    __m128i by;
};

template <class LaneSet, int Registers = sizeof(LaneSet::state) / (8 * sizeof(uint32_t))>
__attribute__((target("avx2"))) inline LaneRegisters<Registers> LoadLanes(const LaneSet& lanes, int shift) {
    LaneRegisters<Registers> r;
    for (int i = 0; i < Registers; ++i)
        r.s[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes.state + 8 * i));
    r.multiplier = _mm256_set1_epi32(static_cast<int>(lanes.multiplier));
    r.increment = _mm256_set1_epi32(static_cast<int>(lanes.increment));
    // The value is bits 16..30 of the state; for a shift up to 7 the byte taken lies inside them, so one
    // shift of the state gives it.
    r.by = _mm_cvtsi32_si128(16 + shift);
    return r;
}

template <class LaneSet, int Registers>
__attribute__((target("avx2"))) inline void StoreLanes(const LaneRegisters<Registers>& r, LaneSet& lanes) {
    for (int i = 0; i < Registers; ++i)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.state + 8 * i), r.s[i]);
}

// The key bytes of the 32 lanes in registers `first`..`first` + 3, which then step a round: the bytes of lanes
// 32 * (first / 4) .. + 31 of the round.
template <bool Shifted, int Registers>
__attribute__((target("avx2"))) inline __m256i NextKey(LaneRegisters<Registers>& r, int first = 0) {
    constexpr char b = Shifted ? 0 : 2;
    constexpr char z = -128;
    const __m256i gather[4] = {_mm256_setr_epi8(b, b + 4, b + 8, b + 12, z, z, z, z, z, z, z, z, z, z, z, z, //
                                                b, b + 4, b + 8, b + 12, z, z, z, z, z, z, z, z, z, z, z, z),
                               _mm256_setr_epi8(z, z, z, z, b, b + 4, b + 8, b + 12, z, z, z, z, z, z, z, z, //
                                                z, z, z, z, b, b + 4, b + 8, b + 12, z, z, z, z, z, z, z, z),
                               _mm256_setr_epi8(z, z, z, z, z, z, z, z, b, b + 4, b + 8, b + 12, z, z, z, z, //
                                                z, z, z, z, z, z, z, z, b, b + 4, b + 8, b + 12, z, z, z, z),
                               _mm256_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, z, b, b + 4, b + 8, b + 12, //
                                                z, z, z, z, z, z, z, z, z, z, z, z, b, b + 4, b + 8, b + 12)};
    __m256i bytes = _mm256_setzero_si256();
    for (int i = 0; i < 4; ++i) {
        __m256i& state = r.s[first + i];
        const __m256i k = Shifted ? _mm256_srl_epi32(state, r.by) : state;
        bytes = _mm256_or_si256(bytes, _mm256_shuffle_epi8(k, gather[i]));
        state = _mm256_add_epi32(_mm256_mullo_epi32(state, r.multiplier), r.increment);
    }
    // Each half holds lanes 0-3, 8-11, 16-19, 24-27 (low) and 4-7, 12-15, ... (high): back in order.
    return _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Writes `rounds` key bytes per lane of the set. With 64 lanes, eight chains of multiplies are in flight at once,
// which hides the multiply's latency.
template <class LaneSet>
__attribute__((target("avx2"))) void MakeKeyAvx2(LaneSet& lanes, int shift, uint8_t* key, size_t rounds) {
    auto r = LoadLanes(lanes, shift);
    constexpr int kRegisters = sizeof(LaneSet::state) / (8 * sizeof(uint32_t));
    for (size_t round = 0; round < rounds; ++round)
        for (int first = 0; first < kRegisters; first += 4, key += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(key),
                                shift == 0 ? NextKey<false>(r, first) : NextKey<true>(r, first));
    StoreLanes(r, lanes);
}
#endif

using MakeKey = void (*)(Lanes&, int, uint8_t*, size_t);

MakeKey ChooseMakeKey(KeyPath path, int shift) {
#ifdef TARN_KEY_AVX2
    if (path != KeyPath::Plain && shift >= 0 && shift <= 7 && KeystreamUsesVectors()) return MakeKeyAvx2<Lanes>;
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
__attribute__((target("avx2"))) size_t XorSpreadAvx2(uint8_t* out, const uint8_t* key, size_t count, size_t stride) {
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

#ifdef TARN_KEY_AVX2
// The whole walk in 512-bit registers (AVX-512 with its byte permutes and expands): every 64-byte piece of the
// data is loaded once, takes each pass's key bytes spread to their places by one expand, and is stored once.
#define TARN_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")))

constexpr size_t kWideLanes = 64;
constexpr size_t kPiece = 64;
// 63 pieces: whole rounds of the 64 lanes for every stride that divides 63, so lanes carry on exactly.
constexpr size_t kWideBlock = kPiece * 63;
constexpr size_t kMaxWidePasses = 4;

struct WideLanes {
    alignas(64) uint32_t state[kWideLanes]; // lane j holds the state of value j of the next 64
    uint32_t multiplier = 1;                // A^64
    uint32_t increment = 0;                 // C64
};

WideLanes StartWideLanes(uint32_t seed) {
    return StartLanesOf<WideLanes>(seed);
}

// The 64 lanes in registers. The byte taken is byte 2 of the state shifted by the pass's shift (for a shift up
// to 7 it lies inside the value's bits 16..30); with a shift of 0 no shift is needed.
struct WideRegisters {
    __m512i s[4];
    __m512i multiplier;
    __m512i increment;
    __m512i pick; // byte 2 of dword j of a pair of registers, for bytes j and 32 + j
    __m128i by;
};

TARN_TARGET_AVX512 inline WideRegisters LoadWide(const WideLanes& lanes, int shift) {
    WideRegisters r;
    for (int i = 0; i < 4; ++i)
        r.s[i] = _mm512_load_si512(lanes.state + 16 * i);
    r.multiplier = _mm512_set1_epi32(static_cast<int>(lanes.multiplier));
    r.increment = _mm512_set1_epi32(static_cast<int>(lanes.increment));
    alignas(64) uint8_t pick[64];
    for (size_t j = 0; j < 64; ++j)
        pick[j] = static_cast<uint8_t>(4 * (j % 32) + 2);
    r.pick = _mm512_load_si512(pick);
    r.by = _mm_cvtsi32_si128(shift);
    return r;
}

TARN_TARGET_AVX512 inline void StoreWide(const WideRegisters& r, WideLanes& lanes) {
    for (int i = 0; i < 4; ++i)
        _mm512_store_si512(lanes.state + 16 * i, r.s[i]);
}

// The next 64 key bytes.
template <bool Shifted> TARN_TARGET_AVX512 inline __m512i NextWideKey(WideRegisters& r) {
    __m512i k[4];
    for (int i = 0; i < 4; ++i) {
        // The masked shift: GCC 12 warns of the plain one's undefined pass-through.
        k[i] = Shifted ? _mm512_maskz_srl_epi32(0xFFFF, r.s[i], r.by) : r.s[i];
        r.s[i] = _mm512_add_epi32(_mm512_mullo_epi32(r.s[i], r.multiplier), r.increment);
    }
    const __m512i low = _mm512_permutex2var_epi8(k[0], r.pick, k[1]);
    const __m512i high = _mm512_permutex2var_epi8(k[2], r.pick, k[3]);
    return _mm512_mask_blend_epi8(0xFFFFFFFF00000000ull, low, high);
}

// Writes `rounds` * 64 key bytes.
template <bool Shifted>
TARN_TARGET_AVX512 void MakeKeyAvx512(WideLanes& lanes, int shift, uint8_t* key, size_t rounds) {
    WideRegisters r = LoadWide(lanes, shift);
    for (size_t round = 0; round < rounds; ++round, key += kWideLanes)
        _mm512_storeu_si512(key, NextWideKey<Shifted>(r));
    StoreWide(r, lanes);
}

bool WideWalkFits(std::span<const KeystreamPass> passes) {
    return !passes.empty() && passes.size() <= kMaxWidePasses && passes[0].stride == 1 &&
           std::all_of(passes.begin(), passes.end(), [](const KeystreamPass& p) {
               return p.stride != 0 && 63 % p.stride == 0 && p.shift >= 0 && p.shift <= 7;
           });
}

// The AVX2 walk spreads a later pass's key bytes by tables made for the odd strides from 3 that divide 63 (and keeps
// a third of a block's key bytes per pass): a later pass that visits every byte takes the block walk instead.
bool NarrowWalkFits(std::span<const KeystreamPass> passes) {
    return WideWalkFits(passes) &&
           std::all_of(passes.begin() + 1, passes.end(), [](const KeystreamPass& p) { return p.stride >= 3; });
}

// A sparser pass's cursor over a block's key bytes.
struct WideCursor {
    const uint8_t* key;
    uint64_t pattern; // a bit at every stride-th place of a piece, from its first
    size_t stride;
    size_t first; // the place of the pass's next visited byte within the piece
};

// Lays the sparser passes' key bytes over one 64-byte piece; `valid` marks its bytes (all but in the last piece).
template <size_t Count>
TARN_TARGET_AVX512 inline __m512i XorSparseAvx512(__m512i x, WideCursor (&cursors)[Count], __mmask64 valid) {
    for (WideCursor& c : cursors) {
        const uint64_t places = c.pattern << c.first;
        x = _mm512_xor_si512(x, _mm512_maskz_expand_epi8(places & valid, _mm512_loadu_si512(c.key)));
        const size_t taken = static_cast<size_t>(__builtin_popcountll(places));
        c.key += taken;
        c.first = c.first + taken * c.stride - kPiece;
    }
    return x;
}

// One block of `n` bytes: the first pass visits every byte and makes its key in registers as it goes; the
// `Sparse` others lay the key bytes made for the block. The counts are fixed so that the cursors stay in
// registers. `Summed`: adds the block's bytes, as left, to `sum`.
template <size_t Sparse, bool Shifted, bool Summed>
TARN_TARGET_AVX512 void XorBlockAvx512(uint8_t* block, size_t n, WideLanes& dense, int shift, const WideCursor* start,
                                       uint64_t& sum) {
    WideCursor sparse[Sparse > 0 ? Sparse : 1];
    std::copy_n(start, Sparse, sparse);
    WideRegisters r = LoadWide(dense, shift);
    __m512i sums = _mm512_setzero_si512(); // eight running sums of byte groups
    size_t at = 0;
    // Plain loads and stores for the whole pieces: they stream faster than masked ones.
    for (; at + kPiece <= n; at += kPiece) {
        __m512i x = _mm512_xor_si512(_mm512_loadu_si512(block + at), NextWideKey<Shifted>(r));
        if constexpr (Sparse > 0) x = XorSparseAvx512(x, sparse, ~0ull);
        _mm512_storeu_si512(block + at, x);
        if constexpr (Summed) sums = _mm512_add_epi64(sums, _mm512_sad_epu8(x, _mm512_setzero_si512()));
    }
    if (at < n) {
        const __mmask64 valid = (1ull << (n - at)) - 1;
        __m512i x = _mm512_xor_si512(_mm512_maskz_loadu_epi8(valid, block + at), NextWideKey<Shifted>(r));
        if constexpr (Sparse > 0) x = XorSparseAvx512(x, sparse, valid);
        _mm512_mask_storeu_epi8(block + at, valid, x);
        if constexpr (Summed) {
            x = _mm512_maskz_mov_epi8(valid, x);
            sums = _mm512_add_epi64(sums, _mm512_sad_epu8(x, _mm512_setzero_si512()));
        }
    }
    StoreWide(r, dense);
    if constexpr (Summed) {
        // Through memory: GCC 12 warns of the reduction intrinsic's undefined pass-through.
        alignas(64) uint64_t parts[8];
        _mm512_store_si512(parts, sums);
        for (uint64_t part : parts)
            sum += part;
    }
}

using WideBlock = void (*)(uint8_t*, size_t, WideLanes&, int, const WideCursor*, uint64_t&);

template <bool Shifted, bool Summed> WideBlock ChooseWideBlock(size_t sparse) {
    switch (sparse) {
    case 0:
        return XorBlockAvx512<0, Shifted, Summed>;
    case 1:
        return XorBlockAvx512<1, Shifted, Summed>;
    case 2:
        return XorBlockAvx512<2, Shifted, Summed>;
    default:
        return XorBlockAvx512<3, Shifted, Summed>;
    }
}

// The walk when the first pass visits every byte (as the format's does) and the others' strides divide 63.
TARN_TARGET_AVX512 void XorKeystreamsAvx512(std::span<uint8_t> range, std::span<const KeystreamPass> passes,
                                            uint8_t* sum) {
    struct Sparse {
        WideLanes lanes;
        alignas(64) uint8_t key[kWideBlock + kPiece]; // a block's key bytes and the slack a whole-vector load reads
    };
    Sparse sparse[kMaxWidePasses - 1];
    const size_t count = passes.size() - 1;
    WideCursor cursors[kMaxWidePasses - 1];
    for (size_t k = 0; k < count; ++k) {
        const KeystreamPass& pass = passes[k + 1];
        sparse[k].lanes = StartWideLanes(pass.seed);
        std::fill_n(sparse[k].key + kWideBlock, kPiece, uint8_t{0});
        cursors[k] = {sparse[k].key, 0, pass.stride, 0};
        for (size_t at = 0; at < kPiece; at += pass.stride)
            cursors[k].pattern |= 1ull << at;
    }
    WideLanes dense = StartWideLanes(passes[0].seed);
    const int shift = passes[0].shift;
    const WideBlock walkBlock =
        sum ? (shift == 0 ? ChooseWideBlock<false, true>(count) : ChooseWideBlock<true, true>(count))
            : (shift == 0 ? ChooseWideBlock<false, false>(count) : ChooseWideBlock<true, false>(count));
    uint64_t total = 0;
    for (size_t start = 0; start < range.size(); start += kWideBlock) {
        const size_t n = std::min(kWideBlock, range.size() - start);
        for (size_t k = 0; k < count; ++k) {
            const KeystreamPass& pass = passes[k + 1];
            const size_t rounds = ((n - 1) / pass.stride + kWideLanes) / kWideLanes;
            if (pass.shift == 0)
                MakeKeyAvx512<false>(sparse[k].lanes, pass.shift, sparse[k].key, rounds);
            else
                MakeKeyAvx512<true>(sparse[k].lanes, pass.shift, sparse[k].key, rounds);
            cursors[k].key = sparse[k].key;
            cursors[k].first = 0;
        }
        walkBlock(range.data() + start, n, dense, shift, cursors, total);
    }
    if (sum) *sum = static_cast<uint8_t>(total);
}

// The same one-pass walk in 256-bit registers, for CPUs with AVX2 but not the byte permutes above: the first
// pass's key is made in registers as each 32-byte piece is laid; each sparser pass's key bytes, made for the
// block, reach their places in each 16-byte half by one byte shuffle. The strides divide 63, so they are odd:
// piece i of a block has the phase i mod stride, and every `stride` pieces take 32 key bytes.
constexpr size_t kNarrowPiece = 32;
constexpr size_t kNarrowBlock = kWideLanes * 63; // whole rounds of 64 lanes for every stride that divides 63

struct NarrowSpread {
    alignas(32) uint8_t masks[63][32]; // [phase]: the shuffle of a piece, by half (0x80: no key byte there)
    uint8_t offsets[63][2];            // [phase]: the first key byte of each half, within the phase cycle's 32
};

// The spreads of the strides 3, 9, 7, 21 and 63, made on first use.
const NarrowSpread& NarrowSpreadOf(size_t stride) {
    static const std::vector<NarrowSpread> tables = [] {
        std::vector<NarrowSpread> made(64);
        for (size_t stride = 3; stride <= 63; stride += 2) {
            if (63 % stride != 0) continue;
            NarrowSpread& t = made[stride];
            for (size_t phase = 0; phase < stride; ++phase)
                for (size_t half = 0; half < 2; ++half) {
                    const size_t q = kNarrowPiece * phase + 16 * half; // the half's first place in the cycle
                    const size_t first = (q + stride - 1) / stride;
                    t.offsets[phase][half] = static_cast<uint8_t>(first);
                    for (size_t j = 0; j < 16; ++j)
                        t.masks[phase][16 * half + j] =
                            (q + j) % stride == 0 ? static_cast<uint8_t>((q + j) / stride - first) : 0x80;
                }
        }
        return made;
    }();
    return tables[stride];
}

struct NarrowCursor {
    const uint8_t* key; // the key bytes of the current phase cycle
    const NarrowSpread* spread;
    size_t stride;
    size_t phase;
};

// One piece: `x` with the first pass's key bytes from registers `first`..`first` + 3 and each sparser pass's bytes
// laid over it.
template <size_t Sparse, bool Shifted>
__attribute__((target("avx2"))) inline __m256i XorPieceAvx2(__m256i x, LaneRegisters<8>& dense, int first,
                                                            NarrowCursor (&cursors)[Sparse > 0 ? Sparse : 1]) {
    x = _mm256_xor_si256(x, NextKey<Shifted>(dense, first));
    for (size_t k = 0; k < Sparse; ++k) {
        NarrowCursor& c = cursors[k];
        const uint8_t* offsets = c.spread->offsets[c.phase];
        const __m256i key = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(c.key + offsets[1]),
                                                reinterpret_cast<const __m128i*>(c.key + offsets[0]));
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(c.spread->masks[c.phase]));
        x = _mm256_xor_si256(x, _mm256_shuffle_epi8(key, mask));
        if (++c.phase == c.stride) {
            c.phase = 0;
            c.key += kNarrowPiece;
        }
    }
    return x;
}

// The format's own passes (strides 3 and 7 after the dense one) repeat their spreads every 21 pieces. Whole runs of
// 42 pieces (an even count, so the dense lanes' rounds stay whole) are laid with every key offset and shuffle
// fixed: no cursor is kept, and each sparser pass costs a piece one broadcast load, one shuffle and one xor.
constexpr size_t kFormatPieces = 42;
constexpr size_t kFormatRun = kFormatPieces * kNarrowPiece; // 1,344 bytes: a third of a block

template <size_t Stride> struct FormatSpread {
    // [piece]: the shuffle of the piece's 32 bytes from the 16 key bytes at its offset (0x80: no key byte there)
    alignas(32) uint8_t masks[kFormatPieces][kNarrowPiece]{};
    uint16_t offsets[kFormatPieces]{}; // [piece]: its first key byte within the run's
    constexpr FormatSpread() {
        for (size_t p = 0; p < kFormatPieces; ++p) {
            const size_t q = kNarrowPiece * p;
            const size_t first = (q + Stride - 1) / Stride;
            offsets[p] = static_cast<uint16_t>(first);
            for (size_t j = 0; j < kNarrowPiece; ++j)
                masks[p][j] = (q + j) % Stride == 0 ? static_cast<uint8_t>((q + j) / Stride - first) : 0x80;
        }
    }
};
template <size_t Stride> inline constexpr FormatSpread<Stride> kFormatSpread{};
static_assert(kNarrowPiece / 3 + 1 <= 16, "a piece's key bytes of stride 3 fit one 16-byte load");

template <size_t Stride, size_t P>
__attribute__((target("avx2"), always_inline)) inline __m256i FormatSpreadKey(const uint8_t* key) {
    const __m256i bytes = _mm256_broadcastsi128_si256(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(key + kFormatSpread<Stride>.offsets[P])));
    return _mm256_shuffle_epi8(bytes,
                               _mm256_load_si256(reinterpret_cast<const __m256i*>(kFormatSpread<Stride>.masks[P])));
}

template <bool Shifted, bool Summed, size_t P>
__attribute__((target("avx2"), always_inline)) inline void LayFormatPiece(uint8_t* run, LaneRegisters<8>& dense,
                                                                          const uint8_t* key3, const uint8_t* key7,
                                                                          __m256i& sums) {
    __m256i* piece = reinterpret_cast<__m256i*>(run + kNarrowPiece * P);
    __m256i x = _mm256_xor_si256(_mm256_loadu_si256(piece), NextKey<Shifted>(dense, P % 2 == 0 ? 0 : 4));
    x = _mm256_xor_si256(x, FormatSpreadKey<3, P>(key3));
    x = _mm256_xor_si256(x, FormatSpreadKey<7, P>(key7));
    _mm256_storeu_si256(piece, x);
    if constexpr (Summed) sums = _mm256_add_epi64(sums, _mm256_sad_epu8(x, _mm256_setzero_si256()));
}

template <bool Shifted, bool Summed, size_t... P>
__attribute__((target("avx2"), always_inline)) inline void LayFormatRun(uint8_t* run, LaneRegisters<8>& dense,
                                                                        const uint8_t* key3, const uint8_t* key7,
                                                                        __m256i& sums, std::index_sequence<P...>) {
    (LayFormatPiece<Shifted, Summed, P>(run, dense, key3, key7, sums), ...);
}

// One block of `n` bytes; the first pass's 64 lanes give two pieces a round. `Summed`: adds the block's bytes,
// as left, to `sum`.
template <size_t Sparse, bool Shifted, bool Summed>
__attribute__((target("avx2"))) void XorBlockAvx2(uint8_t* block, size_t n, LaneRegisters<8>& lanes,
                                                  const NarrowCursor* start, uint64_t& sum) {
    LaneRegisters<8> dense = lanes; // a local copy: the compiler keeps what it can of it in registers
    NarrowCursor cursors[Sparse > 0 ? Sparse : 1];
    std::copy_n(start, Sparse, cursors);
    __m256i sums = _mm256_setzero_si256(); // four running sums of byte groups
    auto lay = [&](uint8_t * at, int first) __attribute__((target("avx2"), always_inline)) {
        __m256i* piece = reinterpret_cast<__m256i*>(at);
        const __m256i x = XorPieceAvx2<Sparse, Shifted>(_mm256_loadu_si256(piece), dense, first, cursors);
        _mm256_storeu_si256(piece, x);
        if constexpr (Summed) sums = _mm256_add_epi64(sums, _mm256_sad_epu8(x, _mm256_setzero_si256()));
    };
    size_t at = 0;
    if constexpr (Sparse == 2) {
        NarrowCursor& c3 = cursors[0];
        NarrowCursor& c7 = cursors[1];
        if (c3.stride == 3 && c7.stride == 7 && c3.phase == 0 && c7.phase == 0)
            for (; at + kFormatRun <= n; at += kFormatRun) {
                LayFormatRun<Shifted, Summed>(block + at, dense, c3.key, c7.key, sums,
                                              std::make_index_sequence<kFormatPieces>());
                c3.key += kFormatRun / 3;
                c7.key += kFormatRun / 7;
            }
    }
    for (; at + 2 * kNarrowPiece <= n; at += 2 * kNarrowPiece) {
        lay(block + at, 0);
        lay(block + at + kNarrowPiece, 4);
    }
    // Only the last block ends inside a round.
    int first = 0;
    if (at + kNarrowPiece <= n) {
        lay(block + at, 0);
        at += kNarrowPiece;
        first = 4;
    }
    if (at < n) {
        // The last, partial piece goes through a whole one: no load or store outside the range.
        alignas(32) uint8_t last[kNarrowPiece] = {};
        std::copy(block + at, block + n, last);
        __m256i* piece = reinterpret_cast<__m256i*>(last);
        _mm256_store_si256(piece, XorPieceAvx2<Sparse, Shifted>(_mm256_load_si256(piece), dense, first, cursors));
        std::copy(last, last + (n - at), block + at);
        if constexpr (Summed) sum += ByteSum(std::span<const uint8_t>(last, n - at));
    }
    lanes = dense;
    if constexpr (Summed) {
        alignas(32) uint64_t parts[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sums);
        for (uint64_t part : parts)
            sum += part;
    }
}

using NarrowBlock = void (*)(uint8_t*, size_t, LaneRegisters<8>&, const NarrowCursor*, uint64_t&);

template <bool Shifted, bool Summed> NarrowBlock ChooseNarrowBlock(size_t sparse) {
    switch (sparse) {
    case 0:
        return XorBlockAvx2<0, Shifted, Summed>;
    case 1:
        return XorBlockAvx2<1, Shifted, Summed>;
    case 2:
        return XorBlockAvx2<2, Shifted, Summed>;
    default:
        return XorBlockAvx2<3, Shifted, Summed>;
    }
}

// The walk when the first pass visits every byte and the others' strides divide 63 (as WideWalkFits says).
// Every lane set has 64 lanes: a block is whole rounds of them for every such stride.
__attribute__((target("avx2"))) void XorKeystreamsAvx2(std::span<uint8_t> range, std::span<const KeystreamPass> passes,
                                                       uint8_t* sum) {
    struct Sparse {
        WideLanes lanes;
        // A block's key bytes (at most one in three of its bytes) and the slack a half's 16-byte load reads.
        alignas(32) uint8_t key[kNarrowBlock / 3 + 2 * kNarrowPiece];
    };
    Sparse sparse[kMaxWidePasses - 1];
    const size_t count = passes.size() - 1;
    NarrowCursor cursors[kMaxWidePasses - 1];
    for (size_t k = 0; k < count; ++k) {
        const KeystreamPass& pass = passes[k + 1];
        sparse[k].lanes = StartWideLanes(pass.seed);
        std::fill(std::begin(sparse[k].key), std::end(sparse[k].key), uint8_t{0});
        cursors[k] = {sparse[k].key, &NarrowSpreadOf(pass.stride), pass.stride, 0};
    }
    LaneRegisters<8> dense = LoadLanes(StartWideLanes(passes[0].seed), passes[0].shift);
    const bool shifted = passes[0].shift != 0;
    const NarrowBlock walkBlock =
        sum ? (shifted ? ChooseNarrowBlock<true, true>(count) : ChooseNarrowBlock<false, true>(count))
            : (shifted ? ChooseNarrowBlock<true, false>(count) : ChooseNarrowBlock<false, false>(count));
    uint64_t total = 0;
    for (size_t start = 0; start < range.size(); start += kNarrowBlock) {
        const size_t n = std::min(kNarrowBlock, range.size() - start);
        for (size_t k = 0; k < count; ++k) {
            const KeystreamPass& pass = passes[k + 1];
            const size_t keys = (n - 1) / pass.stride + 1;
            MakeKeyAvx2(sparse[k].lanes, pass.shift, sparse[k].key, (keys + kWideLanes - 1) / kWideLanes);
            cursors[k].key = sparse[k].key;
            cursors[k].phase = 0;
        }
        walkBlock(range.data() + start, n, dense, cursors, total);
    }
    if (sum) *sum = static_cast<uint8_t>(total);
}
#endif

} // namespace

namespace {
KeyPath fastestAllowed = KeyPath::Fastest;
} // namespace

KeyPath FastestAllowed() {
    return fastestAllowed;
}

void AllowFastestKeyPath(KeyPath path) {
    fastestAllowed = path;
    AllowAvx2(path != KeyPath::Plain);
}

bool KeystreamUsesVectors() {
    return UseAvx2();
}

bool CpuHasAvx512Bytes() {
#ifdef TARN_KEY_AVX2
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2");
    return has;
#else
    return false;
#endif
}

void XorKeystreams(std::span<uint8_t> range, std::span<const KeystreamPass> passes, KeyPath path, uint8_t* sum) {
#ifdef TARN_KEY_AVX2
    if (path == KeyPath::Fastest) path = FastestAllowed();
    if (path == KeyPath::Fastest && CpuHasAvx512Bytes() && WideWalkFits(passes)) {
        XorKeystreamsAvx512(range, passes, sum);
        return;
    }
    if (path != KeyPath::Plain && KeystreamUsesVectors() && NarrowWalkFits(passes)) {
        XorKeystreamsAvx2(range, passes, sum);
        return;
    }
#endif
    // A block is whole rounds of the 32 lanes for every stride that divides 126, so each pass's lanes
    // carry on from block to block exactly.
    constexpr size_t kFusedBlock = kLanes * 126; // 4,032 bytes: strides 1, 2, 3, 6, 7, 9, 14, ...
    const bool fits = std::all_of(passes.begin(), passes.end(),
                                  [](const KeystreamPass& p) { return p.stride != 0 && 126 % p.stride == 0; });
    if (!fits || passes.size() > 8) {
        for (const KeystreamPass& pass : passes)
            XorKeystream(range, pass.stride, pass.seed, pass.shift, path);
        if (sum) *sum = ByteSum(range);
        return;
    }
    if (sum) *sum = 0;
    if (range.empty()) return;
    Lanes lanes[8];
    MakeKey makeKey[8];
    for (size_t k = 0; k < passes.size(); ++k) {
        lanes[k] = StartLanes(passes[k].seed);
        makeKey[k] = ChooseMakeKey(path, passes[k].shift);
    }
    const bool vectors = path != KeyPath::Plain && KeystreamUsesVectors();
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
        if (sum) *sum = static_cast<uint8_t>(*sum + ByteSum(range.subspan(start, n)));
    }
}

uint32_t AdvanceCrtState(uint32_t state, uint64_t steps) {
    // state * a + c, with (a, c) the map of 1, 2, 4, ... steps.
    uint32_t a = kMultiplier, c = kIncrement;
    for (; steps != 0; steps >>= 1) {
        if (steps & 1) state = state * a + c;
        c = c * a + c;
        a *= a;
    }
    return state;
}

void XorKeystreamsFrom(std::span<uint8_t> range, uint64_t offset, std::span<const KeystreamPass> passes, uint8_t* sum) {
    // Each pass starts from the state its walk over the span has reached at its first byte in the range.
    KeystreamPass few[8];
    std::vector<KeystreamPass> many;
    std::span<KeystreamPass> moved(few, std::min(passes.size(), std::size(few)));
    if (passes.size() > std::size(few)) {
        many.resize(passes.size());
        moved = many;
    }
    bool together = true;
    for (size_t k = 0; k < passes.size(); ++k) {
        moved[k] = passes[k];
        const size_t stride = passes[k].stride;
        if (stride == 0) continue;
        moved[k].seed = AdvanceCrtState(passes[k].seed, offset / stride + (offset % stride != 0 ? 1 : 0));
        together = together && offset % stride == 0;
    }
    if (together) {
        XorKeystreams(range, moved, KeyPath::Fastest, sum);
        return;
    }
    // The offset falls inside some pass's stride: that pass's first byte lies further in, so each pass walks alone.
    for (const KeystreamPass& pass : moved) {
        if (pass.stride == 0) continue;
        const auto skip = static_cast<size_t>((pass.stride - offset % pass.stride) % pass.stride);
        if (skip < range.size())
            XorKeystreams(range.subspan(skip), std::span<const KeystreamPass>(&pass, 1), KeyPath::Fastest);
    }
    if (sum) *sum = ByteSum(range);
}

void XorKeystream(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift, KeyPath path) {
    if (range.empty() || stride == 0) return;
    const MakeKey makeKey = ChooseMakeKey(path, shift);
    Lanes lanes = StartLanes(seed);
    const bool vectors = path != KeyPath::Plain && KeystreamUsesVectors();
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
