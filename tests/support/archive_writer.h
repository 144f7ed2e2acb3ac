// The game builder's data-archive writer: every version, stored or compressed entries, nested folders, keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarn::test {

struct ArchiveFileSpec {
    std::string path; // inside the archive, "/" separators, in the archive's code page; a trailing "/" makes a folder
    std::vector<uint8_t> bytes;
    bool compress = false; // ignored by version 1, which stores only
};

struct ArchiveWriterOptions {
    int version = 6;
    std::optional<std::string> key; // none: the filler key
    bool fallbackKey = false;       // encipher with the fallback key instead
    uint32_t codePage = 932;        // stored from version 4
    uint64_t fileTime = 0x01D9000000000000ull;
};

// The whole archive file: header, data area, header block (names, file table, directory table).
std::vector<uint8_t> BuildArchive(const std::vector<ArchiveFileSpec>& files, const ArchiveWriterOptions& options = {});

} // namespace tarn::test
