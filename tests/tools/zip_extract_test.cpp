// Zip extraction: where entries land, what is refused, and what a damaged archive leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/test_paths.h"
#include "support/zip_writer.h"
#include "tools/zip_extract.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ZipEntrySpec;

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Repeated(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7) % 26);
    return data;
}

TEST(ZipEntryGamePath, NamesBecomePathsUnderTheFolderOrAreSkipped) {
    struct Case {
        std::string name;
        bool utf8;
        std::optional<std::string> path;
        bool folder;
    };
    const Case cases[] = {
        {"a/b/c.txt", false, "a/b/c.txt", false},
        {"a\\b\\", false, "a/b", true},
        {"\x83\x5C.txt", false, "\x83\x5C.txt", false}, // ソ: its 0x5C is a trail byte
        {"\xE3\x81\x81\\x", true, "\x82\x9F/x", false}, // UTF-8 ぁ, then a separator
        {"./a.txt", false, "a.txt", false},
        {"/abs", false, "abs", false},
        {"\\\\server\\share", false, "server/share", false},
        {"a//./b", true, "a/b", false},
        {"../x", false, std::nullopt, false},
        {"a\\..\\..\\x", false, std::nullopt, false},
        {"C:\\x", false, std::nullopt, false},
        {"c:x", true, std::nullopt, false},
        {"./", false, std::nullopt, true},
        {"\xF0\x9F\x98\x80.txt", true, std::nullopt, false}, // no CP932 form
        {std::string(512, 'n'), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        bool folder = false;
        EXPECT_EQ(ZipEntryGamePath(c.name, c.utf8, folder), c.path) << c.name;
        if (c.path) {
            EXPECT_EQ(folder, c.folder) << c.name;
        }
    }
}

class ZipExtractTest : public ::testing::Test {
protected:
    test::TempDir root;
    fs::path dest = root.path() / "game" / "Data" / "New";
    fs::path zip = root.path() / "in.zip";
};

TEST_F(ZipExtractTest, EntriesLandInsideWithTheirFolders) {
    const std::string big = Repeated(200000);
    test::WriteZipFile(zip.string(), {
                                         {"a/b/c.txt", "abc"},
                                         {"empty/", ""},
                                         {"\x83\x5C.txt", "so"},
                                         {"\xE3\x81\x81\\x.txt", "small a", true},
                                         {"big.bin", big, false, true},
                                         {"./dot.txt", "dot"},
                                         {"/abs.txt", "abs"},
                                         {"run.sh", "#!/bin/sh\n", false, false, false, 0100755},
                                         {"link", "/etc/passwd", false, false, false, 0120777},
                                     });
    ASSERT_TRUE(ExtractZipToFolder(zip, dest));
    EXPECT_EQ(test::ReadFileBytes(dest / "a" / "b" / "c.txt"), "abc");
    EXPECT_TRUE(fs::is_directory(dest / "empty"));
    EXPECT_EQ(test::ReadFileBytes(dest / "\xE3\x82\xBD.txt"), "so");
    EXPECT_EQ(test::ReadFileBytes(dest / "\xE3\x81\x81" / "x.txt"), "small a");
    EXPECT_EQ(test::ReadFileBytes(dest / "big.bin"), big);
    EXPECT_EQ(test::ReadFileBytes(dest / "dot.txt"), "dot");
    EXPECT_EQ(test::ReadFileBytes(dest / "abs.txt"), "abs");
    // Only regular files without execute bits: a link entry is its text.
    EXPECT_EQ(fs::status(dest / "run.sh").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(fs::is_symlink(dest / "link"));
    EXPECT_EQ(test::ReadFileBytes(dest / "link"), "/etc/passwd");
    // No temporary file stays behind.
    for (const auto& entry : fs::recursive_directory_iterator(dest))
        EXPECT_EQ(entry.path().filename().string().rfind(".zip_entry_", 0), std::string::npos) << entry.path();
}

TEST_F(ZipExtractTest, NothingLandsOutside) {
    const fs::path outside = root.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(dest);
    fs::create_directory_symlink(outside, dest / "planted");
    test::WriteZipFile(zip.string(), {
                                         {"../up.txt", "x"},
                                         {"C:\\drive.txt", "x"},
                                         {"a\\..\\..\\back.txt", "x"},
                                         {"planted/evil.txt", "x"},
                                         {std::string(600, 'n'), "x"},
                                         {"kept.txt", "kept"},
                                     });
    ASSERT_TRUE(ExtractZipToFolder(zip, dest));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(dest.parent_path() / "up.txt"));
    EXPECT_FALSE(fs::exists(dest.parent_path() / "back.txt"));
    EXPECT_EQ(test::ReadFileBytes(dest / "kept.txt"), "kept");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path()))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 2u); // the archive and kept.txt
}

TEST_F(ZipExtractTest, DamageEndsTheWalkAndKeepsOldFiles) {
    WriteFile(zip, "PK\x03\x04 not really a zip");
    EXPECT_FALSE(ExtractZipToFolder(zip, dest));
    EXPECT_FALSE(ExtractZipToFolder(root.path() / "missing.zip", dest));

    fs::create_directories(dest);
    WriteFile(dest / "two.txt", "old");
    test::WriteZipFile(zip.string(), {
                                         {"one.txt", "first"},
                                         {"two.txt", Repeated(5000), false, true, true}, // CRC error
                                         {"three.txt", "third"},
                                     });
    EXPECT_TRUE(ExtractZipToFolder(zip, dest));
    EXPECT_EQ(test::ReadFileBytes(dest / "one.txt"), "first");
    EXPECT_EQ(test::ReadFileBytes(dest / "two.txt"), "old");
    EXPECT_FALSE(fs::exists(dest / "three.txt"));
}

TEST_F(ZipExtractTest, TheWrittenTotalEndsTheWalk) {
    test::WriteZipFile(zip.string(), {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}, {"c", "c"}});
    EXPECT_TRUE(ExtractZipToFolder(zip, dest, {1000}));
    EXPECT_TRUE(fs::exists(dest / "a"));
    EXPECT_FALSE(fs::exists(dest / "b")); // cut at the limit: never half a file
    EXPECT_FALSE(fs::exists(dest / "c"));
}

TEST_F(ZipExtractTest, MemoryArchivesExtractTheSame) {
    const std::string bytes = test::WriteZipArchive({{"m/x.txt", "mem", false, true}});
    EXPECT_TRUE(ExtractZipFromMemory(bytes.data(), bytes.size(), dest));
    EXPECT_EQ(test::ReadFileBytes(dest / "m" / "x.txt"), "mem");
    EXPECT_FALSE(ExtractZipFromMemory(bytes.data(), 10, dest));
}

} // namespace
} // namespace tarn
