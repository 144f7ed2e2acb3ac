// The archive listing and opening behind tarn-dump's archive subcommands.
#include "archive_dump.h"

#include <functional>
#include <set>
#include <sstream>

#include "data/archive_format.h"
#include "data/archive_keys.h"
#include "json.h"
#include "platform/text/code_page.h"

namespace tarn::test {

namespace {

// Code page 65001 is UTF-8, so such names pass through unchanged. Any other page maps to a kit
// code page, and a page the kit does not know is read as Cp932.
std::string NameToUtf8(const std::string& name, uint32_t codePage) {
    if (codePage == 65001) return name;
    return CodePageToUtf8(name, ArchiveCodePageToKit(codePage).value_or(CodePage::Cp932));
}

// Caps how deep the listing walk recurses, so a damaged table with very long folder chains still
// ends.
constexpr int kMaxDepth = 64;

} // namespace

std::unique_ptr<ArchiveRecord> OpenArchiveForDump(const std::string& path, const std::optional<std::string>& key) {
    // Keys are tried in order. A given key is the only candidate. Without one, each built-in key
    // is tried in turn and then no key at all.
    std::vector<std::optional<std::string>> keys;
    if (key) {
        keys.push_back(key);
    } else {
        for (auto& builtIn : BuiltInArchiveKeys())
            keys.emplace_back(std::move(builtIn));
        keys.emplace_back(std::nullopt);
    }
    for (const auto& candidate : keys) {
        // The source file is opened afresh for each candidate. The first record that
        // ArchiveRecord::Open accepts is returned, and nullptr means every candidate failed.
        auto record = ArchiveRecord::Open(OpenArchiveSourceFile(path), candidate);
        if (record) return record;
    }
    return nullptr;
}

std::string ArchiveListingJson(const ArchiveRecord& archive) {
    std::ostringstream out;
    out << "{\"version\": " << archive.Header().version << ", \"codePage\": " << archive.CodePage()
        << ", \"entries\": [";
    bool first = true;
    // Directories are keyed by table offset. A directory reached a second time is skipped, and so
    // is everything under it.
    std::set<uint64_t> visited;
    std::function<void(const ArchiveDirectory&, const std::string&, int)> walk = [&](const ArchiveDirectory& directory,
                                                                                     const std::string& prefix,
                                                                                     int depth) {
        if (depth > kMaxDepth || !visited.insert(directory.offset).second) return; // cycles in damaged tables
        for (const ArchiveEntry& entry : archive.List(directory)) {
            // An entry whose display name cannot be read is listed as "?" so the listing still
            // continues.
            const std::string path = prefix + NameToUtf8(archive.DisplayName(entry).value_or("?"), archive.CodePage());
            // For a stored entry, "packed" repeats dataSize; a directory always shows size 0.
            out << (first ? "\n  " : ",\n  ") << "{\"path\": " << Json(path).Dump(-1)
                << ", \"directory\": " << (entry.IsDirectory() ? "true" : "false")
                << ", \"size\": " << (entry.IsDirectory() ? 0 : entry.dataSize)
                << ", \"packed\": " << (entry.compressed ? entry.packedSize : entry.dataSize)
                << ", \"compressed\": " << (entry.compressed ? "true" : "false") << "}";
            first = false;
            if (entry.IsDirectory())
                if (auto child = archive.DirectoryAt(entry.dataAddress)) walk(*child, path + "/", depth + 1);
        }
    };
    // The root directory is looked up at offset 0. When it is missing, the entries array stays
    // empty.
    if (auto root = archive.DirectoryAt(0)) walk(*root, "", 0);
    // The closing depends on whether any entry was written, so an empty archive gives "entries":
    // [] without a blank line.
    out << (first ? "]}\n" : "\n]}\n");
    return out.str();
}

} // namespace tarn::test
