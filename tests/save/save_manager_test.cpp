// Saving and loading through the save manager: names, safe writes, damage, the cache and the live load.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/error_location.h"
#include "data/file_utilities.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/replacing_write.h"
#include "save/live_load.h"
#include "save/save_manager.h"
#include "save_fixture.h"
#include "support/game_builder.h"
#include "support/game_folder_scope.h"
#include "support/json.h"
#include "support/save_file_writer.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::BuildGameFiles;
using test::Json;
using test::ReadBinaryFile;
using test::WriteBinaryFile;
using test::WriteGameFiles;

class SaveManagerTest : public ::testing::Test, public test::SaveFixture {
protected:
    SaveManagerTest() { clock_ = std::make_unique<FixedCalendarClock>(1700000000); }
    ~SaveManagerTest() override {
        SetBeforeRenameHookForTest({});
        SetFreeSpaceProbeForTest({});
        SetRenameFlagsRefusedForTest(false);
    }
    // A slot saved from live state that a load can tell apart.
    std::vector<uint8_t> SaveSlot(int32_t slot, int32_t seconds, const std::string& prefix = "p") {
        runtime.systemState.playSeconds = seconds;
        runtime.systemState.messagePrefix = prefix;
        EXPECT_TRUE(manager().Save(slot, true, "Save/SaveData"));
        return ReadBinaryFile(File(SaveSlotFileName(slot, "Save/SaveData")));
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        for (const auto& report : recorder.reports)
            out.push_back(report.message);
        return out;
    }
    std::unique_ptr<FixedCalendarClock> clock_;
};

