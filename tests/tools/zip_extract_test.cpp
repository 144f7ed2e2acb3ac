// Zip extraction: where entries land, what is refused, and what a damaged archive leaves behind.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "platform/files/path_resolver.h"
#include "platform/files/replacing_write.h"
#include "support/test_paths.h"
#include "support/zip_writer.h"
#include "tools/zip_extract.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::ZipEntrySpec;

// Opened in binary mode, so the text lands byte for byte; it is used to plant an old file that a
// failed entry must leave alone.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Fills the buffer with a fixed pattern rather than one repeated byte: byte i is 'a' + (i * 7) %
// 26, so i = 0 gives 'a', i = 1 gives 'h' and i = 4 gives 'c' (28 % 26 = 2). The same size always
// gives the same content, so the tests can compare it exactly.
std::string Repeated(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + (i * 7) % 26);
    return data;
}

// Each case gives the entry name, whether the name is flagged UTF-8, the expected path under the
// folder (nullopt means the entry is skipped) and whether the entry names a folder.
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
    // The folder flag is checked only when a path comes back; for a skipped name the test expects
    // nothing of it.
    for (const Case& c : cases) {
        bool folder = false;
        EXPECT_EQ(ZipEntryGamePath(c.name, c.utf8, folder), c.path) << c.name;
        if (c.path) {
            EXPECT_EQ(folder, c.folder) << c.name;
        }
    }
}

// An archive extracted as the download extracts it: read from a descriptor (here one in memory), into the destination
// found and held in the game folder as the download holds it.
class ZipExtractTest : public ::testing::Test {
protected:
    // root holds both the game folder and, in one test, a sibling "outside" folder, so an escape
    // from dest would show up in root's tree.
    test::TempDir root;
    fs::path game = root.path() / "game";
    fs::path dest = game / "Data" / "New";

