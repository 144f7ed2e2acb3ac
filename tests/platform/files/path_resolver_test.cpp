// The path resolver: splitting, case-insensitive matching, the folder cache and write confinement.
#include "platform/files/path_resolver.h"

#include "platform/files/game_folder.h"
#include "platform/files/name_folding.h"
#include "support/path_call_count.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <tuple>
#include <vector>

namespace tarn {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

std::string Repeated(std::string_view part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}

std::string Cp932(std::string_view utf8) {
    return Utf8ToCodePage(utf8, CodePage::Cp932);
}

TEST(GamePath, SplitsAtSeparatorsButNotAtTrailBytes) {
    using V = std::vector<std::string>;
    struct Case {
        std::string path;
        LeadByteRule rule;
        V components;
        bool rooted, drive;
    } cases[] = {
        {"Data\\BasicData/Game.dat", LeadByteRule::ShiftJis, {"Data", "BasicData", "Game.dat"}, false, false},
        {"\x95\x5C\\a.txt", LeadByteRule::ShiftJis, {"\x95\x5C", "a.txt"}, false, false}, // 表 keeps its 0x5C
        {"\x95\x5C\\a.txt", LeadByteRule::None, {"\x95", "a.txt"}, false, false},         // Western: 0x5C splits
        {"\xC7\x5C\\a", LeadByteRule::AnyHigh, {"\xC7\x5C", "a"}, false, false},          // Korean lead 0xC7
        {"\xC7\x5C\\a", LeadByteRule::ShiftJis, {"\xC7", "a"}, false, false},             // 0xC7 is half-width kana
        {"\x95/x", LeadByteRule::ShiftJis, {"\x95", "x"}, false, false},                  // '/' cannot trail
        {"\\\\server\\\\share\\", LeadByteRule::ShiftJis, {"server", "share"}, true, false},
        {"C:\\Game\\x", LeadByteRule::ShiftJis, {"C:", "Game", "x"}, false, true},
        {"", LeadByteRule::ShiftJis, {}, false, false},
    };
    for (const auto& c : cases) {
        GamePathParts parts = SplitGamePath(c.path, c.rule);
        EXPECT_EQ(parts.components, c.components) << c.path;
        EXPECT_EQ(parts.rooted, c.rooted) << c.path;
        EXPECT_EQ(parts.driveLetter, c.drive) << c.path;
    }
}

TEST(NameFolding, FoldsAsciiAndOtherLettersAndKeepsInvalidBytes) {
    EXPECT_EQ(FoldNameCase("Game.DAT"), "game.dat");
    EXPECT_EQ(FoldNameCase("ΑΒΓ Ｆｏｏ ÄÖ"), FoldNameCase("αβγ ｆｏｏ äö"));
    EXPECT_EQ(FoldNameCase("表示.PNG"), "表示.png");
    EXPECT_EQ(FoldNameCase("\xA0X\xFF"), "\xA0x\xFF");
}

// Whether `held` is the folder at `path`, by identity.
bool SameFolder(const HeldFolder& held, const fs::path& path) {
    struct stat info {};
    const std::optional<FileIdentity> identity = held ? IdentityOf(held.Fd()) : std::nullopt;
    return identity && ::stat(path.c_str(), &info) == 0 && *identity == FileIdentity{info.st_dev, info.st_ino};
}

// Whether a write at `place` lands at `path`: its folder held is `path`'s folder, and its name is `path`'s.
::testing::AssertionResult LandsAt(const WritePlace& place, const fs::path& path) {
    if (!place)
        return ::testing::AssertionFailure() << "refused: " << static_cast<int>(place.refusal) << " " << place.Reason();
    if (!SameFolder(place.folder, path.parent_path()))
        return ::testing::AssertionFailure() << "held " << place.folder.RealPath() << ", not " << path.parent_path();
    if (place.name != path.filename().string()) return ::testing::AssertionFailure() << "named " << place.name;
    return ::testing::AssertionSuccess();
}

class PathResolverTest : public ::testing::Test {
protected:
    void SetUp() override { SetGameCodePage(CodePage::Cp932); }
    test::TempDir dir;
    fs::path base() const { return dir.path() / "game"; }
    // A chain of `depth` folders "d" in the base with a link "l" at its bottom that leads to its own folder; the
    // chain's path ("d/" `depth` times).
    std::string MakeChainLinkedToItself(int depth) {
        const std::string chain = Repeated("d/", depth);
        test::MakeFolderChain(base() / chain);
        fs::create_symlink(".", base() / chain / "l");
        return chain;
    }
};

TEST_F(PathResolverTest, ReadsMatchEveryComponentWithoutRegardToCase) {
    Touch(base() / "Data/BasicData/Game.dat");
    Touch(base() / "Data/Picture/ΑΒΓ.png");
    Touch(base() / "Data/表/a.txt");
    Touch(base() / "\xA0X.bin"); // not valid CP932: matched by its raw bytes
    Touch(base() / "café.txt");  // a name CP932 cannot hold, which the game has in the system's bytes
    Touch(base() / "same.txt");
    Touch(base() / "SAME.txt");
    PathResolver resolver(base());
    struct Case {
        std::string gamePath;
        fs::path expected; // relative to the base; empty when nothing is found
    } cases[] = {
        {"data\\basicdata\\GAME.DAT", "Data/BasicData/Game.dat"},
        {"Data/Picture/" + Cp932("αβγ.PNG"), "Data/Picture/ΑΒΓ.png"},
        {"DATA\\\x95\x5C\\A.TXT", "Data/表/a.txt"},
        {"\xA0x.BIN", "\xA0X.bin"},
        {"CAF\xC3\xA9.txt", "café.txt"}, // valid CP932 too (two half-width kana), but nothing has that name
        {"SAME.txt", "SAME.txt"},        // exact name first where two names differ only in case
        {"same.txt", "same.txt"},
        {".\\Data\\.\\BasicData", "Data/BasicData"},
        {"", ""},
        {"Data\\Missing.dat", {}},
        {"Data\\BasicData\\Game.dat\\x", {}},
        {"C:\\Data", {}},
    };
    for (const auto& c : cases) {
        auto resolved = resolver.ResolveForReading(c.gamePath);
        if (c.expected.empty() && c.gamePath != "") {
            EXPECT_FALSE(resolved) << c.gamePath;
            continue;
        }
        ASSERT_TRUE(resolved) << c.gamePath;
        EXPECT_EQ(fs::relative(*resolved, base()).lexically_normal(), c.expected.empty() ? "." : c.expected)
            << c.gamePath;
    }
    EXPECT_EQ(resolver.ResolveForReading(base().string() + "/DATA/basicdata/game.dat"),
              base() / "Data/BasicData/Game.dat"); // a rooted path under the base's text starts at the base
}

// A game path read names a place inside the base, by its text: "." is dropped and ".." takes back a component,
// whatever the folders on the way are; whatever leaves the base names nothing, an existing file there too.
TEST_F(PathResolverTest, ReadsStayInsideTheBase) {
    Touch(dir.path() / "outside.png");
    Touch(dir.path() / "away/file.txt");
    Touch(base() / "inside.png");
    Touch(base() / "Data/Picture/x.png");
    fs::create_symlink(dir.path() / "away", base() / "link"); // the user's own link: followed as it stands
    PathResolver resolver(base());
    const std::string folder = base().string(); // the base's game text, without its closing "/"
    struct Case {
        std::string gamePath;
        std::optional<std::string> inside; // ConfineToBase joined; none: the path leaves the base
        fs::path read;                     // what ResolveForReading finds, relative to the base; empty: nothing
    } cases[] = {
        {"Data/Picture/x.png", "Data/Picture/x.png", "Data/Picture/x.png"},
        {".\\Data\\.\\Picture\\X.PNG", "Data/Picture/X.PNG", "Data/Picture/x.png"},
        {"Data/../inside.png", "inside.png", "inside.png"},
        {"Data/Picture/../Picture/x.png", "Data/Picture/x.png", "Data/Picture/x.png"},
        {"Data/Nowhere/../Picture/x.png", "Data/Picture/x.png", "Data/Picture/x.png"}, // by the text alone
        {"link/file.txt", "link/file.txt", "link/file.txt"},
        {"link/../inside.png", "inside.png", "inside.png"}, // back to the link's folder, not the target's
        {"Data/..", "", "."},
        {"Data/Picture/", "Data/Picture/", "Data/Picture"},
        {"...", "...", {}},                              // a name like any other
        {"Data\\\x95\x5C\\..\\x.png", "Data/x.png", {}}, // the 0x5C of 表 is no separator
        {folder + "/Data/../inside.png", "inside.png", "inside.png"},
        {folder + "//Data//Picture//x.png", "Data/Picture/x.png", "Data/Picture/x.png"},
        {"", "", "."},
        // Leaving the base.
        {"..", std::nullopt, {}},
        {"../outside.png", std::nullopt, {}},
        {"Data/../../outside.png", std::nullopt, {}},
        {"Data\\Picture\\..\\..\\..\\outside.png", std::nullopt, {}},
        {folder + "/../outside.png", std::nullopt, {}},
        {folder + "/../game/inside.png", std::nullopt, {}}, // above the base on the way, though it comes back
        {dir.str() + "/outside.png", std::nullopt, {}},     // rooted elsewhere
        {folder + "x/inside.png", std::nullopt, {}},        // a folder whose name only begins like the base's
        {"/inside.png", std::nullopt, {}},
        {"\\\\server\\share\\inside.png", std::nullopt, {}},
        {"C:\\inside.png", std::nullopt, {}},
        {"c:inside.png", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamePath);
        const std::optional<GamePathParts> parts = resolver.ConfineToBase(c.gamePath);
        EXPECT_EQ(parts ? std::optional<std::string>(JoinGamePath(*parts)) : std::nullopt, c.inside);
        const std::optional<fs::path> read = resolver.ResolveForReading(c.gamePath);
        if (c.read.empty()) {
            EXPECT_FALSE(read);
        } else {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->lexically_relative(base()), c.read);
        }
    }
}