TEST_F(SaveManagerTest, RoundTripsScrambledAndPlain) {
    runtime.links.clock = clock_.get();
    const std::vector<uint8_t> saved = SaveSlot(3, 77, "hello");
    EXPECT_EQ(runtime.systemState.saveNumber, 3);
    EXPECT_EQ(manager().validPaths[Key("Save/SaveData03.sav")], 1);
    // Scrambled: the seeds are not all zero and the title is not readable as stored.
    EXPECT_TRUE(saved[0] || saved[3] || saved[9]);
    // Same state, same calendar second: the same bytes.
    EXPECT_EQ(SaveSlot(4, 77, "hello"), saved);

    for (bool plain : {false, true}) {
        std::vector<uint8_t> image = saved;
        if (plain) {
            test::SaveFileSpec spec;
            spec.seeds[0] = spec.seeds[1] = spec.seeds[2] = 0;
            spec.sections = {{77, 0, 0, 0, 1, 0, 0, 0, 6, 0, 'h', 'e', 'l', 'l', 'o', 0}, {1, 0, 0, 0, 7}, {0}};
            image = test::MakeSaveFile(spec);
            EXPECT_EQ(image[2], 0);
        }
        WriteBinaryFile(File("copy.sav"), image);
        manager().ClearCache();
        ASSERT_TRUE(manager().Load(0, false, false, "copy.sav")) << plain;
        const SaveSnapshot& snapshot = manager().snapshots.at(Key("copy.sav"));
        EXPECT_EQ(snapshot.systemState.playSeconds, 77);
        EXPECT_EQ(snapshot.systemState.messagePrefix, "hello");
        EXPECT_EQ(snapshot.systemState.reservedValue24, 1);
        EXPECT_EQ(snapshot.variableDatabase.GetTypeCount(), 1);
        EXPECT_EQ(snapshot.variables.systemState(), &snapshot.systemState);
        EXPECT_EQ(SaveFileVersion(), 128);
    }
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(SaveManagerTest, HeaderLayoutFollowsTheTitle) {
    for (const std::string title : {"", "T", "A longer title"}) {
        runtime.gameBasicInfo.strings[GameTitle] = title;
        SaveSlot(1, 5);
        std::vector<uint8_t> image = ReadBinaryFile(File("Save/SaveData01.sav"));
        const uint8_t seeds[3] = {image[0], image[3], image[9]};
        ScrambleDataFile("", image, 20, static_cast<int32_t>(image.size()), 3, seeds, 0, nullptr);
        const size_t k = title.size();
        EXPECT_EQ(image[20], 25);
        EXPECT_EQ(image[21] | image[22] << 8, static_cast<int>(k + 1));
        EXPECT_EQ(std::string(image.begin() + 23, image.begin() + 23 + static_cast<long>(k)), title);
        EXPECT_EQ(image[24 + k] | image[25 + k] << 8, 128);
        EXPECT_EQ(image.back(), 25);
        EXPECT_EQ(image[image.size() - 2], 0); // the replay section: flag 0
        EXPECT_EQ(image[6], 0);
        EXPECT_EQ(image[8], 0);
    }
}

TEST_F(SaveManagerTest, RefusedNamesCreateNothing) {
    const fs::path outside = recorder.folder() / "outside";
    fs::create_directories(outside);
    fs::create_directories(File("game"));
    fs::create_symlink(outside, File("game/out"));
    test::GameFolderScope scope(File("game"));
    runtime.GameFolder = File("game").string() + "/";
    runtime.TestPlayFlag = 1;
    for (const char* name : {"C:/x", "../x", "a..b", "Save\\..\\..\\x"}) {
        recorder.reports.clear();
        EXPECT_FALSE(manager().Save(0, true, name)) << name;
        ASSERT_EQ(recorder.reports.size(), 1u) << name;
        EXPECT_EQ(recorder.reports[0].message, Translate(kMsgSavePathNotAllowed));
    }
    EXPECT_FALSE(manager().Save(1, true, "../up"));
    // Through a link out of the game folder: said with that reason, once however often the game saves.
    recorder.reports.clear();
    EXPECT_FALSE(manager().Save(0, true, "out/x"));
    EXPECT_FALSE(manager().Save(0, true, "out/x"));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].message, Translate(kMsgSaveErrorTitle));
    EXPECT_EQ(recorder.reports[0].extra, "the path leads out of the game folder through a link");
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(recorder.folder() / "up01.sav"));
    // A ".." that stays inside the game folder, where the name is a prefix.
    EXPECT_TRUE(manager().Save(1, true, "Sub/../up"));
    EXPECT_TRUE(fs::is_regular_file(File("game/up01.sav")));
    // Outside test play the refusal is silent.
    runtime.TestPlayFlag = 0;
    recorder.reports.clear();
    EXPECT_FALSE(manager().Save(0, true, "../x"));
    EXPECT_TRUE(recorder.reports.empty());
    // A rooted name is the game folder's.
    EXPECT_TRUE(manager().Save(0, true, "/abs"));
    EXPECT_TRUE(fs::is_regular_file(File("game/abs")));
    EXPECT_TRUE(manager().Load(0, false, false, "\\abs"));
    // A file outside the game folder names nothing: it is neither read (no damage reported) nor moved.
    test::SaveFileSpec damaged;
    damaged.endMarker = 0;
    WriteBinaryFile(outside / "x.sav", test::MakeSaveFile(damaged));
    EXPECT_FALSE(manager().Load(0, true, false, "../outside/x.sav"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(fs::directory_iterator(outside)->path().filename(), "x.sav");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
}

TEST_F(SaveManagerTest, KilledBeforeTheRenameKeepsTheOldSave) {
    const std::vector<uint8_t> old = SaveSlot(1, 10);
    runtime.systemState.playSeconds = 20;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetBeforeRenameHookForTest([] { ::kill(::getpid(), SIGKILL); });
        manager().Save(1, true, "Save/SaveData");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadBinaryFile(File("Save/SaveData01.sav")), old);
    EXPECT_NE(SaveSlot(1, 20), old);
    manager().ClearCache();
    ASSERT_TRUE(manager().Load(1, false, false, "Save/SaveData"));
    EXPECT_EQ(manager().snapshots.at(Key("Save/SaveData01.sav")).systemState.playSeconds, 20);
}

