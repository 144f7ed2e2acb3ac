// Archives of every version through the file layer: round trips, lookup precedence, keys, stream semantics, searches.
#include "data/archive_file_layer.h"
#include "data/archive_reader.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>

#include "data/data_file_buffer.h"
#include "platform/system/stderr_lines.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(i % 97 < 50 ? (i * seed) >> 3 : i % 5);
    return out;
}

// Writes `bytes` over the file at `path` in place (same file, emptied and written). On a file system whose clock is
// coarser than the test, the new contents could keep the old times; the write is repeated until they move on, as
// they would for a write a moment later.
void RewriteInPlace(const fs::path& path, const std::vector<uint8_t>& bytes) {
    const auto modified = [&] {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return std::pair(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    const auto old = modified();
    test::WriteBinaryFile(path, bytes);
    while (modified() == old) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        test::WriteBinaryFile(path, bytes);
    }
}

class ArchiveLayer : public ::testing::Test {
protected:
    void SetUp() override {
        ResetArchiveFileLayer();
        SetArchiveExtension("tarn");
    }
    void TearDown() override { ResetArchiveFileLayer(); }
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
        test::WriteBinaryFile(dir_.path() / relative, bytes);
    }
    // The whole file through the kit's calls, or "<none>".
    std::string Read(std::string_view path) {
        DataFileBuffer cursor;
        if (!LoadDataFile(path, cursor)) return "<none>";
        return std::string(cursor.Bytes().begin(), cursor.Bytes().end());
    }
    test::TempDir dir_;
    test::GameFolderScope folder_{dir_.path()};
};

TEST_F(ArchiveLayer, EveryVersionRoundTripsStoredAndCompressedFilesInNestedFolders) {
    const auto big = Pattern(70000, 2654435761u);
    for (int version = 1; version <= 6; ++version) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << (compress ? " compressed" : " stored"));
            ResetArchiveFileLayer();
            SetArchiveExtension("tarn");
            const std::string name = "V" + std::to_string(version) + (compress ? "c" : "s");
            test::ArchiveWriterOptions options;
            options.version = version;
            options.key = "secret key 42";
            SetArchiveKeyString("secret key 42");
            Put(name + ".tarn", test::BuildArchive({{"BasicData/Game.dat", Text("game"), compress},
                                                    {"MapData/Sub/Deep/Map001.mps", big, compress},
                                                    {"MapData/empty.txt", {}, compress},
                                                    {"Abcd", Text("four letters"), compress},
                                                    {"Picture/", {}, false}},
                                                   options));
            EXPECT_EQ(Read(name + "/BasicData/Game.dat"), "game");
            EXPECT_EQ(Read(name + "\\mapdata\\sub\\DEEP\\map001.MPS"), std::string(big.begin(), big.end()));
            EXPECT_EQ(Read(name + "/MapData/empty.txt"), "");
            EXPECT_EQ(Read(name + "/abcd"), "four letters"); // a 4-byte name takes two words
            EXPECT_EQ(Read(name + "/MapData/Sub/./../Sub/Deep/Map001.mps").size(), big.size());
            EXPECT_EQ(Read(name + "/Missing.dat"), "<none>");
            EXPECT_EQ(Read(name + "/Picture"), "<none>"); // a folder is not a file
            EXPECT_TRUE(IsPathInArchive(name + "/BasicData/Game.dat"));
        }
    }
}

