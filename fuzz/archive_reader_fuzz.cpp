// Fuzz target: an archive image opened and walked entirely (tables, names, folder walks, every file's content).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/archive_reader.h"

namespace {

// Walks one directory recursively: reads each entry's name, descends into subdirectories at the
// entry's data address, and reads each file whole and one byte at its middle.
void Walk(const tarn::ArchiveRecord& archive, const tarn::ArchiveDirectory& directory, int depth, int& budget) {
    // The depth cap and the shared budget stop the walk even when directories point back at each
    // other.
    if (depth > 8) return;
    for (const auto& entry : archive.List(directory)) {
        if (--budget < 0) return;
        archive.DisplayName(entry);
        if (entry.IsDirectory()) {
            if (auto child = archive.DirectoryAt(entry.dataAddress)) Walk(archive, *child, depth + 1, budget);
            continue;
        }
        std::vector<uint8_t> content;
        archive.ReadWhole(entry, content);
        uint8_t byte;
        archive.ReadStored(entry, entry.dataSize / 2, &byte, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto archive = tarn::ArchiveRecord::Open(tarn::MakeArchiveSourceMemory({data, data + size}), std::nullopt);
    if (!archive) return 0;
    // One budget for the whole tree, so at most 256 entries are visited per input.
    int budget = 256;
    if (auto root = archive->DirectoryAt(0)) Walk(*archive, *root, 0, budget);
    // A plain path beside dot segments, mixed separators, a leading slash and a bare parent.
    for (const char* path : {"BasicData/Game.dat", "a/../b\\c", "/x", "..", "Sub/./a.txt"}) {
        if (auto entry = archive->FindFile(path)) {
            std::vector<uint8_t> content;
            archive->ReadWhole(*entry, content);
        }
    }
    return 0;
}
