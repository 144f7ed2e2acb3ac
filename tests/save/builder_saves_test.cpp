// Saves written by the game builder ("saves" in tarn-build) at every version, read by the player's loader.
#include <gtest/gtest.h>

#include "data/crt_random.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "support/data_file_writer.h"
#include "support/save_dump.h"
#include "support/script_harness.h"

namespace tarn {
namespace {

using test::Json;

// Every version at which a gate of some section opens, and the current one.
constexpr int16_t kVersions[] = {96, 97, 98, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
                                 112, 114, 115, 116, 117, 118, 119, 120, 121, 122, 124, 125, 126, 128};

// Ten normal variables, five of spare set 1, no other set ("SysDataBase" types 14 to 23).
Json SystemDatabase() {
    Json types = Json::Array();
    for (int type = 0; type < 16; ++type) {
        Json data = Json::Array();
        for (int i = 0; i < (type == 14 ? 10 : type == 15 ? 5 : 1); ++i)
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
    runtime.GameFolder = run.recorder.folder().string() + "/";
    runtime.gameBasicInfo.strings.assign(10, "");
    runtime.gameBasicInfo.strings[GameTitle] = "Title";
    // The running game's variables as the saves were built for.
    for (int32_t set = 0; set < 10; ++set)
        run.sysDataBase.SetDataCount(14 + set, set == 0 ? 10 : set == 1 ? 5 : 0);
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

} // namespace
} // namespace tarn
