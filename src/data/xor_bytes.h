// Exclusive-or of a block of key bytes over data, in the widest vector registers the CPU offers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn {

// data[i] ^= key[i] for i < count. The ranges may not overlap.
void XorBytes(uint8_t* data, const uint8_t* key, size_t count);
// out[i] = source[i] ^ key[i] for i < count: a copy and the exclusive-or in one pass. No two ranges may overlap.
void XorBytesCopy(uint8_t* out, const uint8_t* source, const uint8_t* key, size_t count);

// True when this CPU has AVX2 (checked once).
bool CpuHasAvx2();
// True when the xor and scrambling routines take their AVX2 forms: the CPU has them and they are allowed. Tests
// disallow them to check the base forms on a CPU that has AVX2.
bool UseAvx2();
void AllowAvx2(bool allowed);

} // namespace tarn
