// Folder creation along game paths, chip-number conversion, number text and the game folder.
#include "data/text_utilities.h"

#include "data/error_location.h"
#include "data/error_log.h"
#include "data/translation.h"
#include "platform/files/game_folder.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(NormalizeFolderPath, MakesTheFoldersOfThePathInTheGameFolderAndHoldsWhereTheFileGoes) {
    test::TempDir dir;
    fs::path base = dir.path() / "game";
    fs::create_directories(base / "SAVE");
    fs::create_directories(dir.path() / "outside");
    // One link leads to a folder outside the game folder, and the other stands in SAVE for a file
    // that lies outside.
    fs::create_symlink(dir.path() / "outside", base / "out");
    fs::create_symlink(dir.path() / "outside/file.txt", base / "SAVE/linked.sav");
    // Results are checked against base, so the game folder is base for the rest of the test.
    test::GameFolderScope scope(base);
    struct Case {
        std::string path;
        fs::path result; // relative to the base; empty when refused
        fs::path folder; // a folder that must exist afterwards
    } cases[] = {
        {"Text\\Sub\\note.txt", "Text/Sub/note.txt", "Text/Sub"},
        {"save/Data01.sav", "SAVE/Data01.sav", "SAVE"},
        {"note.txt", "note.txt", ""},
        {base.string() + "/Rooted/Inside/x.txt", "Rooted/Inside/x.txt", "Rooted/Inside"}, // never a copy of its path
        {"\x95\x5C\\a.txt", "表/a.txt", "表"}, // the trail byte 0x5C is no separator
        {"..\\..\\up\\x.txt", "", ""},         // above the game folder
        {"\\\\rooted\\x.txt", "", ""},         // rooted elsewhere
        {"only\\folders\\", "", ""},           // a folder, not a file: nothing made
        {"out\\new\\x.txt", "", ""},           // out leads outside through a link
        {"Save\\LINKED.sav", "", ""},
    };
    // A refused path only has to give false. Accepted ones must resolve under base and leave their
    // folders made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const WritePlace result = NormalizeFolderPath(c.path);
        if (c.result.empty()) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result) << result.Reason();
        EXPECT_EQ(result.RealPath(), base / c.result);
        if (!c.folder.empty()) {
            EXPECT_TRUE(fs::is_directory(base / c.folder));
        }
    }
    // Folders are made, but the file itself never is.
    EXPECT_FALSE(fs::exists(base / "note.txt"));
    EXPECT_FALSE(fs::exists(base / "only"));
    // The rooted case resolves inside base and does not recreate the leading part of the path as a
    // relative folder.
    EXPECT_FALSE(fs::exists(base / *base.relative_path().begin())) << "a rooted path makes no copy of its folders";
    // Nothing was created through the link, so the outside folder stays empty.
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
}

TEST(ChipNumber, ConvertsBothWaysAndReportsNumbersOutOfRange) {
    struct Case {
        int32_t command, tileset;
    } valid[] = {{0, 0}, {7, 7}, {-11, 8}, {-18, 15}, {8, 16}, {100, 108}};
    for (const auto& c : valid) {
        EXPECT_EQ(ConvertChipNumber(c.command), c.tileset) << c.command;
        EXPECT_EQ(DrawIndexToChipNumber(c.tileset), c.command) << c.tileset;
    }
    test::TempDir logFolder;
    fs::path previousGameFolder = GameFolderResolver().Base();
    // The log is written into the game folder, so the test points that folder at a temporary one
    // to read the log back.
    GameFolderResolver().SetBase(logFolder.path()); // the error log lies in the game folder
    for (int32_t bad : {-5, -10, -19, INT_MIN})
        EXPECT_EQ(ConvertChipNumber(bad), 0) << bad;
    EXPECT_EQ(DrawIndexToChipNumber(-1), 0);
    std::ifstream in(logFolder.path() / kErrorLogName, std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The previous game folder is restored before the checks.
    GameFolderResolver().SetBase(previousGameFolder);
    EXPECT_NE(log.find(Translate(kMsgChipConvertFailed)), std::string::npos);
    for (int32_t bad : {-5, -10, -19, INT_MIN, -1}) {
        // Each refused number must appear in the log inside its formatted message.
        EXPECT_NE(log.find(FormatWithInt(Translate(kMsgChipNumberToConvert), bad)), std::string::npos) << bad;
    }
}

TEST(IntToText, FormatsTheWholeRange) {
    // INT_MIN cannot be negated within int, yet it must still come out as its full digits.
    EXPECT_EQ(IntToText(INT_MIN), "-2147483648");
    EXPECT_EQ(IntToText(0), "0");
}

TEST(GetExeFolder, IsTheGameFolderWithAFinalSlash) {
    test::TempDir dir;
    fs::path previous = GameFolderResolver().Base();
    GameFolderResolver().SetBase(dir.path());
    // The result is the game folder as text with one slash appended.
    EXPECT_EQ(GetExeFolder(), dir.str() + "/");
    GameFolderResolver().SetBase(previous);
}

} // namespace
} // namespace tarn
