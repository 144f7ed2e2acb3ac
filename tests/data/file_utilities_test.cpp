// WriteTextFile, TARN_FileReadText and MoveFolder on real temporary folders.
#include "data/file_utilities.h"

#include "data/language.h"

#include "platform/files/game_folder.h"
#include "platform/system/dialog.h"
#include "platform/text/code_page.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tarn {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class FileUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousBase = GameFolderResolver().Base();
        GameFolderResolver().SetBase(dir.path());
        SetDialogSink([this](const MessageBoxRequest& request) {
            dialogs.push_back(request);
            return int(MessageBoxOk);
        });
    }
    void TearDown() override {
        SetDialogSink({});
        GameFolderResolver().SetBase(previousBase);
    }
    test::TempDir dir;
    fs::path previousBase;
    std::vector<MessageBoxRequest> dialogs;
};

TEST_F(FileUtilitiesTest, WriteTextFileWritesCarriageReturnsAndReplacesTheFile) {
    Write(dir.path() / "DebugLog.txt", "old contents, longer than the new");
    EXPECT_TRUE(WriteTextFile("debuglog.TXT", std::string("a\nb\r\nc\0ignored", 14)));
    EXPECT_EQ(ReadAll(dir.path() / "DebugLog.txt"), "a\r\nb\r\r\nc"); // as a text-mode stream writes it
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(FileUtilitiesTest, WriteTextFileNamesTheFileInAMessageBoxOnFailure) {
    int32_t language = LanguageIndex.exchange(0); // the Japanese texts
    EXPECT_FALSE(WriteTextFile("Missing\\log.txt", "x"));
    LanguageIndex = language;
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(GameTextToUtf8(dialogs[0].text),
              "Missing\\log.txtに書き込めませんでした。\r\nアクセス権限などをご確認下さい。");
    EXPECT_EQ(GameTextToUtf8(dialogs[0].caption), "書き込みエラー");
    EXPECT_FALSE(fs::exists(dir.path() / "Missing"));
}

TEST_F(FileUtilitiesTest, FileReadTextReadsUpToTheFirstZeroOrReportsTheMissingFile) {
    Write(dir.path() / "Data" / "Notes.txt", std::string("line1\r\n\x95\x5C\0after", 14));
    EXPECT_EQ(TARN_FileReadText("data\\NOTES.txt"), "line1\r\n\x95\x5C");
    EXPECT_TRUE(dialogs.empty());

    int32_t language = LanguageIndex.exchange(0); // the Japanese texts
    EXPECT_EQ(TARN_FileReadText("Data\\none.txt"), "");
    LanguageIndex = language;
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(GameTextToUtf8(dialogs[0].text),
              "TARN_FileReadText処理 \r\nData\\none.txtを読み込めませんでした。\r\nアクセス権限などをご確認下さい。");
    EXPECT_EQ(GameTextToUtf8(dialogs[0].caption), "読み込みエラー");
}

class MoveFolderTest : public ::testing::Test {
protected:
    fs::path Path(const char* relative) const { return dir.path() / relative; }
    test::TempDir dir;
};

TEST_F(MoveFolderTest, MovesFilesAndSubFoldersAndLeavesDotNames) {
    Write(Path("src/a.txt"), "A");
    Write(Path("src/b.txt"), "B");
    Write(Path("src/sub/c.txt"), "C");
    Write(Path("src/.keep"), "K");
    Write(Path("dst/a.txt"), "old A");
    ASSERT_TRUE(MoveFolder(Path("src"), Path("dst")));
    EXPECT_EQ(ReadAll(Path("dst/a.txt")), "A"); // an existing file is replaced
    EXPECT_EQ(ReadAll(Path("dst/b.txt")), "B");
    EXPECT_EQ(ReadAll(Path("dst/sub/c.txt")), "C");
    EXPECT_FALSE(fs::exists(Path("dst/.keep")));
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(Path("src")))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{".keep"}); // the source folder stays, with its dot name only
}