TEST_F(ArchiveLayer, ShortestPrefixFirstThenLongerArchivesThenLooseFiles) {
    Put("Data/BasicData/Game.dat", Text("loose"));
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "loose");
    EXPECT_FALSE(IsPathInArchive("Data/BasicData/Game.dat"));

    Put("Data/BasicData.tarn", test::BuildArchive({{"Game.dat", Text("inner")}, {"Only.dat", Text("only")}}));
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "inner");

    Put("Data.tarn", test::BuildArchive({{"BasicData/Game.dat", Text("outer")}}));
    ResetArchiveFileLayer(); // the prefix cache keeps naming the last archive found until then
    SetArchiveExtension("tarn");
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "outer");
    EXPECT_EQ(Read("DATA/basicdata/game.DAT"), "outer");
    // A file missing from the archive that wins falls back to loose files, not to a longer archive.
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "<none>");
    Put("Data/BasicData/Only.dat", Text("loose only"));
    EXPECT_EQ(Read("Data/BasicData/Only.dat"), "loose only");

    // Archives off: loose files only.
    SetUseArchive(false);
    EXPECT_EQ(GetFileStreamTable(), &PlainFileStreamTable());
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "loose");
    SetUseArchive(true);
    EXPECT_EQ(GetFileStreamTable(), &ArchiveFileStreamTable());
    EXPECT_EQ(Read("Data/BasicData/Game.dat"), "outer");
}

TEST_F(ArchiveLayer, KeysExtensionsAndTheFallbackKey) {
    test::ArchiveWriterOptions keyed;
    keyed.key = "right";
    Put("Keyed.tarn", test::BuildArchive({{"a.txt", Text("keyed")}}, keyed));
    test::ArchiveWriterOptions fallback;
    fallback.fallbackKey = true;
    Put("Open.tarn", test::BuildArchive({{"a.txt", Text("fallback")}}, fallback));
    Put("Plain.DXA", test::BuildArchive({{"a.txt", Text("default extension")}}));

    SetArchiveKeyString("wrong");
    EXPECT_EQ(Read("Keyed/a.txt"), "<none>");  // a wrong key makes the archive absent
    EXPECT_EQ(Read("Open/a.txt"), "fallback"); // the fallback key opens whatever key is set
    SetArchiveKeyString("right");
    EXPECT_EQ(Read("Keyed/a.txt"), "keyed");
    // A key string longer than 12 bytes counts by its first 12; an empty one counts as none.
    ResetArchiveFileLayer();
    SetArchiveExtension("tarn");
    keyed.key = "0123456789AB";
    Put("Long.tarn", test::BuildArchive({{"a.txt", Text("long")}}, keyed));
    SetArchiveKeyString("0123456789ABCDEF");
    EXPECT_EQ(Read("Long/a.txt"), "long");
    SetArchiveKeyString("");
    Put("NoKey.tarn", test::BuildArchive({{"a.txt", Text("no key")}}));
    EXPECT_EQ(Read("NoKey/a.txt"), "no key");

    SetArchiveExtension(std::string(64, 'x')); // too long: the default letters
    EXPECT_EQ(Read("Plain/a.txt"), "default extension");
    EXPECT_EQ(Read("NoKey/a.txt"), "<none>");
    SetArchiveExtension(std::string(63, 'x'));
    EXPECT_EQ(Read("Plain/a.txt"), "<none>");
}

TEST_F(ArchiveLayer, StreamsClampSeeksAndReturnFewerBytesThenZeroAtTheEnd) {
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        ResetArchiveFileLayer();
        SetArchiveExtension("tarn");
        test::ArchiveWriterOptions options;
        options.version = 5;
        Put("S.tarn", test::BuildArchive({{"f.bin", Text("0123456789"), compress}}, options));
        FileHandle handle = FileOpenRead("S/f.bin");
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(handle & 0xF0000000u, 0xF0000000u);
        EXPECT_EQ(FileGetSize("S/f.bin"), 10);
        char buffer[16] = {};
        EXPECT_EQ(FileSeek(handle, 7, FileSeekSet), 0);
        EXPECT_EQ(FileRead(buffer, 16, handle), 3);
        EXPECT_EQ(std::string(buffer, 3), "789");
        EXPECT_EQ(FileEof(handle), 0);
        EXPECT_EQ(FileRead(buffer, 16, handle), 0);
        EXPECT_EQ(FileEof(handle), -1);
        EXPECT_EQ(FileSeek(handle, 1000, FileSeekCurrent), 0);
        EXPECT_EQ(FileTell(handle), 10);
        EXPECT_EQ(FileEof(handle), 0);
        EXPECT_EQ(FileSeek(handle, INT64_MIN, FileSeekEnd), 0);
        EXPECT_EQ(FileTell(handle), 0);
        EXPECT_EQ(FileSeek(handle, -4, FileSeekEnd), 0);
        EXPECT_EQ(FileRead(buffer, 2, handle), 2);
        EXPECT_EQ(std::string(buffer, 2), "67");
        EXPECT_EQ(FileClose(handle), 0);
        EXPECT_EQ(FileClose(handle), -1);
    }
}

