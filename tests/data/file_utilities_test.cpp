// WriteTextFile, TARN_FileReadText, MoveFolder and MoveFileAside on real temporary folders.
#include "data/file_utilities.h"

#include "data/language.h"

#include "platform/files/game_folder.h"
#include "platform/system/dialog.h"
#include "platform/text/code_page.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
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
        SetRenameFlagsRefusedForTest(false);
        SetAfterLinkHookForTest({});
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

// The folders are held as the player holds them: found by the write rule in the game folder.
class MoveFolderTest : public ::testing::Test {
protected:
    fs::path Path(const char* relative) const { return dir.path() / relative; }
    HeldFolder Hold(const char* gamePath, bool make = false) {
        return resolver.FolderForWriting(gamePath, make).folder;
    }
    test::TempDir dir;
    PathResolver resolver{dir.path()};
};

TEST_F(MoveFolderTest, MovesFilesAndSubFoldersAndLeavesDotNames) {
    Write(Path("src/a.txt"), "A");
    Write(Path("src/b.txt"), "B");
    Write(Path("src/sub/c.txt"), "C");
    Write(Path("src/.keep"), "K");
    Write(Path("dst/a.txt"), "old A");
    ASSERT_TRUE(MoveFolder(Hold("src"), Hold("dst")));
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
    EXPECT_FALSE(MoveFolder(Hold("src"), Hold("dst"), &report));
    EXPECT_EQ(ReadAll(Path("dst/a.txt")), "A");
    EXPECT_EQ(ReadAll(Path("dst/c.txt")), "C");
    EXPECT_FALSE(fs::exists(Path("src/a.txt")));
    EXPECT_FALSE(fs::exists(Path("src/c.txt")));
    EXPECT_TRUE(fs::exists(Path("src/b.txt")));
    EXPECT_EQ(report.left, 1);
    EXPECT_EQ(report.firstLeft, "b.txt");
    ASSERT_TRUE(MoveFolder(Hold("src"), Hold("fresh", true))); // into a folder the write rule made
    EXPECT_EQ(ReadAll(Path("fresh/b.txt")), "B");
}