// The data folder that "-b" names (with the "/" the start adds) as the game holds it: a path inside the game
// folder, or nothing when it lies outside.
TEST_F(PathResolverTest, TheDataFolderLiesInsideTheGameFolder) {
    fs::create_directories(base() / "Data");
    fs::create_directories(dir.path() / "other");
    fs::create_directory_symlink(base(), dir.path() / "glink"); // the game folder by another name
    PathResolver resolver(base());
    const std::string folder = base().string();
    const std::string doubled = dir.str() + "//game"; // the game folder in another spelling
    const std::string linked = dir.str() + "/glink";
    const struct {
        std::string scanned;
        std::optional<std::string> held;
    } cases[] = {
        {"Data/", "Data/"},
        {"./Other//", "Other/"},
        {"Data/../Data2/", "Data2/"},
        {folder + "/Data/", "Data/"},
        {folder + "/", ""}, // the game folder itself
        {doubled + "/Data/", "Data/"},
        {linked + "/Data/", "Data/"},
        {linked + "/Sub/../Data/", "Data/"},
        {linked + "/", ""},
        {dir.str() + "/./glink/Data/", "Data/"},
        {"/" + linked + "//Missing/", "Missing/"},
        {"/", ""}, // "-b" as the last word: an empty word, no folder of its own
        {"../outsideData/", std::nullopt},
        {"//", std::nullopt}, // "-b /"
        {dir.str() + "/Data/", std::nullopt},
        {linked + "/../other/", std::nullopt},
        {dir.str() + "/other/../glink/Data/", std::nullopt}, // a ".." on the way ends the look at the folders
        {dir.str() + "/other/", std::nullopt},
        {dir.str() + "/glinkx/Data/", std::nullopt},
        {"C:/Data/", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataFolderInside(resolver, c.scanned), c.held) << c.scanned;
}

// The game folder and the folders above it are the system's: a game path that begins with the folder's game
// text starts in it, whatever its names are; only what follows is the game's, in the game's code page.
TEST_F(PathResolverTest, GameFoldersOfAnyNameHoldTheGamesNames) {
    struct Case {
        std::string folder; // the game folder's name on disk
        CodePage codePage;
        std::string text;     // that name as game text
        std::string gameName; // a game's name of the file on disk "Data/<onDisk>/a.txt"
        std::string onDisk;
    } cases[] = {
        {"日本語のゲーム", CodePage::Cp932, "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x51\x81\x5B\x83\x80",
         "DATA\\\x95\x5C\\A.TXT", "表"},
        {"日本語のゲーム", CodePage::Cp1252, "???????", "data/\xC9T\xC9/a.txt", "été"},
        {"café", CodePage::Cp932, "caf?", "DATA\\\x95\x5C\\A.TXT", "表"},
        {"café", CodePage::Cp1252, "caf\xE9", "data/\xC9T\xC9/a.txt", "été"},
        {"My Game", CodePage::Cp932, "My Game", "DATA\\\x95\x5C\\A.TXT", "表"},
        {"\x93\xFA\x96\x7B", CodePage::Cp932, "\x93\xFA\x96\x7B", "DATA\\\x95\x5C\\A.TXT", "表"}, // not UTF-8
        {"表", CodePage::Cp932, "\x95\x5C", "DATA\\\x95\x5C\\A.TXT", "表"}, // its trail byte 0x5C separates nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        SetGameCodePage(c.codePage);
        const fs::path game = dir.path() / c.folder;
        Touch(game / "Data/BasicData/Game.dat");
        Touch(game / "Data" / c.onDisk / "a.txt");
        PathResolver resolver(game);
        const std::string folder = dir.path().string() + "/" + c.text;
        EXPECT_EQ(resolver.BaseAsGameText(), folder + "/");
        EXPECT_EQ(resolver.ResolveForReading(folder + "/data/BasicData/GAME.DAT"), game / "Data/BasicData/Game.dat");
        EXPECT_EQ(resolver.ResolveForReading(folder + "/" + c.gameName), game / "Data" / c.onDisk / "a.txt");
        EXPECT_EQ(resolver.ResolveForReading(c.gameName), game / "Data" / c.onDisk / "a.txt");
        EXPECT_EQ(resolver.ResolveForReading(folder), game);
        EXPECT_TRUE(
            LandsAt(resolver.PlaceForWriting(folder + "//Save/x.sav", {.makeFolders = true}), game / "Save/x.sav"));
        EXPECT_EQ(resolver.ShownPath(folder + "/Data/MapData/Map000.mps"), game / "Data/MapData/Map000.mps");
        EXPECT_EQ(resolver.BasePrefixLength(folder + "/Data"), folder.size() + 1);
        EXPECT_EQ(resolver.BasePrefixLength("Data"), 0u);
        EXPECT_EQ(resolver.BasePrefixLength(folder + "x/Data"), std::nullopt); // a longer name is another folder
        EXPECT_EQ(resolver.BasePrefixLength("/Data"), std::nullopt);
    }
    SetGameCodePage(CodePage::Cp932);
}

TEST_F(PathResolverTest, WritesMatchTheExistingPrefixAndMakeTheRestWhenAsked) {
    fs::create_directories(base() / "Save");
    fs::create_directories(base() / "表");
    PathResolver resolver(base());
    EXPECT_EQ(resolver.PlaceForWriting("save\\Sub\\Data01.sav").refusal, PathRefusal::Unresolved);
    EXPECT_FALSE(fs::exists(base() / "Save/Sub")) << "a check makes nothing unless asked";
    EXPECT_TRUE(LandsAt(resolver.PlaceForWriting("save\\Sub\\Data01.sav", {.makeFolders = true}),
                        base() / "Save/Sub/Data01.sav"));
    EXPECT_TRUE(fs::is_directory(base() / "Save/Sub"));
    EXPECT_TRUE(LandsAt(resolver.PlaceForWriting("\x95\x5C\\\x95\x5C.txt"), base() / "表/表.txt"));
    // The folder itself, held: the base for an empty path.
    EXPECT_TRUE(SameFolder(resolver.FolderForWriting("").folder, base()));
    EXPECT_TRUE(SameFolder(resolver.FolderForWriting("SAVE/sub/").folder, base() / "Save/Sub"));
}

// The archive lookup's walk: the files named like a folder of the path with a suffix, shallowest first, each matched
// without regard to case; the walk ends where a folder is missing, and the name at the end is no folder.
TEST_F(PathResolverTest, VisitsTheFilesBesideEachFolderOfAPathShallowestFirst) {
    fs::create_directories(base() / "Data/Picture/Faces");
    Touch(base() / "DATA.tarn");
    Touch(base() / "Data/picture.TARN");
    Touch(base() / "Data/Picture/Faces.tarn");
    Touch(base() / "Data/Picture/Faces/x.png.tarn"); // beside the file name: never a candidate
    Touch(base() / "Missing.tarn");                  // beside a folder that is not there
    Touch(base() / "表.tarn");
    PathResolver resolver(base());
    struct Case {
        std::string gamePath;
        size_t accept; // the visit answers true at this count (0: never)
        std::vector<std::pair<size_t, fs::path>> visits;
        bool result;
    } cases[] = {
        {"data\\picture\\faces\\x.png",
         0,
         {{1, base() / "DATA.tarn"}, {2, base() / "Data/picture.TARN"}, {3, base() / "Data/Picture/Faces.tarn"}},
         false},
        {"data\\picture\\faces\\x.png", 2, {{1, base() / "DATA.tarn"}, {2, base() / "Data/picture.TARN"}}, true},
        {"Data\\Picture\\Faces\\",
         0,
         {{1, base() / "DATA.tarn"}, {2, base() / "Data/picture.TARN"}, {3, base() / "Data/Picture/Faces.tarn"}},
         false},
        {"Missing\\Data\\x.png", 0, {{1, base() / "Missing.tarn"}}, false},
        {"\x95\x5C\\a.png", 0, {{1, base() / "表.tarn"}}, false},
        {"Data", 0, {}, false},
    };
    for (const Case& c : cases) {
        const std::optional<GamePathParts> parts = resolver.ConfineToBase(c.gamePath);
        ASSERT_TRUE(parts) << c.gamePath;
        std::vector<std::pair<size_t, fs::path>> visits;
        const bool result = resolver.VisitBesideFolders(*parts, ".tarn", [&](size_t count, const fs::path& real) {
            visits.emplace_back(count, real);
            return count == c.accept;
        });
        EXPECT_EQ(visits, c.visits) << c.gamePath;
        EXPECT_EQ(result, c.result) << c.gamePath;
    }
}

TEST_F(PathResolverTest, CacheFindsFilesCreatedAfterALookup) {
    // A folder changed just now, and one whose last change is long past (a listing of it is trusted
    // until the folder's time stamp moves).
    fs::create_directories(base() / "fresh");
    fs::create_directories(base() / "old");
    timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (base() / "old").c_str(), times, 0), 0);
    PathResolver resolver(base());
    for (const char* folder : {"fresh", "old"}) {
        std::string gamePath = std::string(folder) + "\\new.TXT";
        EXPECT_FALSE(resolver.ResolveForReading(gamePath)) << folder;
        EXPECT_FALSE(resolver.ResolveForReading(gamePath)) << folder; // a second miss, answered from the cache
        Touch(base() / folder / "New.txt");
        EXPECT_EQ(resolver.ResolveForReading(gamePath), base() / folder / "New.txt") << folder;
    }
    EXPECT_GT(resolver.CachedFolderCount(), 0u);
    fs::remove_all(base() / "old");
    EXPECT_FALSE(resolver.ResolveForReading("old\\other.txt")); // a folder gone drops from the cache
}