TEST_F(ArchiveLayer, FolderSearchesListTheArchivesEntries) {
    Put("Data.tarn", test::BuildArchive({{"Picture/a.png", Text("1")},
                                         {"Picture/b.PNG", Text("22")},
                                         {"Picture/c.txt", Text("3")},
                                         {"Picture/Sub/d.png", Text("4")}}));
    std::vector<std::string> names;
    FileFindResult result;
    FileHandle search = FileFindFirst("Data/Picture/*", &result);
    ASSERT_NE(search, 0u);
    do {
        names.push_back(result.name + (result.directory ? "/" : ":" + std::to_string(result.size)));
    } while (FileFindNext(search, &result) == 0);
    EXPECT_EQ(FileFindClose(search), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"a.png:1", "b.PNG:2", "c.txt:1", "Sub/", "./", "../"}));

    search = FileFindFirst("Data\\Picture\\*.png", &result);
    ASSERT_NE(search, 0u);
    EXPECT_EQ(result.name, "a.png");
    EXPECT_EQ(FileFindNext(search, &result), 0);
    EXPECT_EQ(result.name, "b.PNG");
    EXPECT_EQ(FileFindNext(search, &result), -1);
    FileFindClose(search);
    EXPECT_EQ(FileFindFirst("Data/Picture/*.bmp", &result), 0u);
}

TEST_F(ArchiveLayer, DoubleByteNamesKeepTheirTrailBytes) {
    // "表" is 0x95 0x5C in CP932: the trail byte is a backslash, and "ａ" (0x82 0x81) has a lower-case-
    // looking byte only inside a character, so neither is split or upper-cased.
    const std::string hyou = "\x95\x5C";
    const std::string wide = "\x82\x81";
    Put("Data.tarn", test::BuildArchive({{hyou + "/" + wide + "x.dat", Text("double")}}));
    EXPECT_EQ(Read("Data\\" + hyou + "\\" + wide + "X.dat"), "double");
    EXPECT_EQ(Read("Data\\" + hyou + "\\" + "\x82\x61" + "X.dat"), "<none>");
}

// Paths that begin with the game folder (as the game holds it, in its code page) look for archives only inside
// it: the folders above and the game folder itself are the system's, never archives.
TEST_F(ArchiveLayer, PathsFromTheGameFolderOfAnyNameFindTheArchivesInside) {
    const std::string hyou = "\x95\x5C"; // "表" in CP932, its trail byte a backslash
    for (const char* name : {"日本語のゲーム", "café", "My Game"}) {
        SCOPED_TRACE(name);
        ResetArchiveFileLayer();
        SetArchiveExtension("tarn");
        const fs::path game = dir_.path() / name;
        test::WriteBinaryFile(game / "Data.tarn", test::BuildArchive({{"BasicData/Game.dat", Text("inside")},
                                                                      {hyou + "/a.txt", Text("sjis")}}));
        test::WriteBinaryFile(dir_.path() / (std::string(name) + ".tarn"),
                              test::BuildArchive({{"Data/BasicData/Game.dat", Text("beside")}}));
        test::GameFolderScope scope(game);
        const std::string folder = GameFolderResolver().BaseAsGameText();
        EXPECT_EQ(Read(folder + "Data/BasicData/Game.dat"), "inside");
        EXPECT_EQ(Read(folder + "data\\" + hyou + "\\A.txt"), "sjis");
        EXPECT_EQ(Read("Data/BasicData/Game.dat"), "inside");
        EXPECT_TRUE(IsPathInArchive(folder + "Data/BasicData/Game.dat"));
        fs::remove(game / "Data.tarn");
        ResetArchiveFileLayer();
        SetArchiveExtension("tarn");
        EXPECT_EQ(Read(folder + "Data/BasicData/Game.dat"), "<none>"); // not from the archive beside the folder
    }
}

