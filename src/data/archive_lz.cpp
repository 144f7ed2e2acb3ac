// The bounded LZ decoder of archive entries.
#include "data/archive_lz.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tarn {

namespace {
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
} // namespace

int64_t ArchiveLzDecodedSize(std::span<const uint8_t> block) {
    if (block.size() < kArchiveLzHeadSize) return -1;
    return Le32(block.data());
}

bool DecodeArchiveLz(std::span<const uint8_t> block, std::span<uint8_t> out) {
    if (block.size() < kArchiveLzHeadSize) return false;
    const uint64_t decodedSize = Le32(block.data());
    const uint64_t encodedSize = Le32(block.data() + 4);
    if (decodedSize != out.size() || encodedSize < kArchiveLzHeadSize || encodedSize > block.size()) return false;
    const uint8_t escape = block[8];
    const uint8_t* in = block.data();
    const size_t end = static_cast<size_t>(encodedSize);
    uint8_t* dst = out.data();
    const size_t capacity = out.size();
    size_t ip = kArchiveLzHeadSize;
    size_t op = 0;
#ifdef __SSE2__
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
#endif
    while (ip < end) {
        if (in[ip] != escape) {
#ifdef __SSE2__
            // Short runs, 16 bytes at a time while both buffers have room for whole vectors: the bytes
            // up to the first escape count, the rest of the vector is written over later.
            if (end - ip >= 16 && capacity - op >= 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + ip));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + op), bytes);
                const auto escapeBits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
                const size_t run = escapeBits ? static_cast<size_t>(__builtin_ctz(escapeBits)) : 16;
                op += run;
                ip += run;
                continue;
            }
#endif
            // A run of plain bytes goes over in one copy, up to the next escape byte.
            const void* found = std::memchr(in + ip, escape, end - ip);
            const size_t run = (found ? static_cast<const uint8_t*>(found) - in : end) - ip;
            if (run > capacity - op) return false;
            std::memcpy(dst + op, in + ip, run);
            op += run;
            ip += run;
            continue;
        }
        ++ip; // the escape byte
        if (ip >= end) return false;
        unsigned code = in[ip++];
        if (code == escape) {
            if (op >= capacity) return false;
            dst[op++] = escape;
            continue;
        }
        if (code > escape) --code;
        size_t length = code >> 3;
        if (code & 4) {
            if (ip >= end) return false;
            length += static_cast<size_t>(in[ip++]) * 32;
        }
        length += 4;
        const unsigned select = code & 3;
        if (select == 3 || ip + select + 1 > end) return false;
        size_t distance = in[ip];
        if (select >= 1) distance |= static_cast<size_t>(in[ip + 1]) << 8;
        if (select >= 2) distance |= static_cast<size_t>(in[ip + 2]) << 16;
        ip += select + 1;
        distance += 1;
        if (distance > op || length > capacity - op) return false;
        uint8_t* target = dst + op;
        const uint8_t* source = target - distance;
        if (distance >= 16 && capacity - op >= length + 15) {
            // 16 bytes at a time: each piece's source ends before the piece, so overlaps repeat as they
            // must; the last piece may write past the match into room the output still has.
            for (size_t i = 0; i < length; i += 16)
                std::memcpy(target + i, source + i, 16);
        } else if (distance >= length) {
            std::memcpy(target, source, length);
        } else if (distance == 1) {
#ifdef __SSE2__
            if (capacity - op >= length + 15) {
                const __m128i repeated = _mm_set1_epi8(static_cast<char>(*source));
                for (size_t i = 0; i < length; i += 16)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), repeated);
            } else
#endif
                std::memset(target, *source, length);
        } else {
            // Overlapping: the last `distance` bytes repeat. The first period comes from before the
            // target; then what is already written doubles, each copy clear of its own source.
            std::memcpy(target, source, distance);
            size_t done = distance;
            while (done < length) {
                const size_t n = std::min(done, length - done);
                std::memcpy(target + done, target, n);
                done += n;
            }
        }
        op += length;
    }
    return op == capacity;
}

} // namespace tarn
