// A greedy LZ encoder producing the block format the archive reader decodes.
#include "lz_encoder.h"

#include <array>
#include <cstring>

namespace tarn::test {

namespace {

// Shorter matches are written as literals; the hash reads exactly these four bytes.
constexpr size_t kMinMatch = 4;
// The longest length a match can encode: 31 from the code byte's five length bits, 255 * 32 from
// the extension byte, plus the implied 4, 8195 in all.
constexpr size_t kMaxMatch = 31 + 255 * 32 + 4;
constexpr size_t kMaxDistance = 1u << 24;
constexpr int kHashBits = 16;
constexpr int kChainTries = 16;

uint32_t Hash4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeArchiveLz(std::span<const uint8_t> data) {
    std::array<size_t, 256> counts{};
    for (uint8_t b : data)
        ++counts[b];
    // The least frequent byte becomes the escape, the lowest value winning ties, so as few
    // literals as possible have to be doubled; for empty data every count is 0 and the escape is
    // 0.
    uint8_t escape = 0;
    for (int b = 1; b < 256; ++b)
        if (counts[b] < counts[escape]) escape = static_cast<uint8_t>(b);

    // Nine head bytes: the input size and the whole block size as little-endian 32-bit values,
    // filled in at the end, then the escape byte.
    std::vector<uint8_t> out(9, 0);
    out.reserve(data.size() + data.size() / 8 + 16);
    out[8] = escape;
    // Hash chains: head holds the latest position for each hash and previous links each position
    // to the one before it with that hash, -1 ending a chain; positions go in rising order, so a
    // chain runs to ever larger distances.
    std::vector<int64_t> head(size_t{1} << kHashBits, -1);
    std::vector<int64_t> previous(data.size(), -1);
    auto insert = [&](size_t at) {
        if (at + kMinMatch > data.size()) return;
        const uint32_t h = Hash4(data.data() + at);
        previous[at] = head[h];
        head[h] = static_cast<int64_t>(at);
    };

    size_t i = 0;
    while (i < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        if (i + kMinMatch <= data.size()) {
            int64_t candidate = head[Hash4(data.data() + i)];
            for (int tries = 0; candidate >= 0 && tries < kChainTries; ++tries, candidate = previous[candidate]) {
                const size_t distance = i - static_cast<size_t>(candidate);
                // Every later candidate on the chain is farther still, so the walk can stop here.
                if (distance > kMaxDistance) break;
                size_t length = 0;
                const size_t limit = std::min(kMaxMatch, data.size() - i);
                while (length < limit && data[candidate + length] == data[i + length])
                    ++length;
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                }
            }
        }
        if (bestLength >= kMinMatch) {
            const size_t field = bestLength - kMinMatch;
            const size_t low = field & 31, extension = field >> 5;
            const size_t d = bestDistance - 1;
            const unsigned select = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
            // Length 100 at distance 300 gives field 96, low 0, extension 3, d 299, select 1 and
            // code 0x05; with escape 0x07 the bytes are 07 05 03 2B 01.
            unsigned code = static_cast<unsigned>(low << 3) | (extension ? 4u : 0u) | select;
            // A code is at most 31 << 3 | 4 | 2 = 254, so stepping past the escape still fits in a
            // byte.
            if (code >= escape) ++code; // the code byte never equals the escape byte
            out.push_back(escape);
            out.push_back(static_cast<uint8_t>(code));
            if (extension) out.push_back(static_cast<uint8_t>(extension));
            for (unsigned k = 0; k <= select; ++k)
                out.push_back(static_cast<uint8_t>(d >> (8 * k)));
            for (size_t k = 0; k < bestLength; ++k)
                insert(i + k);
            i += bestLength;
        } else {
            out.push_back(data[i]);
            // A doubled escape reads as a literal, since a match's code byte never equals the
            // escape.
            if (data[i] == escape) out.push_back(escape);
            insert(i);
            ++i;
        }
    }
    Put32(out, 0, static_cast<uint32_t>(data.size()));
    Put32(out, 4, static_cast<uint32_t>(out.size()));
    return out;
}

} // namespace tarn::test
