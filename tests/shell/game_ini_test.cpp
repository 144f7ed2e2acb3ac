// "Game.ini": parsing, the exact written bytes and the round trip through the game folder.
#include "shell/game_ini.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/system/dialog.h"
#include "shell/runtime.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(GameIni, ParsesTheWrittenFormAndItsOddities) {
    struct Case {
        const char* text;
        GameIniSettings expected;
    };
    auto with = [](auto change) {
        GameIniSettings s;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"", GameIniSettings{}},
        {"Start = 1\r\n", with([](auto& s) { s.Start = 1; })},
        {"Start=-12\r\n", with([](auto& s) { s.Start = -12; })},
        {"WindowModeFlag=-1\r\n", with([](auto& s) { s.WindowModeFlag = -1; })},
        {"WindowModeFlag=0\r\n", with([](auto& s) { s.WindowModeFlag = 0; })},
        {"Display_Number=12\r\n", with([](auto& s) { s.Display_Number = 1; })},
        {"SoftModeFlag=-1\r\n", with([](auto& s) { s.SoftModeFlag = 0; })},
        {"SEandBGM=1", with([](auto& s) { s.SEandBGM = 1; })},
        {"FrameSkip=2\r\nScreenShotFlag=0\r\nF12_Reset=0\r\nOld_DirectX_Use=1\r\n", with([](auto& s) {
             s.DrawSpeedMode = 2;
             s.ScreenShotFlag = 0;
             s.F12_Reset = 0;
             s.Old_DirectX_Use = 1;
         })},
        {"Proxy=proxy.example\r\nProxyPort=8080\r\n", with([](auto& s) {
             s.Proxy = "proxy.example";
             s.ProxyPort = "8080";
         })},
        // A value runs to its line end, whatever it is, and whole to the end of a text without one.
        {"ProxyPort=8080", with([](auto& s) { s.ProxyPort = "8080"; })},
        {"Proxy=px.example\nProxyPort=8080\n", with([](auto& s) {
             s.Proxy = "px.example";
             s.ProxyPort = "8080";
         })},
        {"Proxy=px.example\rProxyPort=8080\r; note\r", with([](auto& s) {
             s.Proxy = "px.example";
             s.ProxyPort = "8080";
         })},
        {"Proxy=\r\nProxyPort=\n", GameIniSettings{}},
        // A key is found anywhere, not only at a line start.
        {"xxStart=1", with([](auto& s) { s.Start = 1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GameIniSettings got = ParseGameIni(c.text);
        const GameIniSettings& e = c.expected;
        EXPECT_EQ(got.Start, e.Start);
        EXPECT_EQ(got.SoftModeFlag, e.SoftModeFlag);
        EXPECT_EQ(got.WindowModeFlag, e.WindowModeFlag);
        EXPECT_EQ(got.SEandBGM, e.SEandBGM);
        EXPECT_EQ(got.DrawSpeedMode, e.DrawSpeedMode);
        EXPECT_EQ(got.Proxy, e.Proxy);
        EXPECT_EQ(got.ProxyPort, e.ProxyPort);
        EXPECT_EQ(got.ScreenShotFlag, e.ScreenShotFlag);
        EXPECT_EQ(got.F12_Reset, e.F12_Reset);
        EXPECT_EQ(got.Display_Number, e.Display_Number);
        EXPECT_EQ(got.Old_DirectX_Use, e.Old_DirectX_Use);
    }
}

TEST(GameIni, WritesEveryKeyWithCrLfAndReadsItBack) {
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    GameIniSettings current;
    current.WindowModeFlag = -1;
    current.SEandBGM = 2;
    current.Proxy = "NO";
    current.Display_Number = 2;
    ASSERT_TRUE(WriteGameIni(0, 1, 2, current));
    std::ifstream in(folder.path() / "Game.ini", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(),
              "Start=0\r\nSoftModeFlag=1\r\nWindowModeFlag=-1\r\nSEandBGM=2\r\nFrameSkip=2\r\nProxy=NO\r\n"
              "ProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=2\r\nOld_DirectX_Use=0\r\n");
    const GameIniSettings back = ReadGameIni();
    EXPECT_EQ(back.SoftModeFlag, 1);
    EXPECT_EQ(back.WindowModeFlag, -1);
    EXPECT_EQ(back.DrawSpeedMode, 2);
    EXPECT_EQ(back.Proxy, "NO");
    EXPECT_EQ(back.ProxyPort, "");
    EXPECT_EQ(back.Display_Number, 2);
}

TEST(GameIni, LinesThatAreNoSettingsGoBackAfterTheSettingTheyFollowed) {
    struct Case {
        const char* name;
        const char* file;
        const char* written; // with Start=0, SoftModeFlag=0 and FrameSkip=0
    };
    const Case cases[] = {
        {"before, between and after", "; mine\r\nStart=1\r\nMyKey=5\r\nFrameSkip=0\r\n\r\n[Extra]\r\nX=1\r\n",
         "; mine\r\nStart=0\r\nMyKey=5\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\n\r\n"
         "[Extra]\r\nX=1\r\nProxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\n"
         "Old_DirectX_Use=0\r\n"},
        // Each kept line keeps its own line end; the settings' lines are the player's, with CR LF.
        {"settings in another order, bare line feeds", "F12_Reset=1\nafter f12\nStart=0\nafter start\n",
         "Start=0\r\nafter start\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=\r\n"
         "ProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nafter f12\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n"},
        {"lines ended by a CR alone", "; note\rStart=0\r\r; two\r\r\nSoftModeFlag=0\r",
         "; note\rStart=0\r\n\r; two\r\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\n"
         "Proxy=\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n"},
        {"the last line without its line end", "Proxy=\r\nlast",
         "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=\r\nlast\r\n"
         "ProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n"},
        // A key standing anywhere in a line makes it that setting's line (the reader would take its value from
        // it), and a second line of one setting is dead: neither is kept.
        {"lines of settings", "xxStart=1\r\nStart=0\r\nSEandBGM = 3\r\nSEandBGM=1\r\n",
         "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=\r\n"
         "ProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatGameIni(0, 0, 0, ParseGameIni(c.file)), c.written);
    }
}

TEST(GameIni, ALineCutByTheReadLimitIsNotReadButGoesBackWithTheRest) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    // Lines after "Start=0": the one that crosses byte 5000, and everything after it, are not read whole.
    std::string file = "Start=0\r\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 300; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "L%04d=abcdefghijklm", i);
        lines.emplace_back(line);
        file += lines.back() + "\r\n";
    }
    std::ofstream(folder.path() / "Game.ini", std::ios::binary) << file;
    const GameIniSettings read = ReadGameIni();
    const size_t whole = (kGameIniReadLimit - std::string("Start=0\r\n").size()) / (lines[0].size() + 2);
    ASSERT_EQ(read.keptLines.size(), whole);
    EXPECT_EQ(read.keptLines.back(), (GameIniKeptLine{0, lines[whole - 1], "\r\n"}));

    // Written back: the lines read whole after their setting, the rest as it stood after the settings.
    ASSERT_TRUE(WriteGameIni(0, 0, 0, read));
    const std::string rest = file.substr(file.rfind('\n', kGameIniReadLimit - 1) + 1);
    const std::string written = test::ReadFileBytes(folder.path() / "Game.ini");
    ASSERT_GE(written.size(), rest.size());
    EXPECT_EQ(written.substr(written.size() - rest.size()), rest);
    EXPECT_EQ(written.substr(0, written.size() - rest.size()), FormatGameIni(0, 0, 0, read));

    // Another program's file renamed over it meanwhile: the tail still comes from the file the head was read from.
    std::ofstream(folder.path() / "other.ini", std::ios::binary) << std::string(9000, 'o');
    fs::rename(folder.path() / "other.ini", folder.path() / "Game.ini");
    ASSERT_TRUE(WriteGameIni(0, 0, 0, read));
    const std::string again = test::ReadFileBytes(folder.path() / "Game.ini");
    EXPECT_EQ(again, FormatGameIni(0, 0, 0, read) + rest);
}

