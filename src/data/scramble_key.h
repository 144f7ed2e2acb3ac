// The key of the data-file scrambling: the values of the C runtime's generator, one per visited byte,
// made many at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarn {

// How the key is made: the fastest way this CPU offers (AVX-512 byte permutes, else AVX2), at most AVX2, or the
// plain C++ one (all give the same bytes; the choice exists so that a test can compare them).
enum class KeyPath { Fastest, Avx2, Plain };

// Exclusive-ors every `stride`-th byte of `range` (from its first) with the generator's values, seeded by
// `seed`, shifted right by `shift` and cut to a byte: the same bytes as stepping CrtRandom once per visited
// byte.
void XorKeystream(std::span<uint8_t> range, size_t stride, uint32_t seed, int shift, KeyPath path = KeyPath::Fastest);

// One pass of the scrambling: every `stride`-th byte from the first, with the generator seeded by `seed`; a
// stride of 0 visits nothing. `shift` is 0 to 31.
struct KeystreamPass {
    size_t stride = 1;
    uint32_t seed = 0;
    int shift = 0;
};
// The same bytes as XorKeystream for each pass in turn, in one walk over the range: every block of it
// takes all the passes while it is in the cache. `sum`, when given, receives the 8-bit sum of the range's
// bytes as left (ByteSum), taken in the same walk.
void XorKeystreams(std::span<uint8_t> range, std::span<const KeystreamPass> passes, KeyPath path = KeyPath::Fastest,
                   uint8_t* sum = nullptr);

// The generator's state after `steps` steps from `state` (the steps composed by squaring: no walk).
uint32_t AdvanceCrtState(uint32_t state, uint64_t steps);

// XorKeystreams over the part `range` of a longer span that begins `offset` bytes into it: the same bytes as the
// walk over the whole span leaves there, so that a span can be walked piece by piece as its bytes arrive. Pieces
// whose offsets are multiples of every pass's stride take the one walk; others take the passes one by one.
void XorKeystreamsFrom(std::span<uint8_t> range, uint64_t offset, std::span<const KeystreamPass> passes,
                       uint8_t* sum = nullptr);

// What KeyPath::Fastest may use in the whole process (Fastest: whatever the CPU has). Benchmarks and tests set
// Avx2 to measure or check the AVX2 walk on a CPU that has more, and Plain to check the base forms (the xor
// routines' too).
void AllowFastestKeyPath(KeyPath path);
KeyPath FastestAllowed();

// True when KeyPath::Fastest uses vector instructions on this CPU.
bool KeystreamUsesVectors();
// True when this CPU has the AVX-512 byte permutes and expands of the widest walk.
bool CpuHasAvx512Bytes();

} // namespace tarn