// The lookup reads a path as the loose files do, "." and ".." applied: archives above the game folder are never
// candidates (nor is a file in one), while a ".." that stays inside finds the archive it names.
TEST_F(ArchiveLayer, ArchivesAreLookedForInsideTheGameFolderOnly) {
    const fs::path game = dir_.path() / "game";
    test::WriteBinaryFile(game / "Inside.tarn", test::BuildArchive({{"x.png", Text("inside")}}));
    test::WriteBinaryFile(dir_.path() / "Escape.tarn", test::BuildArchive({{"x.png", Text("escaped")}}));
    test::WriteBinaryFile(game / "Data/BasicData/Game.dat", Text("game"));
    test::GameFolderScope scope(game);
    const std::string above = dir_.str();
    const struct {
        std::string path;
        const char* read;
    } cases[] = {
        {"Inside/x.png", "inside"},
        {"Data/../Inside/x.png", "inside"},
        {"Data/BasicData/../../Inside/./X.PNG", "inside"},
        {"Data/Nowhere/../../Inside/x.png", "inside"},
        {"Inside/../Inside/x.png", "inside"}, // the archive is found by the path as it resolves, not as written
        {"../Escape/x.png", "<none>"},
        {"Data/../../Escape/x.png", "<none>"},
        {"Inside/../../Escape/x.png", "<none>"},
        {above + "/Escape/x.png", "<none>"},              // rooted, but not in the game folder
        {above + "/game/../Escape/x.png", "<none>"},      // in it at first, then above it
        {above + "/game/Data/../Inside/x.png", "inside"}, // under the game folder's text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Read(c.path), c.read);
        EXPECT_EQ(IsPathInArchive(c.path), std::string(c.read) != "<none>");
    }
    FileFindResult found;
    const FileHandle inside = FileFindFirst("Data/../Inside/*", &found);
    EXPECT_NE(inside, 0u);
    EXPECT_EQ(found.name, "x.png");
    FileFindClose(inside);
    EXPECT_EQ(FileFindFirst("Data/../../Escape/*", &found), 0u);
}

TEST_F(ArchiveLayer, DamagedArchivesAreAbsentOrUnreadableButNeverReadOutside) {
    const auto archive =
        test::BuildArchive({{"Folder/a.bin", Pattern(3000, 7), true}, {"Folder/b.bin", Pattern(500, 3), false}}, {});
    // Every truncation, then single-byte damage across the whole image.
    for (size_t cut = 0; cut < archive.size(); cut += 7) {
        auto record = ArchiveRecord::Open(MakeArchiveSourceMemory({archive.begin(), archive.begin() + cut}), {});
        if (!record) continue;
        std::vector<uint8_t> out;
        if (auto entry = record->FindFile("Folder/a.bin")) record->ReadWhole(*entry, out);
        if (auto entry = record->FindFile("Folder/b.bin")) record->ReadWhole(*entry, out);
    }
    for (size_t at = 0; at < archive.size(); ++at) {
        auto damaged = archive;
        damaged[at] ^= 0xFF;
        auto record = ArchiveRecord::Open(MakeArchiveSourceMemory(damaged), {});
        if (!record) continue;
        std::vector<uint8_t> out;
        if (auto entry = record->FindFile("Folder/a.bin")) record->ReadWhole(*entry, out);
    }
    // ".." above the root fails; a leading separator starts at the root.
    auto record = ArchiveRecord::Open(MakeArchiveSourceMemory(archive), {});
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->FindFile("Folder/../../x"));
    EXPECT_TRUE(record->FindFile("/Folder/a.bin"));
}

