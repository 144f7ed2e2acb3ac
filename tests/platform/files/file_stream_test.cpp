// The plain file stream set: path resolution, stream semantics, folder search and the table switch.
#include "platform/files/file_stream.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// Makes any missing parent folders first; the temporary stream writes the bytes and closes at the
// end of the statement.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class PlainFileStream : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears any stream table set by an earlier test, so each test starts from the table a
        // null setting gives.
        SetFileStreamTable(nullptr);
        WriteFile(dir_.path() / "Data" / "BasicData" / "Game.dat", "0123456789");
    }
    test::TempDir dir_;
    // Declared after dir_, so it is built once the folder exists and destroyed before the folder
    // goes.
    test::GameFolderScope folder_{dir_.path()};
};

TEST_F(PlainFileStream, ReadsAtTheEndReturnFewerBytesThenZeroAndSeeksClamp) {
    EXPECT_EQ(FileGetSize("data\\basicdata\\GAME.DAT"), 10); // any case, either separator
    FileHandle handle = FileOpenRead("Data/BasicData/Game.dat");
    ASSERT_NE(handle, 0u);
    char buffer[8] = {};
    // Trace on the 10-byte file: a seek to 6 leaves 4 bytes, so a read of 8 returns 4, and the end
    // flag is raised only by the read after that, which returns 0.
    EXPECT_EQ(FileSeek(handle, 6, FileSeekSet), 0);
    EXPECT_EQ(FileRead(buffer, 8, handle), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(FileEof(handle), 0);
    EXPECT_EQ(FileRead(buffer, 8, handle), 0);
    EXPECT_EQ(FileEof(handle), -1);

    // A seek to 100 clamps to 10; then -3 from the end gives 7, and -100 from 7 clamps to 0.
    EXPECT_EQ(FileSeek(handle, 100, FileSeekSet), 0);
    EXPECT_EQ(FileTell(handle), 10);
    EXPECT_EQ(FileEof(handle), 0); // a seek clears the end flag
    EXPECT_EQ(FileSeek(handle, -3, FileSeekEnd), 0);
    EXPECT_EQ(FileTell(handle), 7);
    EXPECT_EQ(FileSeek(handle, -100, FileSeekCurrent), 0);
    EXPECT_EQ(FileTell(handle), 0);
    EXPECT_EQ(FileClose(handle), 0);
    EXPECT_EQ(FileClose(handle), -1); // a closed handle is dead

    EXPECT_EQ(FileOpenRead("Data/BasicData/Missing.dat"), 0u);
    EXPECT_EQ(FileOpenRead("Data/BasicData"), 0u); // a folder is not a file
    EXPECT_EQ(FileGetSize("Data/Missing"), -1);
}

TEST_F(PlainFileStream, FindListsMatchingNamesAndChangeDirectoryMovesOnlyTheResolversBase) {
    WriteFile(dir_.path() / "Data" / "BasicData" / "Map001.mps", "m");
    FileFindResult result;
    // An upper-case pattern with backslashes still finds the lower-case file.
    FileHandle search = FileFindFirst("Data\\BasicData\\*.MPS", &result);
    ASSERT_NE(search, 0u);
    EXPECT_EQ(result.name, "Map001.mps");
    EXPECT_FALSE(result.directory);
    EXPECT_EQ(result.size, 1u);
    EXPECT_NE(result.lastWriteTime, 0u);
    // Only one file matches, so the next step reports -1 at once.
    EXPECT_EQ(FileFindNext(search, &result), -1);
    EXPECT_EQ(FileFindClose(search), 0);
    // A search with no match yields handle 0.
    EXPECT_EQ(FileFindFirst("Data/*.none", &result), 0u);

    // Kept so the check below shows that changeDirectory leaves the process folder as it was.
    const auto processFolder = std::filesystem::current_path();
    EXPECT_EQ(PlainFileStreamTable().changeDirectory("Data"), 0);
    EXPECT_EQ(FileGetSize("BasicData/Game.dat"), 10);
    EXPECT_EQ(std::filesystem::current_path(), processFolder);
}

TEST(FilePattern, MatchesLikeAFolderSearch) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // '?' takes exactly one character while '*' may take none, and letter case is ignored.
    const Case cases[] = {
        {"*", "", true},
        {"*.png", "a.PNG", true},
        {"*.png", "a.png.bak", false},
        {"icon???.png", "icon001.png", true},
        {"icon???.png", "icon01.png", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b", "ac", false},
        {"?", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

} // namespace
} // namespace tarn