TEST(GameIni, ALineWhoseCrLfTheReadLimitSplitsGoesBackWithTheRest) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    // A long "Start=" line comes back short, so the settings end inside what the start reads, after the notes that
    // follow "Start=". The note whose CR is the last byte read (its LF the first one not read) is not read whole: it
    // goes back with the rest, after the settings, and its CR LF stays one.
    std::string file = "Start=0 " + std::string(300, ';') + "\r\n; a notes\r\n";
    for (int note = 0; file.size() < 6000; ++note)
        file += "; note " + std::to_string(note % 10) + "\r\n";
    ASSERT_EQ(file.substr(kGameIniReadLimit - 1, 2), "\r\n");
    const size_t split = kGameIniReadLimit - 9;
    std::string expected = "Start=0\r\n" + file.substr(310, split - 310) +
                           "SoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=\r\nProxyPort=\r\n"
                           "ScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n" +
                           file.substr(split);
    std::ofstream(folder.path() / "Game.ini", std::ios::binary) << file;
    for (int write = 1; write <= 2; ++write) {
        SCOPED_TRACE("write " + std::to_string(write));
        ASSERT_TRUE(WriteGameIni(0, 0, 0, ReadGameIni()));
        EXPECT_EQ(test::ReadFileBytes(folder.path() / "Game.ini"), expected);
    }
}