TEST_F(MoveFolderTest, MovesEverythingItMayLeavesTheRestAndSaysWhat) {
    Write(Path("src/a.txt"), "A");
    Write(Path("src/b.txt"), "B");
    Write(Path("src/c.txt"), "C");
    fs::create_directories(Path("dst/b.txt")); // a folder where the file b.txt must go
    FolderMoveReport report;
    EXPECT_FALSE(MoveFolder(Path("src"), Path("dst"), &report));
    EXPECT_EQ(ReadAll(Path("dst/a.txt")), "A");
    EXPECT_EQ(ReadAll(Path("dst/c.txt")), "C");
    EXPECT_FALSE(fs::exists(Path("src/a.txt")));
    EXPECT_FALSE(fs::exists(Path("src/c.txt")));
    EXPECT_TRUE(fs::exists(Path("src/b.txt")));
    EXPECT_EQ(report.left, 1);
    EXPECT_EQ(report.firstLeft, "b.txt");
    ASSERT_TRUE(MoveFolder(Path("src"), Path("fresh"))); // a missing destination is created
    EXPECT_EQ(ReadAll(Path("fresh/b.txt")), "B");
}

TEST_F(MoveFolderTest, RefusesEqualNestedAndMissingFolders) {
    Write(Path("Data/x.txt"), "X");
    fs::create_symlink(Path("Data"), Path("alias"));
    struct Case {
        fs::path source, destination;
    } cases[] = {
        {Path("Data"), Path("DATA")},        {Path("Data"), Path("data/")},  {Path("Data"), Path("Data/inside")},
        {Path("Data"), Path("alias")},       {Path("alias"), Path("other")}, {Path("missing"), Path("other")},
        {Path("Data/x.txt"), Path("other")}, {fs::path(), Path("other")},    {Path("Data"), fs::path()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(MoveFolder(c.source, c.destination)) << c.source << " " << c.destination;
    EXPECT_EQ(ReadAll(Path("Data/x.txt")), "X");
    EXPECT_FALSE(fs::exists(Path("Data/inside")));
    EXPECT_FALSE(fs::exists(Path("other")));
}

TEST_F(MoveFolderTest, NeverFollowsNorMovesSymbolicLinks) {
    Write(Path("outside/secret.txt"), "secret");
    Write(Path("outside/folder/kept.txt"), "kept");
    Write(Path("src/b.txt"), "B");
    Write(Path("src/sub/d.txt"), "D");
    fs::create_symlink(Path("outside/folder"), Path("src/linked"));
    fs::create_symlink(Path("outside/secret.txt"), Path("src/sub/file-link"));
    fs::create_directories(Path("dst"));
    fs::create_symlink(Path("outside/secret.txt"), Path("dst/b.txt"));
    fs::create_symlink(Path("outside/folder"), Path("dst/sub"));
    FolderMoveReport report;
    EXPECT_FALSE(MoveFolder(Path("src"), Path("dst"), &report));
    EXPECT_EQ(ReadAll(Path("outside/secret.txt")), "secret"); // not written through the link
    EXPECT_FALSE(fs::is_symlink(Path("dst/b.txt")));
    EXPECT_EQ(ReadAll(Path("dst/b.txt")), "B");
    // Links stay where they are; a folder that would go through a link is not moved into it.
    EXPECT_TRUE(fs::is_symlink(Path("src/linked")));
    EXPECT_TRUE(fs::is_symlink(Path("src/sub/file-link")));
    EXPECT_EQ(ReadAll(Path("src/sub/d.txt")), "D");
    EXPECT_FALSE(fs::exists(Path("outside/folder/d.txt")));
    EXPECT_EQ(ReadAll(Path("outside/folder/kept.txt")), "kept");
    EXPECT_EQ(report.left, 2);
    EXPECT_EQ(report.firstLeft, "linked");
}

} // namespace
} // namespace tarn
