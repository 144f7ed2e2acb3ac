// Tests of databases in the game builder's JSON: built files load with the real loader, and dumps build back.
#include <gtest/gtest.h>

#include "support/database_json.h"
#include "support/game_builder.h"
#include "support/report_recorder.h"

namespace tarn::test {
namespace {

TEST(DatabaseJson, BuiltFilesLoadAndTheDumpBuildsTheSameFiles) {
    ReportRecorder recorder;
    const std::string spec = R"({
      "writeGameDat": false,
      "databases": {"DataBase": {"version": 192, "scrambled": true, "layout": "count", "types": [
        {"name": "Items", "nameMode": 1, "layout": "mode",
         "items": [{"name": "Name", "kind": "string"}, {"name": "Price", "default": 10},
                   {"name": "Icon", "kind": "string"}, {"name": "Odd", "code": 3000}],
         "data": [{"name": "potion", "cells": ["ポーション", 50, {"hex": "835c"}]}, {}]},
        {"name": "Empty"}]}}
    })";
    const GameFiles files = BuildGameFiles(Json::Parse(spec));
    ASSERT_EQ(files.size(), 2u);
    WriteGameFiles(files, recorder.folder());

    const std::string savedFolder = DataFolder;
    DataFolder = "Data/";
    Database loaded;
    ASSERT_TRUE(loaded.Load("BasicData/DataBase"));
    DataFolder = savedFolder;
    EXPECT_EQ(DatabaseFileVersion, 0xC0);
    EXPECT_EQ(loaded.types[0].itemCodes, (std::vector<int32_t>{2000, 1000, 2001, 3000}));
    EXPECT_EQ(loaded.types[0].layoutMarker, -2);
    EXPECT_EQ(loaded.types[1].nameMode, 0);
    EXPECT_EQ(loaded.ReadString(0, 0, 0), "\x83\x7c\x81\x5b\x83\x56\x83\x87\x83\x93");
    EXPECT_EQ(loaded.ReadInt(0, 0, 1), 50);
    EXPECT_EQ(loaded.ReadString(0, 0, 2), "\x83\x5c");
    EXPECT_EQ(loaded.ReadInt(0, 1, 1), 0);
    EXPECT_EQ(loaded.GetDataName(0, 0), "\x83\x7c\x81\x5b\x83\x56\x83\x87\x83\x93"); // name mode 1: the first text

    // The dump, given back with the same file options, builds the same bytes; version 192 keeps no
    // defaults, so the dump's defaults are 0 as the source's are in the file.
    Json again = DatabaseToJson(loaded, CodePage::Cp932);
    again.Set("version", 192);
    again.Set("scrambled", true);
    again.Set("layout", "count");
    Json rebuilt = Json::Object();
    rebuilt.Set("writeGameDat", false);
    Json databases = Json::Object();
    databases.Set("DataBase", again);
    rebuilt.Set("databases", databases);
    const GameFiles second = BuildGameFiles(rebuilt);
    EXPECT_EQ(second.at("Data/BasicData/DataBase.project"), files.at("Data/BasicData/DataBase.project"));
    // The block layouts are file options, not part of the dump: type 0 was written with its marker and mode.
    EXPECT_EQ(second.at("Data/BasicData/DataBase.dat").size() + 8, files.at("Data/BasicData/DataBase.dat").size());
}

} // namespace
} // namespace tarn::test