// The settings as the player writes them, at their defaults but the proxy's.
std::string Written(const std::string& proxy) {
    return "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\nProxy=" + proxy +
           "\r\nProxyPort=\r\nScreenShotFlag=1\r\nF12_Reset=1\r\nDisplay_Number=0\r\nOld_DirectX_Use=0\r\n";
}

// Three starts on a "Game.ini" that holds `file`, each reading it and writing it back: `first` after the first write,
// `later` after the others.
void ExpectReadAndWrittenThrice(const std::string& file, const std::string& first, const std::string& later) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    std::ofstream(folder.path() / "Game.ini", std::ios::binary) << file;
    for (int write = 1; write <= 3; ++write) {
        SCOPED_TRACE("write " + std::to_string(write));
        ASSERT_TRUE(WriteGameIni(0, 0, 0, ReadGameIni()));
        const std::string written = test::ReadFileBytes(folder.path() / "Game.ini");
        const std::string& expected = write == 1 ? first : later;
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
    }
}

TEST(GameIni, ALineTheReadCutIsWrittenBackOnceAndTheFileKeepsItsSize) {
    static constexpr char kZeroInProxy[] = "Proxy=ab\0cd\r\n; after\r\n";
    // The settings before "Proxy=" as the player writes them: 68 bytes, so the value starts 74 bytes in and the read
    // holds 4,926 bytes of it.
    const std::string head = "Start=0\r\nSoftModeFlag=0\r\nWindowModeFlag=1\r\nSEandBGM=3\r\nFrameSkip=0\r\n";
    ASSERT_EQ(head.size(), 68u);
    const std::string a = std::string(6000, 'a'), read = std::string(4926, 'a');
    const std::string note = ";" + std::string(6000, ';');
    struct Case {
        const char* name;
        std::string file;
        std::string first; // after the first write
        std::string later; // after the second and the third
    };
    const Case cases[] = {
        // Written once with its value as read; the settings' lines after it belong to the settings written before.
        {"cut inside a setting's line", head + "Proxy=" + a + "\r\nProxyPort=8080\r\nScreenShotFlag=1\r\n; kept\r\n",
         Written(read) + "; kept\r\n", Written(read) + "; kept\r\n"},
        {"the file ends inside a setting's line", head + "Proxy=" + a, Written(read), Written(read)},
        // The CR is the last byte read: the value is read whole, and its line is the setting's all the same.
        {"a setting's CR LF split by the read", head + "Proxy=" + std::string(4925, 'a') + "\r\n; after\r\n",
         Written(std::string(4925, 'a')) + "; after\r\n", Written(std::string(4925, 'a')) + "; after\r\n"},
        // A note read whole goes after the settings, which now run past the read: the next start reads less of the
        // value (it starts later), and from then on the file stays as it is.
        {"a note before a value that fills the read", "; mine\r\nProxy=" + a + "\r\n; later\r\n",
         Written(std::string(4986, 'a')) + "; mine\r\n; later\r\n", Written(read) + "; mine\r\n; later\r\n"},
        // A note is not read, so it is kept whole, with what follows it as it stood.
        {"cut inside a note", "Start=0\r\n" + note + "\r\nSEandBGM=1\r\n", Written("") + note + "\r\nSEandBGM=1\r\n",
         Written("") + note + "\r\nSEandBGM=1\r\n"},
        // The read ends at a zero byte as at its limit.
        {"a zero byte in a setting's line", head + std::string(kZeroInProxy, sizeof kZeroInProxy - 1),
         Written("ab") + "; after\r\n", Written("ab") + "; after\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectReadAndWrittenThrice(c.file, c.first, c.later);
    }
}

TEST(GameIni, ALineTheReadCutHoldsAKeyOnlyWhereTheReadSawIt) {
    using namespace std::string_literals;
    // Each file is "Start=0", read whole, then `rest`, whose first line the read cuts (by its limit or by a zero byte)
    // unless said otherwise. A note is kept whole with all that follows it, after the settings; a setting's line is
    // written once, in the settings, and so are the settings' lines after it. A line the read never reached is a
    // setting's only after a line the read saw that holds a key.
    const std::string start = "Start=0\r\n";
    const std::string n(6000, 'n');
    // "Proxy=" at byte 4997: the read holds its "Pro".
    const std::string split = "; " + std::string(4986, 'n') + "Proxy=px\r\nSEandBGM=1\r\n; after\r\n";
    ASSERT_EQ((start + split).find("Proxy="), kGameIniReadLimit - 3);
    // A note whose line feed is the last byte read: the line after it is not cut; it lies wholly past the read. The
    // same with a setting's line last, after a shorter note.
    const std::string filled = "; " + std::string(kGameIniReadLimit - start.size() - 4, 'n') + "\r\n";
    ASSERT_EQ(start.size() + filled.size(), kGameIniReadLimit);
    const std::string sound = "SEandBGM=1\r\n";
    const std::string shorter = filled.substr(0, filled.size() - sound.size() - 2) + "\r\n";
    ASSERT_EQ(start.size() + shorter.size() + sound.size(), kGameIniReadLimit);
    std::string withSound = Written("");
    withSound.replace(withSound.find("SEandBGM=3"), 10, "SEandBGM=1");
    struct Case {
        const char* name;
        std::string rest;
        std::string written; // after each of three writes
    };
    const auto kept = [](const std::string& rest) { return Written("") + rest; };
    const std::string past = "; " + n + " (see Proxy= above)\r\nSEandBGM=1\r\n";
    const std::string afterZero = "; note\0 about Proxy= here\r\nSEandBGM=1\r\n"s;
    const std::string zeroFirst = "\0Proxy=px\r\n; after\r\n"s;
    const Case cases[] = {
        {"the key before the cut", "; SEandBGM=1 " + n + "\r\nProxyPort=8080\r\n; after\r\n",
         withSound + "; after\r\n"},
        {"a key the cut splits", split, kept(split)},
        {"a key past the cut", past, kept(past)},
        {"a key past a zero byte", afterZero, kept(afterZero)},
        {"a zero byte that starts the line", zeroFirst, kept(zeroFirst)},
        {"a setting's line the read never reached, after a note", filled + "SEandBGM=1\r\n; after\r\n",
         kept(filled + "SEandBGM=1\r\n; after\r\n")},
        {"a setting's line the read never reached, after a setting's line it read whole",
         shorter + sound + "FrameSkip=2\r\n; after\r\n", withSound + shorter + "; after\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectReadAndWrittenThrice(start + c.rest, c.written, c.written);
    }
}

TEST(GameIni, TheTailComesFromTheFileTheSettingsWereReadFrom) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    test::TempDir folder;
    test::GameFolderScope scope(folder.path());
    const std::string notes = Written("") + std::string(6000, ';') + "\r\n; the end of the first file\r\n";
    std::ofstream(folder.path() / "Game.ini", std::ios::binary) << notes;
    // Another program renames its own file over "Game.ini" between the read of the first bytes and the taking of the
    // rest: what goes back after the settings is the rest of the file the settings came from.
    std::ofstream(folder.path() / "other.ini", std::ios::binary) << Written("") + std::string(9000, 'o');
    SetAfterGameIniHeadReadHookForTest([&] { fs::rename(folder.path() / "other.ini", folder.path() / "Game.ini"); });
    const GameIniSettings read = ReadGameIni();
    SetAfterGameIniHeadReadHookForTest(nullptr);
    ASSERT_FALSE(fs::exists(folder.path() / "other.ini"));
    ASSERT_TRUE(WriteGameIni(0, 0, 0, read));
    EXPECT_EQ(test::ReadFileBytes(folder.path() / "Game.ini"), notes);
}

TEST(GameIni, AFailedWriteIsShownOncePerRunWithTheSystemsReason) {
    Runtime runtime;
    ScopedRuntime installed(runtime);
    std::vector<MessageBoxRequest> boxes;
    SetDialogSink([&](const MessageBoxRequest& request) {
        boxes.push_back(request);
        return MessageBoxOk;
    });
    test::TempDir folder;
    test::GameFolderScope scope(folder.path() / "missing");
    for (int write = 0; write < 3; ++write)
        EXPECT_FALSE(WriteGameIni(write == 0 ? 1 : 0, 0, 0, GameIniSettings{}));
    SetDialogSink(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, Translate(kMsgWriteError));
    EXPECT_EQ(boxes[0].text, std::string(Translate(kMsgGameIniWriteFailed)) + "\r\nNo such file or directory");
}

TEST(GameIni, AGameIniThatIsALinkIsWrittenWhereTheSystemLeadsItInsideAndStaysALink) {
    // "sub" in the game folder holds my.ini; "elsewhere", beside the game folder, holds its own my.ini.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link in "game" -> what it names
        const char* written;                                    // the file that receives the bytes, from the root
        const char* said;                                       // the reason in the message box, or nothing
        bool leadsOut = false;                                  // not written, said once on stderr rather than in a box
    };
    const Case cases[] = {
        {"a link", {{"Game.ini", "sub/my.ini"}}, "game/sub/my.ini", nullptr},
        {"a chain", {{"Game.ini", "next.ini"}, {"next.ini", "sub/my.ini"}}, "game/sub/my.ini", nullptr},
        {"a dangling link", {{"Game.ini", "sub/new.ini"}}, "game/sub/new.ini", nullptr},
        {"a link that leaves the game folder and comes back",
         {{"Game.ini", "../game/sub/my.ini"}},
         "game/sub/my.ini",
         nullptr},
        {"a loop", {{"Game.ini", "next.ini"}, {"next.ini", "Game.ini"}}, nullptr, "Too many levels of symbolic links"},
        // What a model of links by their text would take elsewhere, the system refuses.
        {"a name after a missing one", {{"Game.ini", "missing/../sub/my.ini"}}, nullptr, "No such file or directory"},
        {"a link out", {{"Game.ini", "../elsewhere/my.ini"}}, nullptr, nullptr, true},
        {"a chain that passes out",
         {{"Game.ini", "next.ini"}, {"next.ini", "../elsewhere/my.ini"}},
         nullptr,
         nullptr,
         true},
        {"a dangling link out", {{"Game.ini", "../elsewhere/new.ini"}}, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Runtime runtime;
        ScopedRuntime installed(runtime);
        std::vector<MessageBoxRequest> boxes;
        SetDialogSink([&](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return MessageBoxOk;
        });
        test::TempDir root;
        const fs::path game = root.path() / "game";
        for (const fs::path& folder : {game / "sub", root.path() / "elsewhere"}) {
            fs::create_directories(folder);
            std::ofstream(folder / "my.ini", std::ios::binary) << "old";
            fs::permissions(folder / "my.ini", fs::perms::owner_read | fs::perms::owner_write);
        }
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, game / link);
        test::GameFolderScope scope(game);
        testing::internal::CaptureStderr();
        const bool written = WriteGameIni(0, 0, 0, GameIniSettings{});
        const std::string err = testing::internal::GetCapturedStderr();
        SetDialogSink(nullptr);
        EXPECT_EQ(written, c.written != nullptr);
        for (const auto& [link, to] : c.links)
            EXPECT_EQ(fs::read_symlink(game / link), to);
        // No temporary file left beside the link or beside the file it leads to; nothing made outside.
        EXPECT_EQ(test::EntriesIn(game), c.links.size() + 1);
        EXPECT_EQ(test::EntriesIn(game / "sub"), c.written && std::string(c.written) == "game/sub/new.ini" ? 2u : 1u);
        EXPECT_EQ(test::EntriesIn(root.path() / "elsewhere"), 1u);
        EXPECT_EQ(test::ReadFileBytes(root.path() / "elsewhere/my.ini"), "old");
        EXPECT_EQ(err, c.leadsOut ? "tarn-player: " + (game / "Game.ini").string() +
                                        ": leads out of the game folder through a link, left as it is; the settings "
                                        "are not written\n"
                                  : "");
        if (!c.written) {
            ASSERT_EQ(boxes.size(), c.said ? 1u : 0u);
            if (c.said) {
                EXPECT_EQ(boxes[0].text, std::string(Translate(kMsgGameIniWriteFailed)) + "\r\n" + c.said);
            }
            EXPECT_EQ(test::ReadFileBytes(game / "sub/my.ini"), "old");
            continue;
        }
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(test::ReadFileBytes(root.path() / c.written).substr(0, 9), "Start=0\r\n");
        // The file it leads to keeps its permission bits.
        if (std::string(c.written) == "game/sub/my.ini") {
            EXPECT_EQ(fs::status(root.path() / c.written).permissions(),
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
}

// The null device takes the settings without being opened and says nothing; another device, a FIFO, a socket or a
// folder is left as it was and said once with its reason, at the name and where a link inside leads; through a link
// out, only the null device is written and anything else is said once on stderr. None of them stops the read or the
// write.
TEST(GameIni, AGameIniThatIsNoPlainFileIsNeverReplaced) {
    struct Case {
        const char* name;
        std::function<bool(const fs::path&)> make; // false: cannot be made here (not root)
        mode_t type;
        const char* said; // nothing: the null device
    };
    const Case cases[] = {
        {"the null device", [](const fs::path& at) { return test::MakeNullDevice(at).empty(); }, S_IFCHR, nullptr},
        {"another character device", [](const fs::path& at) { return test::MakeCharacterDevice(at, 1, 5).empty(); },
         S_IFCHR, "not a plain file"},
        {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }, S_IFIFO, "not a plain file"},
        {"a socket",
         [](const fs::path& at) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", at.c_str());
             const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         S_IFSOCK, "not a plain file"},
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }, S_IFDIR, "Is a directory"},
    };
    enum class Where { AtTheName, ThroughALinkInside, ThroughALinkOut };
    for (const Case& c : cases) {
        for (const Where where : {Where::AtTheName, Where::ThroughALinkInside, Where::ThroughALinkOut}) {
            SCOPED_TRACE(std::string(c.name) + (where == Where::AtTheName            ? ""
                                                : where == Where::ThroughALinkInside ? ", linked inside"
                                                                                     : ", linked out"));
            test::TempDir root;
            const fs::path game = root.path() / "game";
            fs::create_directories(game / "sub");
            const fs::path thing = where == Where::AtTheName            ? game / "Game.ini"
                                   : where == Where::ThroughALinkInside ? game / "sub/thing"
                                                                        : root.path() / "thing";
            if (!c.make(thing)) {
                std::printf("%s cannot be made here: not tried\n", c.name);
                continue;
            }
            if (where != Where::AtTheName) fs::create_symlink(thing, game / "Game.ini");
            Runtime runtime;
            ScopedRuntime installed(runtime);
            std::vector<MessageBoxRequest> boxes;
            SetDialogSink([&](const MessageBoxRequest& request) {
                boxes.push_back(request);
                return MessageBoxOk;
            });
            test::GameFolderScope scope(game);
            const GameIniSettings read = ReadGameIni();
            EXPECT_EQ(read.SEandBGM, 3); // the defaults
            const bool leftOutside = where == Where::ThroughALinkOut && c.said;
            testing::internal::CaptureStderr();
            for (int write = 0; write < 3; ++write)
                EXPECT_EQ(WriteGameIni(0, 0, 0, read), c.said == nullptr);
            const std::string err = testing::internal::GetCapturedStderr();
            SetDialogSink(nullptr);
            struct stat info {};
            ASSERT_EQ(::lstat(thing.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & S_IFMT, c.type) << "left as it was";
            if (c.type == S_IFDIR) {
                EXPECT_TRUE(fs::is_empty(thing));
            }
            if (where != Where::AtTheName) {
                EXPECT_TRUE(fs::is_symlink(game / "Game.ini"));
            }
            EXPECT_EQ(test::EntriesIn(game), 2u);
            EXPECT_EQ(test::EntriesIn(game / "sub"), where == Where::ThroughALinkInside ? 1u : 0u);
            EXPECT_EQ(err, leftOutside ? "tarn-player: " + (game / "Game.ini").string() +
                                             ": leads out of the game folder through a link, left as it is; the "
                                             "settings are not written\n"
                                       : "");
            if (!c.said || leftOutside) {
                EXPECT_TRUE(boxes.empty());
                continue;
            }
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, std::string(Translate(kMsgGameIniWriteFailed)) + "\r\n" + c.said);
        }
    }
}

TEST(GameIni, AMissingFileGivesTheDefaultsAndAnUnwritableOneIsReported) {
    test::TempDir folder;
    {
        test::GameFolderScope scope(folder.path());
        const GameIniSettings read = ReadGameIni();
        EXPECT_EQ(read.WindowModeFlag, 1);
        EXPECT_EQ(read.SEandBGM, 3);
    }
    test::GameFolderScope scope(folder.path() / "missing" / "folder");
    EXPECT_FALSE(WriteGameIni(0, 0, 0, GameIniSettings{}));
}

} // namespace
} // namespace tarn
