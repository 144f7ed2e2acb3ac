// The key exclusive-or: one plain loop, compiled once for the base instruction set and once for AVX2.
#include "data/xor_bytes.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// This is defined only for x86-64 under GCC or Clang, where the target attribute and
// __builtin_cpu_supports are available.
#define TARN_XOR_AVX2 1
#endif

namespace tarn {

namespace {

// The loop the compiler turns into vector code: `restrict` tells it the two ranges do not overlap.
[[gnu::always_inline]] inline void XorLoop(uint8_t* __restrict data, const uint8_t* __restrict key, size_t count) {
    // The loop is always inlined, so each caller compiles its own copy for that caller's
    // instruction set, plain or AVX2.
    for (size_t i = 0; i < count; ++i)
        data[i] ^= key[i];
}

[[gnu::always_inline]] inline void XorCopyLoop(uint8_t* __restrict out, const uint8_t* __restrict source,
                                               const uint8_t* __restrict key, size_t count) {
    for (size_t i = 0; i < count; ++i)
        out[i] = source[i] ^ key[i];
}

void XorPlain(uint8_t* data, const uint8_t* key, size_t count) {
    XorLoop(data, key, count);
}

void XorCopyPlain(uint8_t* out, const uint8_t* source, const uint8_t* key, size_t count) {
    XorCopyLoop(out, source, key, count);
}

#ifdef TARN_XOR_AVX2
// The target attribute lets the inlined loop use AVX2 in this function alone; it may run only
// where UseAvx2 holds.
__attribute__((target("avx2"))) void XorAvx2(uint8_t* data, const uint8_t* key, size_t count) {
    XorLoop(data, key, count);
}

__attribute__((target("avx2"))) void XorCopyAvx2(uint8_t* out, const uint8_t* source, const uint8_t* key,
                                                 size_t count) {
    XorCopyLoop(out, source, key, count);
}
#endif

// This starts true. AllowAvx2 sets it, and UseAvx2 reads it on every call, so a change takes
// effect at the next xor.
bool avx2Allowed = true;

} // namespace

bool CpuHasAvx2() {
#ifdef TARN_XOR_AVX2
    // The function-local static runs the CPU query once, on the first call.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
#else
    return false;
#endif
}

bool UseAvx2() {
    return avx2Allowed && CpuHasAvx2();
}

void AllowAvx2(bool allowed) {
    avx2Allowed = allowed;
}

void XorBytes(uint8_t* data, const uint8_t* key, size_t count) {
#ifdef TARN_XOR_AVX2
    // The AVX2 form returns here; otherwise the base form runs.
    if (UseAvx2()) return XorAvx2(data, key, count);
#endif
    XorPlain(data, key, count);
}

void XorBytesCopy(uint8_t* out, const uint8_t* source, const uint8_t* key, size_t count) {
#ifdef TARN_XOR_AVX2
    if (UseAvx2()) return XorCopyAvx2(out, source, key, count);
#endif
    XorCopyPlain(out, source, key, count);
}

} // namespace tarn