TEST_F(SaveManagerTest, AFullDiskKeepsTheOldSaveAndReports) {
    const std::vector<uint8_t> old = SaveSlot(1, 10, std::string(500, 'p'));
    SetFreeSpaceProbeForTest([](int) { return int64_t{5}; });
    runtime.systemState.playSeconds = 99;
    EXPECT_FALSE(manager().Save(1, true, "Save/SaveData"));
    EXPECT_EQ(Messages(), std::vector<std::string>{Translate(kMsgSaveDiskFull)});
    EXPECT_EQ(recorder.reports[0].detail, Translate(kMsgFreeDiskSpaceAdvice));
    EXPECT_EQ(ReadBinaryFile(File("Save/SaveData01.sav")), old);
    // "length - 200": a file up to 200 bytes larger than the free space still goes.
    SetFreeSpaceProbeForTest([&](int) { return static_cast<int64_t>(old.size()) - 200; });
    EXPECT_TRUE(manager().Save(1, true, "Save/SaveData"));
}

TEST_F(SaveManagerTest, AFailedWriteNamesTheSystemsReasonOncePerRunForEachFile) {
    // "Save" is a file, so the save's folder cannot be made: that step's reason is the one to give.
    WriteBinaryFile(File("Save"), std::vector<uint8_t>{1});
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(manager().Save(1, true, "Save/SaveData"));
    manager() = SaveManager(); // a return to the title keeps the run
    EXPECT_FALSE(manager().Save(1, true, "Save/SaveData"));
    EXPECT_FALSE(manager().Save(2, true, "Save/SaveData"));
    ASSERT_EQ(recorder.reports.size(), 2u);
    for (int slot : {1, 2}) {
        const test::RecordedReport& report = recorder.reports[static_cast<size_t>(slot - 1)];
        EXPECT_EQ(report.message, Translate(kMsgSaveErrorTitle));
        EXPECT_EQ(report.detail,
                  FormatText(Translate(kMsgCannotWriteFile), SaveSlotFileName(slot, "Save/SaveData").c_str()));
        EXPECT_EQ(report.extra, "Not a directory");
    }
}

TEST_F(SaveManagerTest, EveryTruncationIsReportedKeptAsBrokenAndLeavesTheLiveGame) {
    const std::vector<uint8_t> whole = SaveSlot(1, 42, "abc");
    runtime.systemState.playSeconds = 5;
    const auto before = LiveFingerprint();
    for (size_t length = 0; length < whole.size(); ++length) {
        recorder.reports.clear();
        WriteBinaryFile(File("cut.sav"),
                        std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(length)));
        EXPECT_FALSE(manager().Load(0, true, false, "cut.sav")) << length;
        EXPECT_EQ(LiveFingerprint(), before) << length;
        // Cut anywhere, even to nothing: reported and kept aside, so the player sees why the load failed.
        ASSERT_TRUE(fs::exists(File("cut.sav.broken"))) << length;
        EXPECT_EQ(ReadBinaryFile(File("cut.sav.broken")).size(), length) << length;
        EXPECT_FALSE(fs::exists(File("cut.sav"))) << length;
        EXPECT_EQ(Messages(), std::vector<std::string>{Translate(kMsgSaveDataBrokenRenamed)}) << length;
        EXPECT_EQ(manager().validPaths[Key("cut.sav")], 0);
        fs::remove(File("cut.sav.broken"));
    }
}

