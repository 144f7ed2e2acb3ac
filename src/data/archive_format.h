// Constants and small shared routines of the data-archive format, used by the reader and the archive writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/text/code_page.h"

namespace tarn {

namespace archive_format {

constexpr uint16_t kMagic = 0x5844; // "DX"
constexpr uint16_t kMaxVersion = 6;
constexpr uint32_t kDefaultCodePage = 932;

// Header sizes: versions 1-3, 4-5 (with the code page), 6 (64-bit fields).
constexpr size_t kHeaderSizeV1 = 24;
constexpr size_t kHeaderSizeV4 = 28;
constexpr size_t kHeaderSizeV6 = 48;
// File entries and directory records.
constexpr size_t kEntrySizeV1 = 40;
constexpr size_t kEntrySizeV2 = 44;
constexpr size_t kEntrySizeV6 = 64;
constexpr size_t kDirectorySizeV1 = 16;
constexpr size_t kDirectorySizeV6 = 32;
constexpr uint64_t kDirectoryAttribute = 0x10;

constexpr size_t kKeySize = 12;
// The key of an archive made without a key string: 12 filler bytes, then the per-position transform.
constexpr uint8_t kKeyFiller = 0xAA;
// Per-position transform of the key: complement when set, then rotate left, then exclusive-or.
constexpr bool kKeyComplement[kKeySize] = {true,  false, true, false, false, true,
                                           false, true,  true, false, false, true};
constexpr uint8_t kKeyRotate[kKeySize] = {3, 1, 0, 5, 2, 7, 4, 0, 6, 1, 3, 2};
constexpr uint8_t kKeyXor[kKeySize] = {0x5C, 0x00, 0xA3, 0x19, 0xE7, 0x00, 0x3B, 0xC8, 0x00, 0x72, 0x9F, 0x06};
// The fallback key tried when the magic does not read correctly: 12 equal bytes, not transformed.
constexpr uint8_t kFallbackKeyByte = 0xD7;

// Code pages the names may be in; any other reads as 932.
constexpr uint32_t kKnownCodePages[] = {932, 936, 949, 950, 1200, 1201, 1252, 32764, 32766, 32767, 65001};

// The archive extension used when none is set.
constexpr const char* kDefaultExtension = "DXA";
constexpr size_t kMaxExtensionLength = 63;
constexpr size_t kMaxKeyStringLength = 12;

// Largest expansion of the LZ coding: a 4-byte copy unit yields at most 8195 bytes.
constexpr uint64_t kMaxLzExpansion = 2049;
// Nothing an archive holds may decode to more than this.
constexpr uint64_t kMaxDecodedSize = 1ull << 30;

} // namespace archive_format

using ArchiveKey = std::array<uint8_t, archive_format::kKeySize>;

// The 12-byte key of a key string (none, or empty, gives the filler key).
ArchiveKey DeriveArchiveKey(std::optional<std::string_view> keyString);
ArchiveKey FallbackArchiveKey();

// Exclusive-or with the key stream from key-stream position `phase`.
void XorArchiveData(std::span<uint8_t> data, uint64_t phase, const ArchiveKey& key);
// The same over `out.size()` bytes of `source` (which must not overlap `out`), written to `out` in one pass.
void XorArchiveCopy(std::span<uint8_t> out, const uint8_t* source, uint64_t phase, const ArchiveKey& key);

// The code page an archive's names are read in (unknown values read as 932).
uint32_t NormalizeArchiveCodePage(uint64_t stored);

// Between archive code-page numbers and the code pages the kit converts: none for numbers it does
// not convert (65001 is UTF-8 itself; 1200 and the 327xx values have no conversion here).
std::optional<CodePage> ArchiveCodePageToKit(uint32_t codePage);
uint32_t KitCodePageNumber(CodePage codePage);

// True when `byte` starts a double-byte character in `codePage`.
bool IsArchiveLeadByte(uint8_t byte, uint32_t codePage);

// The next "/" or "\\" at or after `from` (npos when none), and the last one (npos when none),
// stepping over double-byte characters: a 0x5C trail byte is no separator.
size_t NextArchiveSeparator(std::string_view path, size_t from, uint32_t codePage);
size_t LastArchiveSeparator(std::string_view path, uint32_t codePage);

// The search form of a name: a-z upper-cased (never the second byte of a double-byte character),
// zero-padded to whole 4-byte words with at least one zero byte, its word count and byte sum.
struct ArchiveSearchName {
    std::string words; // 4 * wordCount bytes
    uint16_t wordCount = 0;
    uint16_t byteSum = 0;
};
ArchiveSearchName MakeArchiveSearchName(std::string_view name, uint32_t codePage);

} // namespace tarn
