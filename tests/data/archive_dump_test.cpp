// tarn-dump's archive listing: nested folders in table order, and a damaged table that loops.
#include <gtest/gtest.h>

#include "data/archive_format.h"
#include "support/archive_dump.h"
#include "support/archive_writer.h"

namespace tarn {
namespace {

std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

uint64_t Le64(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= static_cast<uint64_t>(bytes[at + i]) << (8 * i);
    return value;
}

TEST(ArchiveDump, ListsNestedFoldersAndSurvivesADirectoryLoop) {
    test::ArchiveWriterOptions options; // version 6, no key
    auto archive = test::BuildArchive({{"Sub/a.txt", Text("aaaa"), true}, {"b.txt", Text("b")}}, options);
    auto record = ArchiveRecord::Open(MakeArchiveSourceMemory(archive), std::nullopt);
    ASSERT_TRUE(record);
    EXPECT_EQ(test::ArchiveListingJson(*record),
              "{\"version\": 6, \"codePage\": 932, \"entries\": [\n"
              "  {\"path\": \"Sub\", \"directory\": true, \"size\": 0, \"packed\": 0, \"compressed\": false},\n"
              "  {\"path\": \"Sub/a.txt\", \"directory\": false, \"size\": 4, \"packed\": 13, \"compressed\": true},\n"
              "  {\"path\": \"b.txt\", \"directory\": false, \"size\": 1, \"packed\": 1, \"compressed\": false}\n"
              "]}\n");

    // Point the folder "Sub" back at the root's directory record: the listing must still end.
    const ArchiveKey key = DeriveArchiveKey(std::nullopt);
    std::vector<uint8_t> header(archive.begin(), archive.begin() + 48);
    XorArchiveData(header, 0, key);
    const uint64_t blockPosition = Le64(header, 16), fileTable = Le64(header, 24);
    std::vector<uint8_t> block(archive.begin() + static_cast<long>(blockPosition), archive.end());
    XorArchiveData(block, 0, key);
    const size_t subAddress = fileTable + archive_format::kEntrySizeV6 + 40; // the first child's data address
    ASSERT_EQ(Le64(block, subAddress), archive_format::kDirectorySizeV6);
    for (int i = 0; i < 8; ++i)
        block[subAddress + i] = 0;
    XorArchiveData(block, 0, key);
    std::copy(block.begin(), block.end(), archive.begin() + static_cast<long>(blockPosition));
    record = ArchiveRecord::Open(MakeArchiveSourceMemory(archive), std::nullopt);
    ASSERT_TRUE(record);
    const std::string listing = test::ArchiveListingJson(*record);
    EXPECT_NE(listing.find("\"Sub\""), std::string::npos);
    EXPECT_EQ(listing.find("Sub/Sub"), std::string::npos);
    EXPECT_FALSE(record->FindFile("Sub/a.txt")); // the walk enters the root again, where a.txt is not
}

} // namespace
} // namespace tarn