TEST_F(MoveFolderTest, RefusesTheSameFolderOneInsideTheSourceAndWhatIsNotHeld) {
    Write(Path("Data/x.txt"), "X");
    fs::create_directories(Path("Data/inside"));
    fs::create_symlink("Data", Path("alias"));
    struct Case {
        const char *source, *destination;
    } cases[] = {
        {"Data", "DATA"}, {"Data", "data/"},          {"Data", "Data/inside"},       {"Data", "alias"},
        {"", "Data"},     {"missing", "Data/inside"}, {"Data/x.txt", "Data/inside"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(MoveFolder(Hold(c.source), Hold(c.destination))) << c.source << " " << c.destination;
    EXPECT_EQ(ReadAll(Path("Data/x.txt")), "X");
    EXPECT_TRUE(fs::is_empty(Path("Data/inside")));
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
    EXPECT_FALSE(MoveFolder(Hold("src"), Hold("dst"), &report));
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

// Every name the game folder holds below `folder`, links as links.
std::set<std::string> NamesBelow(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(entry.path(), folder).string());
    return names;
}

TEST_F(FileUtilitiesTest, AMoveAsideFindsTheNameAsAWriteDoesAndSaysWhereItWentOrWhyItStays) {
    const fs::path game = dir.path() / "game", outside = dir.path() / "outside";
    GameFolderResolver().SetBase(game);
    Write(game / "Save/d.sav", "damaged");
    Write(game / "Save/taken.sav", "damaged too");
    Write(game / "Save/taken.sav.broken", "earlier");
    Write(game / "Kept/real.sav", "kept");
    fs::create_symlink("Save", game / "Inner");                     // a folder linked inside
    fs::create_symlink("../Kept/real.sav", game / "Save/link.sav"); // a name that is a link
    Write(outside / "o.sav", "outside");
    fs::create_symlink(outside, game / "Out"); // a folder linked out
    fs::create_directories(game / "Save/folder.sav");
    struct Case {
        const char* path;
        const char* movedTo; // from the game folder; nullptr: it stays
        const char* reason;
    };
    const Case cases[] = {
        {"save\\D.SAV", "Save/d.sav.broken", ""},         // existing names matched without regard to case
        {"Save/taken.sav", "Save/taken.sav.brokenx", ""}, // never over an earlier copy
        {"Inner/d.sav.broken", "Save/d.sav.broken.broken", ""},
        {"Out/o.sav", nullptr, "the path leads out of the game folder through a link"},
        {"Save/link.sav", nullptr, "not a plain file"},
        {"Save/folder.sav", nullptr, "not a plain file"},
        {"Save/none.sav", nullptr, "No such file or directory"},
        {"../outside/o.sav", nullptr, "the path lies outside the game folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const MoveAsideResult moved = MoveFileAside(c.path, ".broken");
        EXPECT_EQ(moved.Moved(), c.movedTo != nullptr);
        EXPECT_EQ(moved.reason, c.reason);
        if (c.movedTo) {
            EXPECT_EQ(fs::canonical(moved.movedTo), fs::canonical(game / c.movedTo));
        }
    }
    EXPECT_EQ(ReadAll(game / "Save/d.sav.broken.broken"), "damaged");
    EXPECT_EQ(ReadAll(game / "Save/taken.sav.brokenx"), "damaged too");
    EXPECT_EQ(ReadAll(game / "Save/taken.sav.broken"), "earlier");
    EXPECT_TRUE(fs::is_symlink(game / "Save/link.sav"));
    EXPECT_EQ(ReadAll(game / "Kept/real.sav"), "kept");
    EXPECT_EQ(NamesBelow(outside), std::set<std::string>{"o.sav"});
}

TEST_F(FileUtilitiesTest, WhereTheSystemRefusesTheRenameFlagAMoveAsideStillNeverReplacesAnEarlierCopy) {
    // As NFS and 9p refuse any flag of a rename; and with hard links refused as well.
    for (const bool hardLinksToo : {false, true}) {
        SCOPED_TRACE(hardLinksToo ? "hard links refused too" : "the flag refused");
        const test::TempDir game;
        GameFolderResolver().SetBase(game.path());
        Write(game.path() / "Save/d.sav", "damaged");
        Write(game.path() / "Save/d.sav.broken", "earlier");
        SetRenameFlagsRefusedForTest(true, hardLinksToo);
        const MoveAsideResult first = MoveFileAside("Save/d.sav", ".broken");
        Write(game.path() / "Save/d.sav", "damaged again");
        const MoveAsideResult second = MoveFileAside("Save/d.sav", ".broken");
        SetRenameFlagsRefusedForTest(false);
        EXPECT_TRUE(first.Moved()) << first.reason;
        EXPECT_TRUE(second.Moved()) << second.reason;
        EXPECT_EQ(ReadAll(game.path() / "Save/d.sav.broken"), "earlier");
        EXPECT_EQ(ReadAll(game.path() / "Save/d.sav.brokenx"), "damaged");
        EXPECT_EQ(ReadAll(game.path() / "Save/d.sav.brokenxx"), "damaged again");
        EXPECT_EQ(NamesBelow(game.path() / "Save"),
                  (std::set<std::string>{"d.sav.broken", "d.sav.brokenx", "d.sav.brokenxx"}));
    }
}

TEST_F(FileUtilitiesTest, WhereTheSystemRefusesTheRenameFlagAMoveAsideInAStickyFolderLeavesTheFileOneName) {
    // The user nobody moves a file of "Save" (mode 1777) aside, twice, as two loads of a damaged save do. Another
    // user's file in another user's sticky folder may not lose its name to nobody: it stays, said with the reason, and
    // no second name is made for it. Nobody's own file there, or another's in nobody's own sticky folder, is moved.
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a file and a folder to another user";
    constexpr uid_t kRoot = 0, kNobody = 65534;
    struct Case {
        const char* what;
        uid_t folderOwner, fileOwner;
        int error; // of the first move; 0 when moved
    };
    const Case cases[] = {
        {"another user's file in another user's folder", kRoot, kRoot, EPERM},
        {"its own file in another user's folder", kRoot, kNobody, 0},
        {"another user's file in its own folder", kNobody, kRoot, 0},
    };
    for (const Case& c : cases)
        for (const bool hardLinksToo : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (hardLinksToo ? ", hard links refused too" : ""));
            const test::TempDir game;
            GameFolderResolver().SetBase(game.path());
            const fs::path save = game.path() / "Save";
            Write(save / "d.sav", "damaged");
            ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
            ASSERT_EQ(::chown(save.c_str(), c.folderOwner, c.folderOwner), 0);
            ASSERT_EQ(::chmod(save.c_str(), 01777), 0);
            ASSERT_EQ(::chown((save / "d.sav").c_str(), c.fileOwner, c.fileOwner), 0);
            ASSERT_EQ(::chmod((save / "d.sav").c_str(), 0666), 0);
            const auto move = [&] {
                SetRenameFlagsRefusedForTest(true, hardLinksToo);
                return MoveFileAside("Save/d.sav", ".broken").error;
            };
            const int first = test::AsNobody(save, move);
            if (first == test::kCannotBecomeNobody) GTEST_SKIP() << "root cannot act as nobody here";
            const int second = test::AsNobody(save, move);
            EXPECT_EQ(first, c.error) << std::strerror(first);
            EXPECT_EQ(second, c.error ? c.error : ENOENT) << std::strerror(second);
            const std::string kept = c.error ? "d.sav" : "d.sav.broken";
            EXPECT_EQ(NamesBelow(save), std::set<std::string>{kept});
            EXPECT_EQ(ReadAll(save / kept), "damaged");
            struct stat info {};
            ASSERT_EQ(::stat((save / kept).c_str(), &info), 0);
            EXPECT_EQ(info.st_nlink, 1u);
        }
}

TEST_F(FileUtilitiesTest, AMoveAsideByHardLinkNeverTakesAFileItsLastName) {
    // Between the link of the new name and the removal of the old one, the old name goes, or comes to name another
    // file: the moved file keeps its new name and is said moved, and the other file keeps its own name.
    struct Case {
        const char* what;
        std::function<void(const fs::path& old)> meanwhile;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"the old name removed", [](const fs::path& old) { fs::remove(old); }, {"d.sav.broken"}},
        {"another file put at the old name",
         [](const fs::path& old) {
             Write(old.parent_path() / "other", "other");
             fs::rename(old.parent_path() / "other", old);
         },
         {"d.sav", "d.sav.broken"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::TempDir game;
        GameFolderResolver().SetBase(game.path());
        const fs::path old = game.path() / "Save/d.sav";
        Write(old, "damaged");
        SetRenameFlagsRefusedForTest(true);
        SetAfterLinkHookForTest([&] { c.meanwhile(old); });
        const MoveAsideResult moved = MoveFileAside("Save/d.sav", ".broken");
        SetAfterLinkHookForTest({});
        SetRenameFlagsRefusedForTest(false);
        EXPECT_TRUE(moved.Moved()) << moved.reason;
        EXPECT_EQ(NamesBelow(game.path() / "Save"), c.names);
        EXPECT_EQ(ReadAll(game.path() / "Save/d.sav.broken"), "damaged");
        if (c.names.count("d.sav")) {
            EXPECT_EQ(ReadAll(old), "other");
        }
    }
}

TEST_F(FileUtilitiesTest, AMoveAsideWhoseOldNameGoesAfterItsRemovalFailedKeepsTheNewName) {
    // The old name cannot go (its folder is made read-only once the new name is made); then, before the move checks
    // it again, the folder is opened and the old name goes: the new name is now the file's one name, and stays. The
    // user nobody moves (as root, whom a read-only folder does not stop).
    const test::TempDir game;
    GameFolderResolver().SetBase(game.path());
    const fs::path save = game.path() / "Save", old = save / "d.sav";
    Write(old, "damaged");
    ASSERT_EQ(::chmod(game.path().c_str(), 0755), 0);
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(save.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(old.c_str(), 65534, 65534), 0);
    }
    const int moved = test::AsNobody(save, [&] {
        SetRenameFlagsRefusedForTest(true);
        int calls = 0;
        SetAfterLinkHookForTest([&] {
            if (++calls == 1) {
                ::chmod(save.c_str(), 0555);
            } else {
                ::chmod(save.c_str(), 0755);
                ::unlink(old.c_str());
            }
        });
        const MoveAsideResult result = MoveFileAside("Save/d.sav", ".broken");
        return calls == 2 ? result.error : 124;
    });
    if (moved == test::kCannotBecomeNobody) GTEST_SKIP() << "root cannot act as nobody here";
    ASSERT_NE(moved, 124) << "the old name was removed at the first try";
    EXPECT_EQ(moved, 0) << std::strerror(moved);
    EXPECT_EQ(NamesBelow(save), std::set<std::string>{"d.sav.broken"});
    EXPECT_EQ(ReadAll(save / "d.sav.broken"), "damaged");
}

} // namespace
} // namespace tarn