TEST_F(SaveManagerTest, DamageMovesTheFileAsideAndTheGameGoesOn) {
    test::SaveFileSpec good;
    good.sections = {{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 7}, {0}};
    const struct {
        const char* what;
        std::function<void(test::SaveFileSpec&)> change;
        bool loads;
    } cases[] = {
        {"150 junk bytes", [](test::SaveFileSpec& s) { s.junk.assign(150, 0xEE); }, true},
        // The end marker counts among the 200 bytes the loader accepts after the body.
        {"199 junk bytes", [](test::SaveFileSpec& s) { s.junk.assign(199, 0xEE); }, true},
        {"200 junk bytes", [](test::SaveFileSpec& s) { s.junk.assign(200, 0xEE); }, false},
        {"250 junk bytes", [](test::SaveFileSpec& s) { s.junk.assign(250, 0xEE); }, false},
        {"first marker", [](test::SaveFileSpec& s) { s.firstMarker = 26; }, false},
        {"end marker", [](test::SaveFileSpec& s) { s.endMarker = 0; }, false},
        {"short body",
         [](test::SaveFileSpec& s) {
             s.sections = {{1, 0, 0, 0}};
         },
         false},
        {"hostile count",
         [](test::SaveFileSpec& s) {
             s.sections[1] = {0xFF, 0xFF, 0xFF, 0x7F};
         },
         false},
    };
    for (const auto& c : cases) {
        recorder.reports.clear();
        test::SaveFileSpec spec = good;
        c.change(spec);
        WriteBinaryFile(File("d.sav"), test::MakeSaveFile(spec));
        manager().ClearCache();
        EXPECT_EQ(manager().Load(0, false, false, "d.sav"), c.loads) << c.what;
        EXPECT_EQ(fs::exists(File("d.sav.broken")), !c.loads) << c.what;
        EXPECT_EQ(Messages(),
                  c.loads ? std::vector<std::string>{} : std::vector<std::string>{Translate(kMsgSaveDataBrokenRenamed)})
            << c.what;
        EXPECT_EQ(manager().snapshots.at(Key("d.sav")).systemState.reservedValue24, c.loads ? 1 : 0) << c.what;
        fs::remove(File("d.sav.broken"));
    }
    // A wrong check byte is damage too, not the end of the game.
    std::vector<uint8_t> image = test::MakeSaveFile(good);
    image[2] ^= 1;
    WriteBinaryFile(File("d.sav"), image);
    recorder.reports.clear();
    EXPECT_FALSE(manager().Load(0, false, false, "d.sav"));
    EXPECT_TRUE(fs::exists(File("d.sav.broken")));
    EXPECT_EQ(manager().validPaths[Key("d.sav")], 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{Translate(kMsgSaveDataBrokenRenamed)});
}

TEST_F(SaveManagerTest, AnotherGamesSaveIsRenamedAndReported) {
    test::SaveFileSpec spec;
    spec.title = "Other";
    spec.sections = {{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 7}, {0}};
    for (const char* renamed : {"o.sav.anotherGame", "o.sav.anotherGamex"}) {
        recorder.reports.clear();
        WriteBinaryFile(File("o.sav"), test::MakeSaveFile(spec));
        EXPECT_FALSE(manager().Load(0, false, false, "o.sav"));
        EXPECT_TRUE(fs::exists(File(renamed))) << renamed;
        EXPECT_FALSE(fs::exists(File("o.sav")));
        ASSERT_EQ(recorder.reports.size(), 1u);
        EXPECT_EQ(recorder.reports[0].message, Translate(kMsgSaveErrorTitle));
        EXPECT_NE(recorder.reports[0].detail.find("Other"), std::string::npos);
        EXPECT_NE(recorder.reports[0].extra.find(Key("o.sav")), std::string::npos);
    }
}

TEST_F(SaveManagerTest, WhereTheSystemRefusesTheRenameFlagADamagedSaveIsStillMovedAsideNeverOverAnEarlierCopy) {
    // As NFS and 9p refuse any flag of a rename.
    test::SaveFileSpec spec;
    spec.sections = {{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 7}, {0}};
    spec.firstMarker = 26;
    const std::vector<uint8_t> damaged = test::MakeSaveFile(spec);
    WriteBinaryFile(File("d.sav"), damaged);
    WriteBinaryFile(File("d.sav.broken"), std::vector<uint8_t>{1}); // an earlier broken copy
    SetRenameFlagsRefusedForTest(true);
    EXPECT_FALSE(manager().Load(0, false, false, "d.sav"));
    SetRenameFlagsRefusedForTest(false);
    EXPECT_FALSE(fs::exists(File("d.sav")));
    EXPECT_EQ(ReadBinaryFile(File("d.sav.brokenx")), damaged);
    EXPECT_EQ(ReadBinaryFile(File("d.sav.broken")), std::vector<uint8_t>{1});
    EXPECT_EQ(Messages(), std::vector<std::string>{Translate(kMsgSaveDataBrokenRenamed)});
}