TEST_F(ArchiveLayer, AnArchiveCutShortOrRewrittenWhileOpenReadsAsUnreadable) {
    // Once the file is cut or written, nothing read through the record that opened it is trusted: its header block
    // describes what the file was. Reads fail, never fault; a record opened afresh reads what the file holds now.
    const auto big = Pattern(200000, 11);
    const auto archive =
        test::BuildArchive({{"head.bin", Text("head"), false}, {"stored.bin", big, false}, {"packed.bin", big, true}});
    Put("Cut.tarn", archive);
    const fs::path path = dir_.path() / "Cut.tarn";
    auto record = ArchiveRecord::Open(OpenArchiveSourceFile(path.string()), {});
    ASSERT_TRUE(record);
    const auto head = record->FindFile("head.bin");
    const auto stored = record->FindFile("stored.bin");
    const auto packed = record->FindFile("packed.bin");
    ASSERT_TRUE(head && stored && packed);
    std::vector<uint8_t> out;
    ASSERT_TRUE(record->ReadWhole(*stored, out));
    EXPECT_EQ(out, big);
    EXPECT_FALSE(record->Changed());
    ASSERT_LT(head->dataAddress, stored->dataAddress);
    fs::resize_file(path, record->Header().dataStart + stored->dataAddress + 1000);
    EXPECT_TRUE(record->Changed());
    EXPECT_FALSE(record->ReadWhole(*stored, out));
    EXPECT_FALSE(record->ReadWhole(*packed, out));
    uint8_t piece[64] = {};
    EXPECT_FALSE(record->ReadStored(*stored, 2000, piece, sizeof piece));
    EXPECT_FALSE(record->ReadWhole(*head, out));

    // Written again in place with other bytes of the same size.
    const auto other = Pattern(200000, 13);
    const auto rewritten = test::BuildArchive(
        {{"head.bin", Text("HEAD"), false}, {"stored.bin", other, false}, {"packed.bin", big, true}});
    ASSERT_EQ(rewritten.size(), archive.size());
    Put("Cut.tarn", archive);
    record = ArchiveRecord::Open(OpenArchiveSourceFile(path.string()), {});
    ASSERT_TRUE(record);
    RewriteInPlace(path, rewritten);
    EXPECT_TRUE(record->Changed());
    EXPECT_FALSE(record->ReadWhole(*record->FindFile("stored.bin"), out));
    record = ArchiveRecord::Open(OpenArchiveSourceFile(path.string()), {});
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->ReadWhole(*record->FindFile("stored.bin"), out));
    EXPECT_EQ(out, other);
}

TEST_F(ArchiveLayer, TheLayerReportsAnArchiveChangedUnderItsReadsAndReadsItAnewOnceWhole) {
    const auto first = Pattern(300000, 5), second = Pattern(300000, 9);
    const auto before = test::BuildArchive({{"a.bin", first, false}, {"b.bin", Text("packed one"), true}});
    // Built again from files changed since, the archive records their newer times.
    test::ArchiveWriterOptions later;
    later.fileTime += 10000000;
    const auto after = test::BuildArchive({{"a.bin", second, false}, {"b.bin", Text("packed two"), true}}, later);
    Put("Data.tarn", before);
    const FileHandle file = FileOpenRead("Data/a.bin");
    ASSERT_NE(file, 0u);
    std::vector<uint8_t> got(first.size());
    ASSERT_EQ(FileRead(got.data(), 1000, file), 1000);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, first.begin()));

    // Rewritten under the open file: the rest of it is unreadable, and said so once.
    testing::internal::CaptureStderr();
    RewriteInPlace(dir_.path() / "Data.tarn", after);
    EXPECT_EQ(FileRead(got.data(), 1000, file), 0);
    EXPECT_EQ(FileRead(got.data(), 1000, file), 0);
    FileClose(file);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "tarn-player: " + (dir_.path() / "Data.tarn").string() +
                          ": changed while the game was reading it (cut short or rewritten); the files read from it "
                          "meanwhile count as unreadable\n");
    // Opened again, the archive is read as it is now.
    EXPECT_EQ(Read("Data/a.bin"), std::string(second.begin(), second.end()));
    EXPECT_EQ(Read("Data/b.bin"), "packed two");

    // Cut short, it counts as absent (a loose file stands in); whole again, it is read again.
    Put("Data/b.bin", Text("loose"));
    fs::resize_file(dir_.path() / "Data.tarn", after.size() / 2);
    EXPECT_EQ(Read("Data/a.bin"), "<none>");
    EXPECT_EQ(Read("Data/b.bin"), "loose");
    RewriteInPlace(dir_.path() / "Data.tarn", before);
    EXPECT_EQ(Read("Data/a.bin"), std::string(first.begin(), first.end()));
    EXPECT_EQ(Read("Data/b.bin"), "packed one");
}