// One rule for reads and writes: the place a path names by its text. A read follows the links on the way wherever
// they lead; a write lands where they lead, and only when that is inside the base.
TEST_F(PathResolverTest, ReadsFollowLinksAndWritesLandWhereTheSystemResolvesThemInsideTheBase) {
    const fs::path outside = dir.path() / "outside";
    Touch(outside / "o.txt");
    Touch(base() / "Save/s.txt");
    Touch(base() / "afile");
    fs::create_directories(base() / "Other");
    fs::create_symlink(outside, base() / "escape");                           // out, rooted
    fs::create_symlink("../outside", base() / "beside");                      // out, relative
    fs::create_symlink("../../outside", base() / "Save/up");                  // out, from a folder below
    fs::create_symlink(outside / "nothing-yet.txt", base() / "dangling.txt"); // dangling, out
    fs::create_symlink("Save/made.txt", base() / "danglingIn.txt");           // dangling, in
    fs::create_symlink(base() / "Save", base() / "inner");                    // in, rooted
    fs::create_symlink("../Other", base() / "Save/rel");                      // in, relative
    fs::create_symlink("../game/Save", base() / "roundTrip");                 // out and back in
    fs::create_symlink("loop2", base() / "loop1");
    fs::create_symlink("loop1", base() / "loop2");
    fs::create_symlink("self", base() / "self");
    // What a text model of links lets through and the system refuses: a ".." after a missing name or after a file.
    fs::create_symlink("missing/../escape", base() / "viaMissing");
    fs::create_symlink("afile/../escape", base() / "viaFile");
    fs::create_symlink("missing/../escape/file", base() / "L1");
    fs::create_symlink("afile/../escape/file2", base() / "L2");
    // Chains of 40 links (as many as the system follows) and of 41, both ending in "Save".
    for (int length : {40, 41}) {
        const std::string name = "chain" + std::to_string(length) + "_";
        for (int i = 0; i < length; ++i)
            fs::create_symlink(i + 1 < length ? name + std::to_string(i + 1) : "Save",
                               base() / (name + std::to_string(i)));
    }
    std::string deep, tooDeep, farTooDeep;
    for (int i = 0; i < 1000; ++i)
        deep += "a/";
    for (int i = 0; i < 2100; ++i)
        tooDeep += "a/";
    for (int i = 0; i < 10000; ++i)
        farTooDeep += "a/";
    PathResolver resolver(base());
    const std::string folder = base().string();
    constexpr auto kNone = PathRefusal::None;
    constexpr auto kSystem = PathRefusal::Unresolved;
    struct Case {
        std::string gamePath;
        PathRefusal refusal;
        fs::path written; // where a write lands, relative to the base; empty when refused
        fs::path read; // what a read finds, relative to the base; empty: nothing (a link's own name is found: opening
                       // it fails when it leads nowhere)
        int error = 0; // the system's answer, for kSystem
    } cases[] = {
        {"save\\s.txt", kNone, "Save/s.txt", "Save/s.txt"},
        {"inner\\S.TXT", kNone, "Save/s.txt", "inner/s.txt"}, // at the link's target; the link stays
        {"inner\\x.txt", kNone, "Save/x.txt", {}},
        {"save/rel/y.txt", kNone, "Other/y.txt", {}},
        {"roundTrip/z.txt", kNone, "Save/z.txt", {}},
        {"danglingIn.txt", kNone, "Save/made.txt", "danglingIn.txt"},
        {"Save/../x.txt", kNone, "x.txt", {}},                       // a ".." that stays inside
        {"inner/../Save/s.txt", kNone, "Save/s.txt", "Save/s.txt"},  // back to the link's folder, by the text
        {folder + "/Save/s.txt", kNone, "Save/s.txt", "Save/s.txt"}, // rooted inside
        {"chain40_0/s.txt", kNone, "Save/s.txt", "chain40_0/s.txt"},
        {deep + "f.txt", kNone, deep + "f.txt", {}},
        // Out by the text.
        {"", PathRefusal::Empty, {}, "."},
        {"\\\\", PathRefusal::Absolute, {}, {}},
        {"\\etc\\passwd", PathRefusal::Absolute, {}, {}},
        {"/tmp/x", PathRefusal::Absolute, {}, {}},
        {"C:\\x.txt", PathRefusal::DriveLetter, {}, {}},
        {"c:x.txt", PathRefusal::DriveLetter, {}, {}},
        {"..\\outside\\o.txt", PathRefusal::ParentComponent, {}, {}},
        {"Save/../../outside/o.txt", PathRefusal::ParentComponent, {}, {}},
        {"a\x01\x02\x01b.txt", PathRefusal::ControlByte, {}, {}},
        {"line\nfeed.txt", PathRefusal::ControlByte, {}, {}},
        // A folder is no file: the base itself, and a name closed by a separator.
        {".", PathRefusal::NamesFolder, {}, "."},
        {"Save/..", PathRefusal::NamesFolder, {}, "."},
        {"Save/", PathRefusal::NamesFolder, {}, "Save"},
        // Out through a link: read, never written.
        {"escape\\o.txt", PathRefusal::LinkEscape, {}, "escape/o.txt"},
        {"ESCAPE", PathRefusal::LinkEscape, {}, "escape"},
        {"beside/new.txt", PathRefusal::LinkEscape, {}, {}},
        {"save\\up\\O.TXT", PathRefusal::LinkEscape, {}, "Save/up/o.txt"},
        {"dangling.txt", PathRefusal::LinkEscape, {}, "dangling.txt"},
        // What the system refuses is refused, whatever the link's text seems to say.
        {"viaMissing/x.sav", kSystem, {}, {}, ENOENT},
        {"viaFile/x.sav", kSystem, {}, {}, ENOTDIR},
        {"L1", kSystem, {}, "L1", ENOENT},
        {"L2", kSystem, {}, "L2", ENOTDIR},
        {"afile/x.txt", kSystem, {}, {}, ENOTDIR},
        {"new\\folder\\file.txt", kSystem, {}, {}, ENOENT},
        // Past what the system follows or takes.
        {"loop1/x.txt", PathRefusal::LinkLoop, {}, {}},
        {"self", PathRefusal::LinkLoop, {}, "self"},
        {"chain41_0/s.txt", PathRefusal::LinkLoop, {}, {}},
        {std::string(NAME_MAX + 1, 'n'), PathRefusal::TooLong, {}, {}},
        {tooDeep + "f.txt", PathRefusal::TooLong, {}, {}},
        {farTooDeep + "f.txt", PathRefusal::TooLong, {}, {}},
    };
    test::MakeFolderChain(base() / deep); // its file does not exist yet
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gamePath.substr(0, 80));
        const WritePlace written = resolver.PlaceForWriting(c.gamePath);
        EXPECT_EQ(written.refusal, c.refusal) << written.Reason();
        EXPECT_EQ(bool(written), c.refusal == kNone);
        if (c.refusal == kNone) {
            EXPECT_TRUE(LandsAt(written, base() / c.written));
        }
        if (c.refusal == kSystem) {
            EXPECT_EQ(written.error, c.error) << written.Reason();
        }
        const std::optional<fs::path> read = resolver.ResolveForReading(c.gamePath);
        EXPECT_EQ(read ? std::optional<fs::path>(read->lexically_relative(base())) : std::nullopt,
                  c.read.empty() ? std::nullopt : std::optional<fs::path>(c.read));
    }
    EXPECT_TRUE(fs::is_symlink(base() / "inner"));
    EXPECT_FALSE(fs::exists(base() / "Save/made.txt")) << "a check writes nothing";
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1) << "nothing made outside";
}

