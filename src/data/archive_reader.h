// One open data archive: header, header block, directory walk and the reading of its files, all bounds-checked.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive_format.h"

namespace tarn {

// Where an archive's bytes come from: a file (positioned reads, so every stream of the archive
// can read without sharing a file position) or a memory image.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `position`; false when they are not all there.
    virtual bool ReadAt(uint64_t position, void* buffer, size_t size) const = 0;
    // Runs `use(bytes, context)` over the `size` bytes at `position` where the source holds them in memory, so
    // that a reader can decipher them straight into its buffer: true when it ran over all of them. False when they
    // are not all there or not in memory, or the file changed under the reading (whatever `use` wrote then is to be
    // dropped): the caller reads them with ReadAt.
    virtual bool UseInPlace(uint64_t position, size_t size, void (*use)(const uint8_t* bytes, void* context),
                            void* context) const {
        (void)position;
        (void)size;
        (void)use;
        (void)context;
        return false;
    }
    // True once the file is no longer the one opened: written, cut short, or replaced under its path. A file's
    // reads fail from the moment it is written or cut.
    virtual bool Changed() const { return false; }
    // True when the system gave no watch of the file's writes: Changed() then compares its size and modification
    // time, which a write moves, and a write that leaves both as they were goes unseen.
    virtual bool ChangesJudgedByTimes() const { return false; }
};
std::unique_ptr<ArchiveSource> OpenArchiveSourceFile(const std::string& realPath);
std::unique_ptr<ArchiveSource> MakeArchiveSourceMemory(std::vector<uint8_t> bytes);

struct ArchiveHeader {
    uint16_t version = 0;
    uint64_t headBlockSize = 0;
    uint64_t dataStart = 0;
    uint64_t headBlockPosition = 0;
    uint64_t fileTableOffset = 0;
    uint64_t directoryTableOffset = 0;
    uint32_t codePage = archive_format::kDefaultCodePage;
};

// A file entry (directories are entries too). `offset` is its place in the file table.
struct ArchiveEntry {
    uint64_t offset = 0;
    uint64_t nameOffset = 0;
    uint64_t attributes = 0;
    uint64_t creationTime = 0;
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    uint64_t dataAddress = 0;
    uint64_t dataSize = 0;
    uint64_t packedSize = 0;
    bool compressed = false;
    bool IsDirectory() const { return (attributes & archive_format::kDirectoryAttribute) != 0; }
};

struct ArchiveDirectory {
    uint64_t offset = 0; // in the directory table
    uint64_t ownEntry = 0;
    uint64_t parent = 0; // all bits set for the root
    uint64_t fileCount = 0;
    uint64_t firstEntry = 0;
};

class ArchiveRecord {
public:
    // Opens an archive: the derived key first, then the fallback key; null when neither reads the
    // magic, the version is unknown or the header does not fit the archive. `changed`, when given, tells of a
    // failure whether the file changed under the reading (the same file may open once it is still).
    static std::unique_ptr<ArchiveRecord> Open(std::unique_ptr<ArchiveSource> source,
                                               std::optional<std::string_view> keyString, bool* changed = nullptr);

    const ArchiveHeader& Header() const { return header_; }
    uint32_t CodePage() const { return header_.codePage; }

    // Table access; empty when the record does not lie inside the header block.
    std::optional<ArchiveEntry> EntryAt(uint64_t offset) const;
    std::optional<ArchiveDirectory> DirectoryAt(uint64_t offset) const;
    std::optional<std::string> DisplayName(const ArchiveEntry& entry) const;
    // The entries directly in a directory, in table order; empty when the listing is damaged.
    std::vector<ArchiveEntry> List(const ArchiveDirectory& directory) const;

    // Walks `folderPath` ("/" or "\" separators, archive code page) from the root: ".", "..", a
    // leading separator for the root, else a directory entry compared by its search form.
    std::optional<ArchiveDirectory> FindDirectory(std::string_view folderPath) const;
    // The file (not directory) entry of `path`.
    std::optional<ArchiveEntry> FindFile(std::string_view path) const;

    // True once the archive's file has changed since it was opened (ArchiveSource::Changed): its reads fail.
    bool Changed() const { return source_->Changed(); }
    // True when that is judged by the file's times, the system having given no watch (ArchiveSource).
    bool ChangesJudgedByTimes() const { return source_->ChangesJudgedByTimes(); }

    // Reads `size` stored bytes of a stored file from `offset`, deciphered. False when they lie
    // outside the archive, or the archive's file has been written or cut since it was opened.
    bool ReadStored(const ArchiveEntry& entry, uint64_t offset, void* buffer, size_t size) const;
    // The whole content of a file: stored bytes, or the LZ block decoded. False when damaged.
    bool ReadWhole(const ArchiveEntry& entry, std::vector<uint8_t>& out) const;
    // The same into a block of exactly the entry's data size, allocated here without zeroing (every
    // byte is written); null after a failure.
    bool ReadWholeInto(const ArchiveEntry& entry, std::unique_ptr<uint8_t[]>& out) const;

private:
    ArchiveRecord() = default;
    bool ReadHeader(std::optional<std::string_view> keyString);
    bool ReadDeciphered(uint64_t position, void* buffer, size_t size, uint64_t phase) const;
    bool DataRangeFits(const ArchiveEntry& entry, uint64_t size) const;
    bool WholeFits(const ArchiveEntry& entry) const;
    bool ReadWholeTo(const ArchiveEntry& entry, uint8_t* out) const;
    uint64_t FilePhase(const ArchiveEntry& entry, uint64_t offset) const;
    bool NameMatches(uint64_t nameOffset, const ArchiveSearchName& name) const;
    std::optional<ArchiveEntry> FindInDirectory(const ArchiveDirectory& directory, std::string_view name,
                                                bool wantDirectory) const;

    std::unique_ptr<ArchiveSource> source_;
    ArchiveHeader header_;
    ArchiveKey key_{};
    std::vector<uint8_t> block_; // the header block, deciphered
    size_t entrySize_ = 0;
    size_t directorySize_ = 0;
};

} // namespace tarn
