// Key derivation, key stream and name forms of the data-archive format.
#include "data/archive_format.h"

#include <algorithm>
#include <cstring>

#include "data/xor_bytes.h"
#include "platform/text/lead_byte.h"

namespace tarn {

namespace af = archive_format;

// The key string is repeated to fill all 12 bytes, so "abc" gives abcabcabcabc and a string longer
// than 12 bytes adds only its first 12; each byte then goes through its position's complement,
// rotate and exclusive-or.
ArchiveKey DeriveArchiveKey(std::optional<std::string_view> keyString) {
    ArchiveKey key;
    if (keyString && !keyString->empty()) {
        for (size_t i = 0; i < af::kKeySize; ++i)
            key[i] = static_cast<uint8_t>((*keyString)[i % keyString->size()]);
    } else {
        key.fill(af::kKeyFiller);
    }
    for (size_t i = 0; i < af::kKeySize; ++i) {
        uint8_t b = key[i];
        if (af::kKeyComplement[i]) b = static_cast<uint8_t>(~b);
        // Only the low three bits count. The shift is done in int and the cast drops the bits
        // above 8, which turns it into an 8-bit rotate left; 0 leaves the byte as it is.
        const unsigned r = af::kKeyRotate[i] & 7;
        if (r) b = static_cast<uint8_t>(b << r | b >> (8 - r));
        key[i] = static_cast<uint8_t>(b ^ af::kKeyXor[i]);
    }
    return key;
}

// All 12 bytes are equal, so the key-stream phase makes no difference with this key.
ArchiveKey FallbackArchiveKey() {
    ArchiveKey key;
    key.fill(af::kFallbackKeyByte);
    return key;
}

namespace {

// Calls `lay`(offset, tile, n) over `size` bytes in turn, `tile` holding the key laid end to end from the phase
// over a whole number of key periods and of vector widths, so that each piece of data takes one vector pass.
template <class Lay> void ForEachKeyTile(size_t size, uint64_t phase, const ArchiveKey& key, Lay lay) {
    // 3072 bytes is a whole number of 12-byte key periods and of 16, 32 and 64-byte vector widths.
    // Every piece therefore starts at the same key position, and one tile serves the whole buffer.
    constexpr size_t kTile = af::kKeySize * 256;
    uint8_t tile[kTile];
    const size_t tileSize = std::min(kTile, size);
    // Phase 14 gives k = 2, so the tile begins key[2], key[3], …, key[11], key[0].
    const size_t k = static_cast<size_t>(phase % af::kKeySize);
    // Writes only the first period, or fewer bytes when the data is shorter than one key.
    for (size_t j = 0; j < std::min(af::kKeySize, tileSize); ++j)
        tile[j] = key[(k + j) % af::kKeySize];
    // Whole key periods double until the tile is full.
    for (size_t filled = af::kKeySize; filled < tileSize; filled *= 2)
        std::memcpy(tile + filled, tile, std::min(filled, tileSize - filled));
    // Each offset is a multiple of 3072 and so of 12, which keeps the stream continuous across
    // pieces; the last piece may be shorter.
    for (size_t i = 0; i < size; i += kTile)
        lay(i, tile, std::min(kTile, size - i));
}

} // namespace

void XorArchiveData(std::span<uint8_t> data, uint64_t phase, const ArchiveKey& key) {
    ForEachKeyTile(data.size(), phase, key,
                   [&](size_t at, const uint8_t* tile, size_t n) { XorBytes(data.data() + at, tile, n); });
}

void XorArchiveCopy(std::span<uint8_t> out, const uint8_t* source, uint64_t phase, const ArchiveKey& key) {
    ForEachKeyTile(out.size(), phase, key, [&](size_t at, const uint8_t* tile, size_t n) {
        XorBytesCopy(out.data() + at, source + at, tile, n);
    });
}

// Values wider than 32 bits read as the default instead of being cut down, since cutting could
// land on a known number. An unknown 32-bit value, such as 437, also reads as 932.
uint32_t NormalizeArchiveCodePage(uint64_t stored) {
    if (stored > 0xFFFFFFFFull) return af::kDefaultCodePage;
    const auto value = static_cast<uint32_t>(stored);
    return std::find(std::begin(af::kKnownCodePages), std::end(af::kKnownCodePages), value) !=
                   std::end(af::kKnownCodePages)
               ? value
               : af::kDefaultCodePage;
}

std::optional<CodePage> ArchiveCodePageToKit(uint32_t codePage) {
    switch (codePage) {
    case 932:
        return CodePage::Cp932;
    case 936:
        return CodePage::Cp936;
    case 949:
        return CodePage::Cp949;
    case 950:
        return CodePage::Cp950;
    case 1252:
        return CodePage::Cp1252;
    default:
        return std::nullopt;
    }
}

// Cp932, and any value outside the listed cases, reaches the final 932.
uint32_t KitCodePageNumber(CodePage codePage) {
    switch (codePage) {
    case CodePage::Cp936:
        return 936;
    case CodePage::Cp949:
        return 949;
    case CodePage::Cp950:
        return 950;
    case CodePage::Cp1252:
        return 1252;
    case CodePage::Cp932:
        break;
    }
    return 932;
}

// 1252, 65001 and the other known pages have no lead bytes here, so each byte counts as one
// character.
bool IsArchiveLeadByte(uint8_t byte, uint32_t codePage) {
    switch (codePage) {
    case 932:
        return IsLeadByte(byte, LeadByteRule::ShiftJis);
    case 936:
    case 949:
    case 950:
        return IsLeadByte(byte, LeadByteRule::AnyHigh);
    default:
        return false;
    }
}

// A lead byte skips its trail byte, so a 0x5C trail is never taken as a separator. A lead byte in
// the last place steps past the end and ends the loop.
size_t NextArchiveSeparator(std::string_view path, size_t from, uint32_t codePage) {
    for (size_t i = from; i < path.size(); ++i) {
        if (IsArchiveLeadByte(static_cast<uint8_t>(path[i]), codePage))
            ++i;
        else if (path[i] == '/' || path[i] == '\\')
            return i;
    }
    return std::string_view::npos;
}

// Scans forward from the start, because a trail byte cannot be told apart from a single character
// when reading backwards.
size_t LastArchiveSeparator(std::string_view path, uint32_t codePage) {
    size_t last = std::string_view::npos;
    for (size_t at = NextArchiveSeparator(path, 0, codePage); at != std::string_view::npos;
         at = NextArchiveSeparator(path, at + 1, codePage))
        last = at;
    return last;
}

ArchiveSearchName MakeArchiveSearchName(std::string_view name, uint32_t codePage) {
    ArchiveSearchName result;
    // One word more than the bytes need, rounded down: 7 bytes give 2 words (one zero byte), and 8
    // bytes give 3 words (four zero bytes).
    const size_t words = (name.size() + 4) / 4;
    result.wordCount = static_cast<uint16_t>(std::min<size_t>(words, 0xFFFF));
    result.words.assign(words * 4, '\0');
    uint32_t sum = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        auto b = static_cast<uint8_t>(name[i]);
        // A double-byte pair is copied without upper-casing. A lead byte with no byte after it is
        // handled as a single byte.
        if (IsArchiveLeadByte(b, codePage) && i + 1 < name.size()) {
            result.words[i] = static_cast<char>(b);
            result.words[i + 1] = name[i + 1];
            sum += b + static_cast<uint8_t>(name[i + 1]);
            ++i;
            continue;
        }
        if (b >= 'a' && b <= 'z') b = static_cast<uint8_t>(b - 'a' + 'A');
        result.words[i] = static_cast<char>(b);
        sum += b;
    }
    // The sum covers the stored, upper-cased bytes and keeps only its low 16 bits.
    result.byteSum = static_cast<uint16_t>(sum);
    return result;
}

} // namespace tarn