TEST_F(SaveManagerTest, AnotherGamesSaveThatCannotBeMovedIsNotSaidRenamed) {
    // "Save" leads out of the game folder: the save is read there, and nothing is renamed there.
    test::SaveFileSpec spec;
    spec.title = "Other";
    spec.sections = {{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 7}, {0}};
    const test::TempDir outside;
    WriteBinaryFile(outside.path() / "o.sav", test::MakeSaveFile(spec));
    fs::create_symlink(outside.path(), File("Save"));
    EXPECT_FALSE(manager().Load(0, false, false, "Save/o.sav"));
    EXPECT_EQ(test::EntriesIn(outside.path()), 1u);
    EXPECT_TRUE(fs::exists(outside.path() / "o.sav"));
    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].message, Translate(kMsgSaveErrorTitle));
    EXPECT_EQ(recorder.reports[0].detail, FormatText(Translate(kMsgSaveFromOtherGameNotMoved), "Other",
                                                     "the path leads out of the game folder through a link"));
    EXPECT_EQ(recorder.reports[0].extra, FormatText(Translate(kMsgDeleteFilePlease), Key("Save/o.sav").c_str()));
}

TEST_F(SaveManagerTest, TheCacheAnswersUntilItIsEmptied) {
    // A saved slot is answered from memory even after its file is gone.
    SaveSlot(2, 11);
    fs::remove(File("Save/SaveData02.sav"));
    EXPECT_TRUE(manager().Load(2, false, false, "Save/SaveData"));
    // A missing slot is refused again without a look, even once the file exists.
    EXPECT_FALSE(manager().Load(5, false, false, "Save/SaveData"));
    EXPECT_EQ(manager().badPaths[Key("Save/SaveData05.sav")], 1);
    SaveSlot(6, 12);
    fs::copy_file(File("Save/SaveData06.sav"), File("Save/SaveData05.sav"));
    EXPECT_FALSE(manager().Load(5, false, false, "Save/SaveData"));
    // Saving clears the mark.
    SaveSlot(5, 13);
    EXPECT_EQ(manager().badPaths[Key("Save/SaveData05.sav")], 0);
    EXPECT_TRUE(manager().Load(5, false, false, "Save/SaveData"));
    // A negative slot reads nothing.
    EXPECT_FALSE(manager().Load(-1, false, false, "Save/SaveData"));
    // A fresh snapshot is not sound; a saved slot whose live load fails is reset and not valid.
    EXPECT_EQ(FreshSaveSnapshot().systemState.reservedValue24, 0);
    std::vector<uint8_t> image = SaveSlot(7, 14);
    EXPECT_EQ(manager().snapshots.at(Key("Save/SaveData07.sav")).systemState.reservedValue24, 1);
    image.back() ^= 1;
    WriteBinaryFile(File("Save/SaveData07.sav"), image);
    EXPECT_FALSE(manager().Load(7, true, false, "Save/SaveData"));
    EXPECT_EQ(manager().snapshots.at(Key("Save/SaveData07.sav")).systemState.reservedValue24, 0);
    EXPECT_EQ(manager().validPaths[Key("Save/SaveData07.sav")], 0);
}

TEST_F(SaveManagerTest, ReplayLoadsAndPlaybackSaves) {
    SaveSlot(1, 30);
    runtime.gameSystem.sceneMode = 1;
    ASSERT_TRUE(manager().Load(1, false, true, "Save/SaveData"));
    EXPECT_EQ(runtime.gameSystem.sceneMode, 0);
    EXPECT_EQ(runtime.ReplayPlaybackFlag, 1);
    EXPECT_EQ(runtime.ReplayEndedFlag, 0);
    // Saves store no record: the live record becomes the snapshot's own, a lone seed marker.
    EXPECT_EQ(runtime.replayRecord.kinds, std::vector<uint8_t>{250});
    // During playback a save answers true and writes nothing.
    fs::remove_all(File("Save"));
    EXPECT_TRUE(manager().Save(1, true, "Save/SaveData"));
    EXPECT_FALSE(fs::exists(File("Save")));
}

// A game folder with the three databases, for the live load's database reload.
class LiveLoadTest : public SaveManagerTest {
protected:
    LiveLoadTest() {
        // "SysDataBase" has the sound lists (types 1 to 3) that the reload extends.
        const std::string type =
            R"({"name": "T", "items": [{"name": "i", "kind": "int"}], "data": [{"name": "d", "cells": [1]}]})";
        Json spec =
            Json::Parse(R"({"databases": {"DataBase": {"types": [)" + type + R"(]}, "CDataBase": {"types": [)" + type +
                        R"(]}, "SysDataBase": {"types": [)" + type + "," + type + "," + type + "," + type + "]}}}");
        WriteGameFiles(BuildGameFiles(spec), recorder.folder());
    }
    ~LiveLoadTest() override {
        TheSystemDatabase().Assign(Database());
        TheUserDatabase().Assign(Database());
        TheVariableDatabase().Assign(Database());
    }
};

