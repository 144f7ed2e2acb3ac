// Saves written by the game builder ("saves" in tarn-build) at every version, read by the player's loader.
#include <gtest/gtest.h>

#include "data/crt_random.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "save/live_load.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/save_dump.h"
#include "support/script_harness.h"

namespace tarn {
namespace {

// The running game as the built saves expect it: its folder, its title, and the variable counts the saves
// were built for.
void StandAsTheSavesWereBuilt(test::ScriptHarness& run) {
    Runtime& runtime = run.runtime;
    runtime.GameFolder = run.recorder.folder().string() + "/";
    runtime.gameBasicInfo.strings.assign(10, "");
    runtime.gameBasicInfo.strings[GameTitle] = "Title";
    for (int32_t set = 0; set < 10; ++set)
        run.sysDataBase.SetDataCount(14 + set, set == 0 ? 10 : set == 1 ? 5 : 0);
}

using test::Json;

// Every version at which a gate of some section opens, and the current one.
constexpr int16_t kVersions[] = {96, 97, 98, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                 112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 124, 125, 126, 128};

// Ten normal variables, five of spare set 1, no other set ("SysDataBase" types 14 to 23); five listed BGM
// and three BGS (types 1 and 2).
Json SystemDatabase() {
    Json types = Json::Array();
    for (int type = 0; type < 16; ++type) {
        Json data = Json::Array();
        for (int i = 0; i < (type == 14 ? 10 : type == 15 || type == 1 ? 5 : type == 2 ? 3 : 1); ++i)
            data.Push(Json::Parse(R"({"name": "d"})"));
        Json entry = Json::Parse(R"({"name": "t", "items": [{"name": "v", "kind": "int"}]})");
        entry.Set("data", data);
        types.Push(entry);
    }
    Json database = Json::Object();
    database.Set("types", types);
    return database;
}

TEST(BuilderSaves, EveryVersionReadsBackWholeAndWritesAgainTheSameFile) {
    Json spec = Json::Object();
    spec.Set("gameDat", Json::Parse(R"({"strings": {"GameTitle": "Title"}})"));
    spec.Set("commonEvents", test::CommonEventsJson({{}, {}}));
    Json databases = Json::Parse(R"({"CDataBase": {"types": [{"name": "V",
        "items": [{"name": "i", "kind": "int"}, {"name": "s", "kind": "string"}],
        "data": [{"name": "d", "cells": [5, "five"]}]}]}})");
    databases.Set("SysDataBase", SystemDatabase());
    spec.Set("databases", databases);
    Json saves = Json::Array();
    for (size_t i = 0; i < std::size(kVersions); ++i) {
        Json save = Json::Parse(R"({"ints": {"2000000": -5, "2100004": 9, "1100000000": 77, "15000102": 3},
            "strings": {"3000001": "text", "1100000001": "cell", "15000106": "self"}})");
        save.Set("path", "Save/SaveData" + std::to_string(10 + i) + ".sav");
        save.Set("version", static_cast<int64_t>(kVersions[i]));
        save.Set("scrambled", i % 2 == 1);
        saves.Push(save);
    }
    spec.Set("saves", saves);

    test::ScriptHarness run(spec);
    Runtime& runtime = run.runtime;
    StandAsTheSavesWereBuilt(run);
    Database variableDatabase;
    ASSERT_TRUE(variableDatabase.Load("BasicData/CDataBase"));
    runtime.links.CDataBase = &variableDatabase;
    SaveManager& manager = runtime.saveManager;

    for (size_t i = 0; i < std::size(kVersions); ++i) {
        const int16_t version = kVersions[i];
        SCOPED_TRACE(version);
        const int32_t slot = static_cast<int32_t>(10 + i);
        const std::vector<uint8_t> file =
            test::ReadBinaryFile(run.recorder.folder() / ("Save/SaveData" + std::to_string(slot) + ".sav"));
        const Json dump = test::DumpSaveFile(file);
        EXPECT_EQ(dump.Get("version")->AsInt(), version);
        EXPECT_TRUE(dump.Get("whole")->AsBool());
        EXPECT_EQ(manager.ReadSaveInt(slot, 2000000, "Save/SaveData"), -5);
        EXPECT_EQ(manager.ReadSaveInt(slot, 2100004, "Save/SaveData"), 9);
        EXPECT_EQ(manager.ReadSaveInt(slot, 1100000000, "Save/SaveData"), 77);
        EXPECT_EQ(manager.ReadSaveInt(slot, 15000102, "Save/SaveData"), 3);
        EXPECT_EQ(manager.ReadSaveInt(slot, 9000024, "Save/SaveData"), 1); // the file reads whole
        EXPECT_EQ(manager.ReadSaveString(slot, 3000001, 0, "Save/SaveData"), "text");
        EXPECT_EQ(manager.ReadSaveString(slot, 1100000001, 0, "Save/SaveData"), "cell");
        EXPECT_EQ(manager.ReadSaveString(slot, 15000106, 0, "Save/SaveData"), "self");

        // Written again at its version from what was read, the file comes back byte for byte. (Files before
        // 115 take the tileset's passage flags again when read, so only they may differ.)
        if (version < 115) continue;
        SaveSnapshot& snapshot = manager.SnapshotFor(manager.KeyFor(SaveManager::FileNameFor(slot, "Save/SaveData")));
        SaveRecords records = snapshot.Records();
        const uint8_t seeds[3] = {file[kSaveSeedPositions[0]], file[kSaveSeedPositions[1]],
                                  file[kSaveSeedPositions[2]]};
        CrtRandom filler(1);
        EXPECT_EQ(WriteSaveImage(TheSaveBuffer(), records, "Title", seeds, filler, StandardSaveLayout(), version), file);
    }
    EXPECT_TRUE(run.reports().empty()) << run.reports().front().message;
}