// Makes `change` until the archive's stamp shows it: a file system's clock may be coarser than the test.
void ChangeSeen(const fs::path& path, const std::function<void()>& change) {
    const auto stamp = [&] {
        struct stat info {};
        ::stat(path.c_str(), &info);
        return std::tuple(info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    };
    const auto old = stamp();
    change();
    while (stamp() == old) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        change();
    }
}

TEST_F(ArchiveLayer, AChangeOfAnArchivesMetadataAloneOrOfNoByteOfItFailsNoRead) {
    // Under an open stored file and between opens: the layer sees each change, opens the archive again from its file
    // as it now stands, finds the file there as it was and reads on, saying nothing.
    const auto big = Pattern(300000, 7);
    const auto archive = test::BuildArchive({{"a.bin", big, false}, {"b.bin", Text("packed"), true}});
    Put("Data.tarn", archive);
    const fs::path path = dir_.path() / "Data.tarn";
    mode_t mode = 0644;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"its mode", [&] { ::chmod(path.c_str(), mode = mode == 0644 ? 0600 : 0644); }},
        {"its times", [&] { ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }},
        {"a second name",
         [&] {
             fs::create_hard_link(path, dir_.path() / "Other.tarn");
             fs::remove(dir_.path() / "Other.tarn");
         }},
        {"the same bytes written over it", [&] { test::WriteBinaryFile(path, archive); }},
        {"the same bytes put in its place",
         [&] {
             Put("New.tarn", archive);
             fs::rename(dir_.path() / "New.tarn", path);
         }},
    };
    testing::internal::CaptureStderr();
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const FileHandle file = FileOpenRead("Data/a.bin");
        ASSERT_NE(file, 0u);
        std::vector<uint8_t> got(big.size());
        ASSERT_EQ(FileRead(got.data(), 1000, file), 1000);
        ChangeSeen(path, change);
        EXPECT_EQ(FileRead(got.data() + 1000, big.size() - 1000, file), big.size() - 1000);
        FileClose(file);
        EXPECT_EQ(got, big);
        ChangeSeen(path, change);
        EXPECT_EQ(Read("Data/b.bin"), "packed");
        ChangeSeen(path, change);
        EXPECT_EQ(Read("Data/a.bin"), std::string(big.begin(), big.end()));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Takes the inotify instances away from this process: a user namespace of its own, where it is the root that owns the
// limit of them, set to 0. False where no such namespace can be made (the caller must be single-threaded).
bool WithoutInotifyInstances() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER) != 0) return false;
    const auto write = [](const char* file, const std::string& text) {
        std::ofstream out(file);
        out << text;
        out.close();
        return static_cast<bool>(out);
    };
    return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           write("/proc/sys/user/max_inotify_instances", "0");
}