TEST_F(LiveLoadTest, ReplacesTheLiveRecordsAtTheSafePointOnly) {
    // The screen buffers are made again, which drops a reserved common event.
    runtime.gameSystem.reservedCommonEvent = 4;
    SaveSlot(1, 77, "saved");
    runtime.systemState.playSeconds = 5;
    runtime.systemState.messagePrefix = "live";
    manager().Load(3, false, false, "Save/SaveData"); // something in the cache
    ASSERT_TRUE(manager().Load(1, true, false, "Save/SaveData"));
    // Answered at once; nothing live has changed yet, the caches are empty.
    EXPECT_EQ(runtime.systemState.playSeconds, 5);
    EXPECT_TRUE(manager().HasPendingLiveLoad());
    EXPECT_TRUE(manager().snapshots.empty());
    EXPECT_TRUE(manager().badPaths.empty());
    EXPECT_EQ(runtime.gameSystem.reservedCommonEvent, 4);
    runtime.pictureManager.pictures.emplace_back();
    runtime.pictureManager.RebuildIndex();
    ASSERT_TRUE(ApplyPendingLiveLoad(runtime));
    EXPECT_FALSE(ApplyPendingLiveLoad(runtime));
    EXPECT_EQ(runtime.systemState.playSeconds, 77);
    EXPECT_EQ(runtime.systemState.messagePrefix, "saved");
    EXPECT_EQ(runtime.systemState.saveNumber, 1);
    EXPECT_EQ(runtime.variableStore.systemState(), &runtime.systemState);
    EXPECT_EQ(runtime.gameSystem.freshStart, 1);
    EXPECT_EQ(runtime.gameSystem.transitionRunning, 1);
    EXPECT_EQ(runtime.gameSystem.reservedCommonEvent, -1);
    EXPECT_TRUE(runtime.mapState.refreshPending);
    EXPECT_TRUE(runtime.mapState.events.empty());
    EXPECT_TRUE(runtime.pictureManager.pictures.empty());
    EXPECT_TRUE(recorder.reports.empty()) << recorder.reports[0].message << recorder.reports[0].detail;
}

TEST_F(LiveLoadTest, CharactersStandOnTheTilesTheyWereSavedOn) {
    // Pixel positions are not saved: a loaded character stands on its tile, not at the map's corner (from
    // where it would walk back with the view behind it). Quarter pixels: 64 per half tile of 32 pixels.
    TheSaveLayout().insert(TheSaveLayout().begin(),
                           SaveSection{"hero", [](SaveRecords& r, SaveBuffer& b) { r.hero->WriteSave(b); },
                                       [](SaveRecords& r, SaveBuffer& b, bool) { return r.hero->ReadSave(b); }});
    runtime.DrawTileSize = 32;
    runtime.hero.x = 6;
    runtime.hero.y = 9;
    runtime.hero.party[1].x = 4;
    SaveSlot(1, 77);
    ASSERT_TRUE(manager().Load(1, true, false, "Save/SaveData"));
    ASSERT_TRUE(ApplyPendingLiveLoad(runtime));
    EXPECT_EQ(std::make_pair(runtime.hero.pixelX, runtime.hero.pixelY), std::make_pair(6 * 64, 9 * 64));
    EXPECT_EQ(runtime.hero.party[1].pixelX, 4 * 64);
}

TEST_F(LiveLoadTest, ASaveWithoutVariableDatabaseTypesChangesNothing) {
    variableDatabase.types.clear();
    SaveSlot(1, 77);
    variableDatabase.types.resize(1);
    runtime.systemState.playSeconds = 5;
    const auto before = LiveFingerprint();
    EXPECT_FALSE(manager().Load(1, true, false, "Save/SaveData"));
    EXPECT_EQ(LiveFingerprint(), before);
    EXPECT_EQ(Messages(), std::vector<std::string>{Translate(kMsgSaveWithoutChangeableDb)});
}

} // namespace
} // namespace tarn