// One game saved at every version from 96 to 125 (and 126, whose row no older file has), read by the
// player into the cache and into the live game. Rows a version lacks keep a fresh game's values; the sound
// rule, the key configuration, the player's draw speed and the variable database's widening hold at each.
TEST(BuilderSaves, OlderVersionsKeepFreshValuesForTheRowsTheyLack) {
    // System values by the version whose files first hold them (0: every version).
    struct Row {
        int32_t value;
        int32_t saved;
        int16_t from;
    };
    const Row rows[] = {{29, 77, 0},   {21, 2, 98},   {22, 1, 100}, {37, 4, 102},  {28, 500, 104}, {100, 90, 106},
                        {95, 80, 108}, {49, -8, 121}, {42, 2, 122}, {50, 1, 124},  {23, 12, 126}};
    const std::array<int32_t, 6> savedKeys = {111, 112, 113, 16, 32, 64};
    constexpr int16_t kTableVersions[] = {96,  97,  98,  100, 101, 102, 103, 104, 106, 108,
                                          109, 110, 115, 119, 121, 122, 124, 125, 126};

    // The variable database now: type 0 as saved, type 1 grew an integer (default 5) and a text, type 2 is new.
    Json spec = Json::Object();
    spec.Set("gameDat", Json::Parse(R"({"strings": {"GameTitle": "Title"}})"));
    spec.Set("commonEvents", test::CommonEventsJson({{}, {}}));
    Json databases = Json::Parse(R"({"CDataBase": {"types": [
        {"name": "Same", "items": [{"name": "i", "kind": "int"}, {"name": "s", "kind": "string"}],
         "data": [{"name": "d", "cells": [0, ""]}]},
        {"name": "Grown", "items": [{"name": "i", "kind": "int"}, {"name": "n", "kind": "int", "default": 5},
         {"name": "t", "kind": "string"}], "data": [{"name": "d", "cells": [0, 5, ""]}]},
        {"name": "New", "items": [{"name": "k", "kind": "int", "default": 7}], "data": [{"name": "d", "cells": [7]}]}]},
        "DataBase": {"types": [{"name": "U", "items": [{"name": "i", "kind": "int"}], "data": [{"name": "d"}]}]}})");
    databases.Set("SysDataBase", SystemDatabase());
    spec.Set("databases", databases);
    // The layout the variable database had when the game was saved.
    const Json savedLayout = Json::Parse(R"({"types": [
        {"name": "Same", "items": [{"name": "i", "kind": "int"}, {"name": "s", "kind": "string"}],
         "data": [{"name": "d", "cells": [0, ""]}]},
        {"name": "Grown", "items": [{"name": "i", "kind": "int"}], "data": [{"name": "d", "cells": [0]}]}]})");
    Json saves = Json::Array();
    for (size_t i = 0; i < std::size(kTableVersions); ++i) {
        Json save = Json::Parse(R"({"strings": {"1100000001": "same"},
            "system": {"keptBgm": 4, "keptBgs": 3, "drawSpeedMode": 1, "keyConfig": [111, 112, 113, 16, 32, 64]}})");
        Json ints = Json::Parse(R"({"1100000000": 77, "1101000000": 41})");
        for (const Row& row : rows)
            ints.Set(std::to_string(9000000 + row.value), static_cast<int64_t>(row.saved));
        save.Set("ints", ints);
        save.Set("variableDatabase", savedLayout);
        save.Set("path", "Save/SaveData" + std::to_string(10 + i) + ".sav");
        save.Set("version", static_cast<int64_t>(kTableVersions[i]));
        saves.Push(save);
    }
    spec.Set("saves", saves);

    test::ScriptHarness run(spec);
    Runtime& runtime = run.runtime;
    StandAsTheSavesWereBuilt(run);
    // The databases as the player loads them: the layouts the variable database's section widens to.
    LoadAllDatabases(false);
    LinkDatabases();
    struct Unload {
        ~Unload() {
            TheSystemDatabase().Assign(Database());
            TheUserDatabase().Assign(Database());
            TheVariableDatabase().Assign(Database());
            CDataBaseLoadedItemKinds.clear();
            CDataBaseLoadedItemDefaults.clear();
            CDataBaseLoadedDataCounts.clear();
        }
    } unload;
    runtime.gameSystem.RememberSoundListSizes(&TheSystemDatabase());
    SaveManager& manager = runtime.saveManager;
    SaveSnapshot fresh(2, &run.sysDataBase);
    for (const Row& row : rows)
        ASSERT_NE(fresh.variables.ReadInt(9000000 + row.value), row.saved) << row.value;
    ASSERT_NE(fresh.systemState.keyConfig, savedKeys);

    for (size_t i = 0; i < std::size(kTableVersions); ++i) {
        const int16_t version = kTableVersions[i];
        SCOPED_TRACE(version);
        const int32_t slot = static_cast<int32_t>(10 + i);
        const Json dump = test::DumpSaveFile(
            test::ReadBinaryFile(run.recorder.folder() / ("Save/SaveData" + std::to_string(slot) + ".sav")));
        EXPECT_EQ(dump.Get("version")->AsInt(), version);
        EXPECT_TRUE(dump.Get("whole")->AsBool());

        ASSERT_TRUE(manager.Load(slot, false, false, "Save/SaveData"));
        const SaveSnapshot& read = manager.SnapshotFor(manager.KeyFor(SaveManager::FileNameFor(slot, "Save/SaveData")));
        for (const Row& row : rows)
            EXPECT_EQ(manager.ReadSaveInt(slot, 9000000 + row.value, "Save/SaveData"),
                      version >= row.from ? row.saved : fresh.variables.ReadInt(9000000 + row.value))
                << "system value " << row.value;
        // A listed BGM keeps its number; a BGS past its list was registered at run time and is not resumed.
        EXPECT_EQ(read.systemState.keptBgm, 4);
        EXPECT_EQ(read.systemState.keptBgs, -3);
        EXPECT_EQ(read.systemState.keyConfig, version >= 101 ? savedKeys : fresh.systemState.keyConfig);
        EXPECT_EQ(read.systemState.drawSpeedMode, fresh.systemState.drawSpeedMode);
        // Widened to the game's layout: the same layout as saved, a grown type, a new type.
        EXPECT_EQ(manager.ReadSaveInt(slot, 1100000000, "Save/SaveData"), 77);
        EXPECT_EQ(manager.ReadSaveString(slot, 1100000001, 0, "Save/SaveData"), "same");
        EXPECT_EQ(manager.ReadSaveInt(slot, 1101000000, "Save/SaveData"), 41);
        EXPECT_EQ(manager.ReadSaveInt(slot, 1101000001, "Save/SaveData"), 5);
        EXPECT_EQ(manager.ReadSaveString(slot, 1101000002, 0, "Save/SaveData"), "");
        EXPECT_EQ(manager.ReadSaveInt(slot, 1102000000, "Save/SaveData"), 7);
        EXPECT_EQ(read.variableDatabase.types[1].itemCodes, (std::vector<int32_t>{1000, 1001, 2000}));

        // Loaded into the live game, the player's own draw speed stays.
        runtime.variableStore.WriteInt(9000033, 2);
        ASSERT_TRUE(manager.Load(slot, true, false, "Save/SaveData"));
        ASSERT_TRUE(ApplyPendingLiveLoad(runtime));
        EXPECT_EQ(runtime.systemState.playSeconds, 77);
        EXPECT_EQ(runtime.systemState.drawSpeedMode, 2);
        EXPECT_EQ(runtime.DrawSpeedMode, 2);
    }

    // The game now defines a fourth type that the loaded layouts do not describe: it is added with one
    // data and left as a fresh type.
    Database project;
    ASSERT_TRUE(project.Load("BasicData/CDataBase"));
    project.types.push_back(test::MakeDatabaseType({1000}, 1));
    project.definitions.push_back(test::MakeTypeDefinition("Extra", {"x"}, {"d"}, {9}));
    test::WriteBinaryFile(run.recorder.folder() / "Data/BasicData/CDataBase.project", test::MakeDatabaseProject(project));
    manager.ClearCache();
    ASSERT_TRUE(manager.Load(10, false, false, "Save/SaveData"));
    const SaveSnapshot& read = manager.SnapshotFor(manager.KeyFor(SaveManager::FileNameFor(10, "Save/SaveData")));
    EXPECT_EQ(read.variableDatabase.GetTypeCount(), 4);
    EXPECT_EQ(read.variableDatabase.GetDataCount(3), 1);
    EXPECT_EQ(read.variableDatabase.types[3].itemCodes, std::vector<int32_t>{2000});
    EXPECT_EQ(manager.ReadSaveInt(10, 1102000000, "Save/SaveData"), 7);
    EXPECT_TRUE(run.reports().empty()) << run.reports().front().message;
}

} // namespace
} // namespace tarn