    // memfd_create gives an anonymous in-memory file with a real descriptor, so the extractor
    // reads from an fd as it would from a downloaded file. The caller owns the descriptor and must
    // close it.
    static int InMemory(const std::string& bytes) {
        const int fd = ::memfd_create("archive", MFD_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(WriteAllTo(fd, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), 0);
        return fd;
    }
    // Creates the game folder, then has the resolver hand out "Data/New" for writing, created if
    // needed. On failure the refusal code is printed. The held folder is moved out to the caller.
    HeldFolder Destination() {
        fs::create_directories(game);
        PathResolver resolver(game);
        WritePlace place = resolver.FolderForWriting("Data/New", true);
        EXPECT_TRUE(place) << static_cast<int>(place.refusal);
        return std::move(place.folder);
    }
    // Each call makes a fresh descriptor and a fresh destination hold, and closes the descriptor
    // afterwards. The result is the extractor's own return value. As the tests below show, it can
    // be true even when single entries fail.
    bool Extract(const std::string& archive, ZipExtractLimits limits = {}, ZipExtractReport* report = nullptr) {
        const int fd = InMemory(archive);
        const bool opened = ExtractZipFromFile(fd, Destination(), limits, report);
        ::close(fd);
        return opened;
    }
};

// Everything below `folder`, relative to it.
std::set<std::string> Tree(const fs::path& folder) {
    // Names come out relative to folder with '/' separators, so a stray file, such as a leftover
    // temporary, makes the set comparison fail.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(entry.path().lexically_relative(folder).string());
    return names;
}

TEST_F(ZipExtractTest, EntriesLandInsideWithTheirFolders) {
    const std::string big = Repeated(200000);
    ZipExtractReport report;
    ASSERT_TRUE(Extract(test::WriteZipArchive({
                            {"a/b/c.txt", "abc"},
                            {"empty/", ""},
                            {"\x83\x5C.txt", "so"},
                            {"\xE3\x81\x81\\x.txt", "small a", true},
                            {"big.bin", big, false, true},
                            {"./dot.txt", "dot"},
                            {"/abs.txt", "abs"},
                            {"run.sh", "#!/bin/sh\n", false, false, false, 0100755},
                            {"link", "/etc/passwd", false, false, false, 0120777},
                        }),
                        {}, &report));
    EXPECT_EQ(test::ReadFileBytes(dest / "a" / "b" / "c.txt"), "abc");
    EXPECT_TRUE(fs::is_directory(dest / "empty"));
    // The CP932 name is stored on disk in its UTF-8 form.
    EXPECT_EQ(test::ReadFileBytes(dest / "\xE3\x82\xBD.txt"), "so");
    EXPECT_EQ(test::ReadFileBytes(dest / "\xE3\x81\x81" / "x.txt"), "small a");
    EXPECT_EQ(test::ReadFileBytes(dest / "big.bin"), big);
    EXPECT_EQ(test::ReadFileBytes(dest / "dot.txt"), "dot");
    EXPECT_EQ(test::ReadFileBytes(dest / "abs.txt"), "abs");
    EXPECT_EQ(report.refused, 0) << "a rooted name is extracted as a relative one, not refused";
    // Only regular files without execute bits: a link entry is its text.
    EXPECT_EQ(fs::status(dest / "run.sh").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(fs::is_symlink(dest / "link"));
    EXPECT_EQ(test::ReadFileBytes(dest / "link"), "/etc/passwd");
    // Nothing else, no temporary file either.
    EXPECT_EQ(Tree(dest),
              (std::set<std::string>{"a", "a/b", "a/b/c.txt", "empty", "\xE3\x82\xBD.txt", "\xE3\x81\x81",
                                     "\xE3\x81\x81/x.txt", "big.bin", "dot.txt", "abs.txt", "run.sh", "link"}));
}

// A directory symlink inside dest points at the sibling folder. An entry whose path passes through
// it must be refused rather than followed.
TEST_F(ZipExtractTest, NothingLandsOutside) {
    const fs::path outside = root.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(dest);
    fs::create_directory_symlink(outside, dest / "planted");
    ZipExtractReport report;
    ASSERT_TRUE(Extract(test::WriteZipArchive({
                            {"../up.txt", "x"},
                            {"C:\\drive.txt", "x"},
                            {"a\\..\\..\\back.txt", "x"},
                            {"planted/evil.txt", "x"},
                            {std::string(600, 'n'), "x"},
                            {"kept.txt", "kept"},
                        }),
                        {}, &report));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(Tree(root.path()), (std::set<std::string>{"outside", "game", "game/Data", "game/Data/New",
                                                        "game/Data/New/planted", "game/Data/New/kept.txt"}));
    EXPECT_EQ(test::ReadFileBytes(dest / "kept.txt"), "kept");
    // The names that lead out and the link out are refused (the over-long name is only skipped).
    EXPECT_EQ(report.refused, 4);
    EXPECT_EQ(report.firstRefused, "../up.txt");
}

// An invalid header, an archive cut after 10 bytes, a -1 descriptor and an empty HeldFolder each
// return false before anything is written, so dest stays empty.
TEST_F(ZipExtractTest, DamageEndsTheWalkAndKeepsOldFiles) {
    EXPECT_FALSE(Extract("PK\x03\x04 not really a zip"));
    const std::string whole = test::WriteZipArchive({{"m/x.txt", "mem", false, true}});
    EXPECT_FALSE(Extract(whole.substr(0, 10)));
    EXPECT_FALSE(ExtractZipFromFile(-1, Destination()));
    const int fd = InMemory(whole);
    EXPECT_FALSE(ExtractZipFromFile(fd, HeldFolder())) << "no folder held";
    ::close(fd);
    EXPECT_TRUE(fs::is_empty(dest));

    // The old two.txt must survive the CRC failure of the new two.txt, so the entry's write only
    // replaces the file on success. The failure also ends the walk: three.txt is never written,
    // yet the call returns true because the archive opened.
    WriteFile(dest / "two.txt", "old");
    EXPECT_TRUE(Extract(test::WriteZipArchive({
        {"one.txt", "first"},
        {"two.txt", Repeated(5000), false, true, true}, // CRC error
        {"three.txt", "third"},
    })));
    EXPECT_EQ(test::ReadFileBytes(dest / "one.txt"), "first");
    EXPECT_EQ(test::ReadFileBytes(dest / "two.txt"), "old");
    EXPECT_FALSE(fs::exists(dest / "three.txt"));
}

// With a limit of 1000, "a" (600 bytes) fits, but "b" would bring the total to 1200. The walk
// stops before "b", so the 1-byte "c" is never reached either.
TEST_F(ZipExtractTest, TheWrittenTotalEndsTheWalk) {
    EXPECT_TRUE(Extract(test::WriteZipArchive({{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}, {"c", "c"}}),
                        {1000}));
    EXPECT_TRUE(fs::exists(dest / "a"));
    EXPECT_FALSE(fs::exists(dest / "b")); // cut at the limit: never half a file
    EXPECT_FALSE(fs::exists(dest / "c"));
}

} // namespace
} // namespace tarn
