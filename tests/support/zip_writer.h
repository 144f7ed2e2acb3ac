// Zip archives for the download tests: stored or deflated entries with chosen names, flags and damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

struct ZipEntrySpec {
    std::string name; // bytes as stored
    std::string data;
    bool utf8Name = false; // flag bit 11
    bool deflate = false;
    bool badCrc = false;         // a CRC that does not match the data
    uint32_t unixMode = 0100644; // kept in the high half of the external attributes (0120777: a link)
};

// A whole archive: local headers with their data, the central directory, the end record.
std::string WriteZipArchive(const std::vector<ZipEntrySpec>& entries);
void WriteZipFile(const std::string& path, const std::vector<ZipEntrySpec>& entries);

} // namespace tarn::test