// True when a process of its own can be made without inotify instances here; skips the test otherwise.
bool NoInotifyProcessesCanBeMade() {
    const pid_t probe = ::fork();
    if (probe == 0) _exit(WithoutInotifyInstances() ? 0 : 1);
    int status = 0;
    ::waitpid(probe, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(ArchiveLayer, WithoutAWatchOfWritesAnArchiveComparesWhatAWriteChanges) {
    // Where the system gives no watch (here: no inotify instance left), the size, the identity through the path and
    // the modification time tell a change, not the change time: a change of mode, owner, links or access time
    // leaves the archive unchanged and its reads whole, however often it comes.
    if (!NoInotifyProcessesCanBeMade()) GTEST_SKIP() << "no user namespace can be made here";
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own, started anew: one thread, no watch yet
    const auto bytes = Pattern(5000, 3);
    const auto archive = test::BuildArchive({{"a.bin", bytes, false}});
    const fs::path path = dir_.path() / "Data.tarn";
    const auto times = [&](long access, long modified) { // UTIME_NOW or UTIME_OMIT each
        const timespec both[2] = {{0, access}, {0, modified}};
        ::utimensat(AT_FDCWD, path.c_str(), both, 0);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    const Case cases[] = {
        {"its mode", [&] { ::chmod(path.c_str(), 0600); }, false},
        {"its owner and group set again", [&] { (void)::chown(path.c_str(), -1, -1); }, false},
        {"a second name linked and removed",
         [&] {
             fs::create_hard_link(path, dir_.path() / "Other.tarn");
             fs::remove(dir_.path() / "Other.tarn");
         },
         false},
        {"its access time", [&] { times(UTIME_NOW, UTIME_OMIT); }, false},
        {"its bytes written again", [&] { test::WriteBinaryFile(path, archive); }, true},
        {"its modification time", [&] { times(UTIME_OMIT, UTIME_NOW); }, true},
        {"cut short", [&] { fs::resize_file(path, archive.size() - 1); }, true},
        {"another file put in its place",
         [&] {
             test::WriteBinaryFile(dir_.path() / "New.tarn", archive);
             fs::rename(dir_.path() / "New.tarn", path);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("Data.tarn", archive);
        // 10: the change seen, 11: not seen and the file read whole; below 10: the set-up failed.
        const auto exitCode = [&] {
            if (!WithoutInotifyInstances()) return 1;
            const auto record = ArchiveRecord::Open(OpenArchiveSourceFile(path.string()), {});
            if (!record || record->Changed() || !record->ChangesJudgedByTimes()) return 2;
            ChangeSeen(path, c.change);
            if (record->Changed()) return 10;
            std::vector<uint8_t> out;
            return record->ReadWhole(*record->FindFile("a.bin"), out) && out == bytes ? 11 : 3;
        };
        EXPECT_EXIT(std::exit(exitCode()), ::testing::ExitedWithCode(c.changed ? 10 : 11), "");
    }
}

TEST_F(ArchiveLayer, WithoutAWatchOfWritesTheLayerSaysSoOnceAtTheFirstArchiveItOpens) {
    if (!NoInotifyProcessesCanBeMade()) GTEST_SKIP() << "no user namespace can be made here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Put("Loose/a.txt", Text("loose"));
    Put("One.tarn", test::BuildArchive({{"a.txt", Text("one"), false}}));
    Put("Two.tarn", test::BuildArchive({{"a.txt", Text("two"), true}}));
    // 10: nothing said while no archive was read, then the line once; below 10: what went otherwise.
    const auto exitCode = [&] {
        if (!WithoutInotifyInstances()) return 1;
        testing::internal::CaptureStderr();
        if (Read("Loose/a.txt") != "loose" || Read("Missing/a.txt") != "<none>") return 2;
        if (!testing::internal::GetCapturedStderr().empty()) return 3;
        testing::internal::CaptureStderr();
        if (Read("One/a.txt") != "one" || Read("Two/a.txt") != "two" || Read("One/a.txt") != "one") return 4;
        FlushStderrLines(); // a repeat of the line would be counted
        const std::string said = testing::internal::GetCapturedStderr();
        std::fputs(said.c_str(), stderr); // shown when the line is not the one expected
        const bool once = said == "tarn-player: archive changes are judged by their times because the system gave "
                                  "no watch\n";
        return once ? 10 : 5;
    };
    EXPECT_EXIT(std::exit(exitCode()), ::testing::ExitedWithCode(10), "");
}

} // namespace
} // namespace tarn