// The check is made on the folder held, not on a name: a link swapped for a folder (or back) between the check and
// the write cannot lead the write elsewhere, and what the resolver holds is inside the base whatever the names say
// afterwards.
TEST_F(PathResolverTest, AHeldFolderStaysWhereItWasCheckedWhateverTheNamesBecome) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(base() / "Out");
    fs::create_symlink(outside, base() / "Other");
    PathResolver resolver(base());
    const WritePlace place = resolver.PlaceForWriting("Out/x.txt");
    ASSERT_TRUE(place);
    // Swapped: "Out" now leads outside, the real folder is named "Other".
    ASSERT_EQ(::renameat2(AT_FDCWD, (base() / "Out").c_str(), AT_FDCWD, (base() / "Other").c_str(), RENAME_EXCHANGE),
              0);
    const int fd = ::openat(place.folder.Fd(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::exists(base() / "Other/x.txt"));
    // And checked again now, the name leads out: refused.
    EXPECT_EQ(resolver.PlaceForWriting("Out/y.txt").refusal, PathRefusal::LinkEscape);
}

// The identity of what `path` names (links followed); none when nothing is there.
std::optional<FileIdentity> IdentityAt(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

// Sets the hook between the steps of a write's check for as long as it lives.
struct StepsHook {
    explicit StepsHook(std::function<void(size_t held)> hook) { SetBetweenWriteStepsHookForTest(std::move(hook)); }
    ~StepsHook() { SetBetweenWriteStepsHookForTest({}); }
    StepsHook(const StepsHook&) = delete;
    StepsHook& operator=(const StepsHook&) = delete;
};

// Makes folders `prefix`0, `prefix`1... in `where` until one has the identity `gone` (a removed folder's), at most
// `tries`; the one that took it, or the last one made.
std::pair<fs::path, bool> MakeFoldersUntilOneIs(const FileIdentity& gone, const fs::path& where, const char* prefix,
                                                int tries) {
    fs::path made;
    for (int i = 0; i < tries; ++i) {
        made = where / (prefix + std::to_string(i));
        fs::create_directory(made);
        if (IdentityAt(made) == gone) return {made, true};
    }
    return {made, false};
}

// A folder counts as inside only while the check holds it: between two steps of one check a folder it learnt as
// inside is removed, and folders are made outside until one takes its identity (the file system hands a removed
// folder's number to the next one made). A later link of the same path that leads there is still a link out, and
// the folder the check holds keeps its identity from being taken at all.
TEST_F(PathResolverTest, AFolderLearntInsideKeepsItsIdentityForTheWholeCheck) {
    const fs::path outside = dir.path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(base() / "a/probe");
    const std::optional<FileIdentity> probed = IdentityAt(base() / "a/probe");
    ASSERT_TRUE(probed);
    fs::remove(base() / "a/probe");
    const bool reused = MakeFoldersUntilOneIs(*probed, outside, "p", 64).second;
    fs::remove_all(outside);
    fs::create_directories(outside);
    if (!reused) GTEST_SKIP() << "this file system does not give a removed folder's identity to a new one";

    // "L1" leads to "a/D" (its climb learns "D" and "a"), "D/L2" to "../b" (the walk is then in "b", and "D" is held
    // only by what the check learnt); "b/L3" is made between the steps, leading to the folder made outside.
    fs::create_directories(base() / "a/D");
    fs::create_directories(base() / "a/b");
    fs::create_symlink("a/D", base() / "L1");
    fs::create_symlink("../b", base() / "a/D/L2");
    const std::optional<FileIdentity> learnt = IdentityAt(base() / "a/D");
    ASSERT_TRUE(learnt);
    bool taken = false;
    WritePlace place;
    {
        const StepsHook hook([&](size_t held) {
            if (held != 2) return;
            fs::remove_all(base() / "a/D");
            fs::path made;
            std::tie(made, taken) = MakeFoldersUntilOneIs(*learnt, outside, "c", 64);
            fs::create_symlink(made, base() / "a/b/L3");
        });
        PathResolver resolver(base());
        place = resolver.PlaceForWriting("L1/L2/L3/x.txt");
    }
    if (place) { // written as a write would, to show where it lands
        const int fd = ::openat(place.folder.Fd(), place.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_EQ(place.refusal, PathRefusal::LinkEscape) << place.RealPath();
    EXPECT_FALSE(taken) << "a folder the check holds gave its identity to one outside";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(outside))
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was made outside";
}

// Holding costs descriptors, which are limited: with few left to the process (a low limit, then all but a handful
// taken), a check holds what it can and stays right (a link out still refused, a write through a thousand links into
// one folder still lands there), and the thousand links still cost a few steps each, for the folder a climb starts
// from keeps a place among those held.
TEST_F(PathResolverTest, ChecksStayRightWithFewDescriptorsLeft) {
    constexpr int kDepth = 1000;
    const std::string chain = MakeChainLinkedToItself(kDepth);
    fs::create_symlink("../../../../..", base() / chain / "up");        // inside, 5 folders up
    fs::create_symlink(dir.path().string(), base() / chain / "escape"); // out
    const std::string linked = chain + Repeated("l/", kDepth);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit low{test::EntriesIn("/proc/self/fd") + 64, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    struct Case {
        const char* name;
        bool takeAllButAHandful;
    } cases[] = {{"a low limit", false}, {"a handful of descriptors left", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.takeAllButAHandful) {
            for (int fd; (fd = ::fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
                taken.push_back(fd);
            for (int i = 0; i < 8 && !taken.empty(); ++i, taken.pop_back())
                ::close(taken.back());
        }
        PathResolver resolver(base());
        const test::PathCalls before = test::PathCallsSoFar();
        const WritePlace place = resolver.PlaceForWriting(linked + "x.txt");
        const test::PathCalls after = test::PathCallsSoFar();
        EXPECT_TRUE(LandsAt(place, base() / chain / "x.txt"));
        // A few per component of the path and per link, as with descriptors to spare.
        EXPECT_LE(after.components - before.components, 3u * ((kDepth + kDepth + 1) + kDepth));
        // What the process has open at each step: the check holds at most a quarter of the limit (listing the
        // descriptors takes one, which a handful may not spare).
        const size_t open = test::EntriesIn("/proc/self/fd");
        size_t most = 0;
        {
            const StepsHook hook([&](size_t) {
                if (!c.takeAllButAHandful) most = std::max(most, test::EntriesIn("/proc/self/fd"));
            });
            EXPECT_TRUE(
                LandsAt(resolver.PlaceForWriting(linked + "up/x.txt"), base() / chain / "../../../../../x.txt"));
        }
        EXPECT_LE(most, open + low.rlim_cur / 4 + 1) << "held by the check, beside the folder its walk stands in";
        EXPECT_EQ(resolver.PlaceForWriting(linked + "escape/x.txt").refusal, PathRefusal::LinkEscape);
    }
    for (int fd : taken)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
}

// What a check costs, counted where the system is asked (every open, listing and stat by path of the test program,
// whoever makes it): one listing per folder and a few components handed to the system per step, however deep the
// path (a walk that opens each folder by its whole path, or lists a folder again at each step, is caught here without
// timing anything); a folder reached again through a link to itself is listed once; a write through a thousand links
// a thousand deep costs a few steps per component and per link, for the climb from where the first link leads holds
// what it passed and later links stop there, never climbing back to the game folder; and a path longer than the
// system takes is refused before any folder is looked at, for the reason of its length. (Links into separate branches
// would each climb their own branch: that cost is not bounded by the path's length, and is not what this counts.)
TEST_F(PathResolverTest, ChecksCostOneStepPerComponent) {
    constexpr int kDepth = 1000;
    const std::string chain = MakeChainLinkedToItself(kDepth);
    Touch(base() / chain / "f.txt");
    fs::create_directories(base() / "Looped");
    for (int i = 0; i < 200; ++i)
        Touch(base() / "Looped" / ("f" + std::to_string(i)));
    fs::create_symlink(".", base() / "Looped/self");
    constexpr int kLoops = 500; // as many as a path the system takes holds
    const std::string looped = "Looped/" + Repeated("self/", kLoops);
    // The chain, then a thousand links (4,005 bytes).
    constexpr int kLinks = 1000;
    const std::string linked = chain + Repeated("l/", kLinks) + "x.txt";
    ASSERT_LT(base().native().size() + 1 + linked.size(), size_t{PATH_MAX}) << "a shorter TMPDIR is needed";
    struct Case {
        const char* name;
        std::string gamePath;
        bool write;
        uint64_t maxListings;
        uint64_t maxComponents;
    } cases[] = {
        {"read through a deep chain", chain + "f.txt", false, kDepth + 1, 3 * kDepth},
        {"write through a deep chain", chain + "f.txt", true, kDepth + 1, 4 * kDepth},
        {"read through a folder that links to itself", looped + "f7", false, 2, 3 * kLoops},
        {"write through a folder that links to itself", looped + "f7", true, 2, 8 * kLoops},
        // A few per component of the path and per link.
        {"write through a thousand links a thousand deep", linked, true, kDepth + 2,
         3 * ((kDepth + kLinks + 1) + kLinks)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathResolver resolver(base()); // an empty folder cache
        const test::PathCalls before = test::PathCallsSoFar();
        const bool found =
            c.write ? bool(resolver.PlaceForWriting(c.gamePath)) : bool(resolver.ResolveForReading(c.gamePath));
        const test::PathCalls after = test::PathCallsSoFar();
        EXPECT_TRUE(found);
        EXPECT_LE(after.listings - before.listings, c.maxListings);
        EXPECT_LE(after.components - before.components, c.maxComponents);
    }
    // 20,000 components through a folder that links to itself: too long for the system, said so at once.
    const std::string far = "Looped/" + Repeated("self/", 20000);
    PathResolver resolver(base());
    const test::PathCalls before = test::PathCallsSoFar();
    const WritePlace refused = resolver.PlaceForWriting(far + "x.txt");
    const test::PathCalls after = test::PathCallsSoFar();
    EXPECT_EQ(refused.refusal, PathRefusal::TooLong);
    EXPECT_EQ(refused.Reason(), "File name too long");
    EXPECT_EQ(after.listings, before.listings);
    EXPECT_EQ(after.components, before.components);
}

TEST_F(PathResolverTest, ThreadsResolveTogetherWhileFilesAppear) {
    fs::create_directories(base() / "Data");
    PathResolver resolver(base());
    std::thread writer([&] {
        for (int i = 0; i < 50; ++i)
            Touch(base() / "Data" / ("f" + std::to_string(i)));
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                (void)resolver.ResolveForReading("DATA\\F" + std::to_string(i % 50));
        });
    }
    writer.join();
    for (auto& reader : readers)
        reader.join();
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(resolver.ResolveForReading("data\\F" + std::to_string(i))) << i;
}

TEST(GameFolder, EnvironmentFirstThenCurrentDirectory) {
    test::TempDir dir;
    ASSERT_EQ(setenv("TARN_GAME_DIR", dir.str().c_str(), 1), 0);
    EXPECT_EQ(FindGameFolder(), dir.path());
    ASSERT_EQ(unsetenv("TARN_GAME_DIR"), 0);
    EXPECT_EQ(FindGameFolder(), fs::current_path()); // the test program's folder holds no game data
}

} // namespace
} // namespace tarn
