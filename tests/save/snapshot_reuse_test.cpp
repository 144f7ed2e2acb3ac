// Snapshots kept after the cache was emptied read every save, larger or smaller, newer or older, as fresh ones do.
#include <gtest/gtest.h>

#include <map>

#include "data/crt_random.h"
#include "events/variable_id.h"
#include "presentation/picture.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "support/data_file_writer.h"
#include "support/script_harness.h"

namespace tarn {
namespace {

using test::Json;

// The live game as a save of this size holds it: texts, a square map with events, pictures.
void FillLiveGame(Runtime& runtime, int32_t texts, int32_t side, int32_t events, int32_t pictures) {
    for (int32_t i = 0; i < 40; ++i)
        runtime.variableStore.WriteString(kStringVariableBase + i,
                                          i < texts ? "a text long enough for the heap " + std::to_string(i) : "");
    for (int32_t i = 0; i < 10; ++i)
        runtime.variableStore.WriteInt(kVariableSetBase + i, side * 100 + i);
    MapState& map = runtime.mapState;
    map.mapNumber = -1;
    map.mapData.header.width = side;
    map.mapData.header.height = side;
    for (auto& layer : map.mapData.layers)
        layer.assign(static_cast<size_t>(side), std::vector<int32_t>(static_cast<size_t>(side), side));
    map.events.clear();
    for (int32_t id = 0; id < events; ++id) {
        map.events.emplace_back(0, MapEventData{});
        map.events.back().id = id;
        map.events.back().x = id + side;
    }
    runtime.pictureManager.Reset(false);
    PictureShowArgs args;
    args.name = "<SQUARE>";
    runtime.pictureManager.ShowPictures(1, pictures, args, true, {});
}

TEST(SnapshotReuse, AKeptSnapshotReadsEverySaveAsAFreshOneDoes) {
    Json spec = Json::Object();
    spec.Set("gameDat", Json::Parse(R"({"strings": {"GameTitle": "Title"}})"));
    spec.Set("commonEvents", test::CommonEventsJson({{}, {}}));
    spec.Set("databases", Json::Parse(R"({"CDataBase": {"types": [
        {"name": "A", "items": [{"name": "i", "kind": "int"}, {"name": "s", "kind": "string"}],
         "data": [{"name": "d", "cells": [5, "five"]}, {"name": "e", "cells": [6, "six"]}]},
        {"name": "B", "items": [{"name": "t", "kind": "string"}], "data": [{"name": "d", "cells": ["b"]}]}]}})"));
    // Older files: 16-bit texts and no map cells (96), no map cells (104), and one of another game.
    spec.Set("saves", Json::Parse(R"([
        {"path": "Save/SaveData03.sav", "version": 96, "ints": {"2000001": 7}, "strings": {"3000002": "old text"}},
        {"path": "Save/SaveData04.sav", "version": 104, "scrambled": true, "strings": {"3000000": "a"},
         "variableDatabase": {"types": [{"name": "A", "items": [{"name": "i", "kind": "int"}],
                                         "data": [{"name": "d", "cells": [1]}]}]}},
        {"path": "Save/SaveData06.sav", "title": "Another"}])"));
    test::ScriptHarness run(spec);
    Runtime& runtime = run.runtime;
    runtime.GameFolder = run.recorder.folder().string() + "/";
    runtime.gameBasicInfo.strings.assign(10, "");
    runtime.gameBasicInfo.strings[GameTitle] = "Title";
    Database variableDatabase;
    ASSERT_TRUE(variableDatabase.Load("BasicData/CDataBase"));
    runtime.links.CDataBase = &variableDatabase;

    // Slot 1 a larger game than slot 2, whose variable database also lost a type.
    FillLiveGame(runtime, 30, 7, 5, 4);
    ASSERT_TRUE(runtime.saveManager.Save(1, true, "Save/SaveData"));
    FillLiveGame(runtime, 3, 3, 1, 1);
    variableDatabase.types.resize(1);
    ASSERT_TRUE(runtime.saveManager.Save(2, true, "Save/SaveData"));
    // A damaged copy of the larger one.
    std::vector<uint8_t> cut = test::ReadBinaryFile(run.recorder.folder() / "Save/SaveData01.sav");
    cut.resize(cut.size() / 2);
    const std::filesystem::path damaged = run.recorder.folder() / "Save/SaveData05.sav";

    // A snapshot as the section writers see it, at the current version.
    auto imageOf = [&](SaveSnapshot& snapshot) {
        SaveRecords records = snapshot.Records();
        const uint8_t seeds[3] = {0, 0, 0};
        CrtRandom filler(1);
        return WriteSaveImage(TheSaveBuffer(), records, "Title", seeds, filler, StandardSaveLayout());
    };
    auto cached = [&](int32_t slot) -> SaveSnapshot& {
        SaveManager& manager = runtime.saveManager;
        return manager.SnapshotFor(manager.KeyFor(SaveManager::FileNameFor(slot, "Save/SaveData")));
    };
    SaveSnapshot freshSnapshot = FreshSaveSnapshot();
    const std::vector<uint8_t> fresh = imageOf(freshSnapshot);

    // Each save read by a manager that has kept nothing.
    std::map<int32_t, std::vector<uint8_t>> expected;
    for (int32_t slot : {1, 2, 3, 4}) {
        runtime.saveManager = SaveManager();
        ASSERT_TRUE(runtime.saveManager.Load(slot, false, false, "Save/SaveData")) << slot;
        expected[slot] = imageOf(cached(slot));
        ASSERT_NE(expected[slot], fresh);
    }
    ASSERT_NE(expected[1], expected[2]);

    // Each read into the snapshot kept from the read before it: larger, smaller, newer and older in turn.
    runtime.saveManager = SaveManager();
    for (int32_t slot : {1, 2, 1, 3, 1, 4, 2, 4, 3, 2}) {
        SCOPED_TRACE(slot);
        runtime.saveManager.ClearCache();
        ASSERT_TRUE(runtime.saveManager.Load(slot, false, false, "Save/SaveData"));
        EXPECT_EQ(imageOf(cached(slot)), expected[slot]);
    }

    // A damaged file and another game's leave the kept snapshot as a fresh one; the next read is whole again.
    for (int32_t slot : {5, 6}) {
        SCOPED_TRACE(slot);
        test::WriteBinaryFile(damaged, cut);
        runtime.saveManager.ClearCache();
        ASSERT_TRUE(runtime.saveManager.Load(1, false, false, "Save/SaveData"));
        runtime.saveManager.ClearCache();
        EXPECT_FALSE(runtime.saveManager.Load(slot, false, false, "Save/SaveData"));
        EXPECT_EQ(imageOf(cached(slot)), fresh);
        runtime.saveManager.ClearCache();
        ASSERT_TRUE(runtime.saveManager.Load(2, false, false, "Save/SaveData"));
        EXPECT_EQ(imageOf(cached(2)), expected[2]);
    }
}

} // namespace
} // namespace tarn
