// What tarn-dump shows of a data archive: its listing as JSON and the bytes of one file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/archive_reader.h"

namespace tarn::test {

// Opens an archive file with `key`, or else with each key of TARN_ARCHIVE_KEYS, or else without a key.
std::unique_ptr<ArchiveRecord> OpenArchiveForDump(const std::string& path, const std::optional<std::string>& key);

// {"version": V, "codePage": C, "entries": [{"path", "directory", "size", "packed", "compressed"}, ...]}
// in table order, folders before their contents; a directory reached twice is listed once.
std::string ArchiveListingJson(const ArchiveRecord& archive);

} // namespace tarn::test
