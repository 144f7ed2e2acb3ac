// The bounded LZ decoder of archive entries.
#include "data/archive_lz.h"

#include <algorithm>
#include <array>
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

// Where the block is decoded up to: input and output positions.
struct LzCursor {
    size_t in = kArchiveLzHeadSize;
    size_t out = 0;
};

// The longest escape unit: escape, code, extension and three distance bytes, read as four.
constexpr size_t kMaxUnitRead = 7;
// Room the roomy path keeps past a copy for its whole-piece stores.
constexpr size_t kCopySlack = 32;

// One bit per byte of the 16 at `p` that equals `escape`, the lowest bit for the first byte.
#ifdef __SSE2__
unsigned EscapeBits(const uint8_t* p, __m128i escapes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
}
#else
unsigned EscapeBits(const uint8_t* p, uint64_t escapes) {
    // The high bit of each zero byte of the difference; a borrow only marks bytes above a real match.
    constexpr uint64_t kLow = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    unsigned bits = 0;
    for (int half = 0; half < 2; ++half) {
        uint64_t word;
        std::memcpy(&word, p + 8 * half, 8);
        word ^= escapes;
        uint64_t zero = (word - kLow) & ~word & kHigh;
        for (int k = 0; zero; ++k, zero >>= 8)
            if (zero & 0x80) bits |= 1u << (8 * half + k);
    }
    return bits;
}
#endif

// For a distance d of 1 to 15: which of the last d bytes each byte of a 16-byte pattern repeats, and the largest
// multiple of d within 16 (the stride at which that pattern can be stored again without breaking the period).
struct RepeatTable {
    std::array<std::array<uint8_t, 16>, 16> index{};
    std::array<uint8_t, 16> stride{};
};
constexpr RepeatTable kRepeat = [] {
    RepeatTable table;
    for (size_t d = 1; d < 16; ++d) {
        for (size_t k = 0; k < 16; ++k)
            table.index[d][k] = static_cast<uint8_t>(k % d);
        table.stride[d] = static_cast<uint8_t>(16 / d * d);
    }
    return table;
}();

// Decodes whole units while both buffers have room for 16-byte loads and stores past them, and stops at the
// first unit that needs the exact checks (too near an end, or damaged) with the cursor at its start.
void DecodeRoomy(std::span<const uint8_t> stream, std::span<uint8_t> output, uint8_t escape, LzCursor& cursor) {
    const uint8_t* in = stream.data();
    const size_t end = stream.size();
    uint8_t* dst = output.data();
    const size_t capacity = output.size();
    size_t ip = cursor.in;
    size_t op = cursor.out;
#ifdef __SSE2__
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
#else
    const uint64_t escapes = escape * uint64_t{0x0101010101010101u};
#endif
    while (end - ip >= 16 && capacity - op >= 16) {
        // A branch, not a search, decides whether plain bytes come next: most units follow another unit, and a
        // predicted branch keeps the next unit's reads off the chain of this one's.
        if (in[ip] != escape) {
            // Plain bytes up to the next escape, 16 at a time; the bytes past the escape are written over later.
            std::memcpy(dst + op, in + ip, 16);
            const unsigned escapeBits = EscapeBits(in + ip, escapes);
            if (!escapeBits) {
                ip += 16;
                op += 16;
                continue;
            }
            const auto run = static_cast<size_t>(__builtin_ctz(escapeBits));
            ip += run;
            op += run;
            if (end - ip < kMaxUnitRead) break;
        }
        unsigned code = in[ip + 1];
        if (code == escape) {
            dst[op++] = escape; // op + 16 fitted before the run of at most 15
            ip += 2;
            continue;
        }
        code -= code > escape ? 1 : 0;
        const unsigned select = code & 3;
        if (__builtin_expect(select == 3, 0)) break;
        const size_t extended = (code >> 2) & 1;
        size_t at = ip + 2;
        const size_t length = (code >> 3) + extended * in[at] * 32 + 4;
        at += extended;
        const size_t distance = (Le32(in + at) & (0xFFFFFFu >> (8 * (2 - select)))) + 1;
        at += select + 1;
        if (__builtin_expect(distance > op || length + kCopySlack > capacity - op, 0)) break;
        ip = at;
        uint8_t* target = dst + op;
        const uint8_t* source = target - distance;
        op += length;
        if (distance >= 16) {
            // Each piece's source ends before the piece, so overlaps repeat as they must; the pieces may run
            // past the copy into room the output still has.
            std::memcpy(target, source, 16);
            std::memcpy(target + 16, source + 16, 16);
            for (size_t i = 32; i < length; i += 16)
                std::memcpy(target + i, source + i, 16);
        } else {
            // A short period: its 16-byte pattern is built once and stored at a stride that keeps it.
            alignas(16) uint8_t pattern[16];
            if (distance == 1) {
                std::memset(pattern, *source, 16);
            } else {
                for (size_t k = 0; k < 16; ++k)
                    pattern[k] = source[kRepeat.index[distance][k]];
            }
            const size_t stride = kRepeat.stride[distance];
            for (size_t i = 0; i < length; i += stride)
                std::memcpy(target + i, pattern, 16);
        }
    }
    cursor.in = ip;
    cursor.out = op;
}

// Decodes one unit, or one run of plain bytes, with every bound checked exactly. False for a damaged unit.
bool DecodeExact(std::span<const uint8_t> stream, std::span<uint8_t> output, uint8_t escape, LzCursor& cursor) {
    const uint8_t* in = stream.data();
    const size_t end = stream.size();
    uint8_t* dst = output.data();
    const size_t capacity = output.size();
    size_t& ip = cursor.in;
    size_t& op = cursor.out;
    if (in[ip] != escape) {
        const void* found = std::memchr(in + ip, escape, end - ip);
        const size_t run = (found ? static_cast<const uint8_t*>(found) - in : end) - ip;
        if (run > capacity - op) return false;
        std::memcpy(dst + op, in + ip, run);
        op += run;
        ip += run;
        return true;
    }
    ++ip; // the escape byte
    if (ip >= end) return false;
    unsigned code = in[ip++];
    if (code == escape) {
        if (op >= capacity) return false;
        dst[op++] = escape;
        return true;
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
    op += length;
    if (distance >= length) {
        std::memcpy(target, source, length);
        return true;
    }
    // Overlapping: the last `distance` bytes repeat. The first period comes from before the target; then what
    // is already written doubles, each copy clear of its own source.
    std::memcpy(target, source, distance);
    for (size_t done = distance; done < length;) {
        const size_t n = std::min(done, length - done);
        std::memcpy(target + done, target, n);
        done += n;
    }
    return true;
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
    const auto stream = block.first(static_cast<size_t>(encodedSize));
    LzCursor cursor;
    while (cursor.in < stream.size()) {
        DecodeRoomy(stream, out, escape, cursor);
        if (cursor.in < stream.size() && !DecodeExact(stream, out, escape, cursor)) return false;
    }
    return cursor.out == out.size();
}

} // namespace tarn
