// The save-data commands and single variables inside save files, on the real save layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/random.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "save/save_image.h"
#include "save/save_manager.h"
#include "support/data_file_writer.h"
#include "support/script_harness.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using test::Json;
using test::Script;

constexpr int32_t kVar = 2000000;
constexpr int32_t kStr = 3000000;
constexpr int32_t kSaved = 9000024; // system value 24: the save holds a readable game

test::ScriptLine Line(std::vector<int32_t> ints, std::vector<std::string> strings = {}) {
    return {std::move(ints), 0, std::move(strings)};
}
test::ScriptLine SetVar(int32_t id, int32_t value) {
    return Line({121, id, value, 0, 0});
}

// A game of these scripts with a one-type variable database; the save layout is the player's own.
class SaveCommandsTest : public ::testing::Test {
protected:
    void Start(const Script& script) {
        Json spec = Json::Object();
        spec.Set("commonEvents", test::CommonEventsJson({script}));
        spec.Set("databases", Json::Parse(R"({"CDataBase": {"types": [{"name": "V",
            "items": [{"name": "i", "kind": "int", "default": 4}], "data": [{"name": "d", "cells": [5]}]}]}})"));
        run_ = std::make_unique<test::ScriptHarness>(spec);
        Runtime& runtime = run_->runtime;
        runtime.GameFolder = Folder().string() + "/";
        runtime.gameBasicInfo.strings.assign(10, "");
        runtime.gameBasicInfo.strings[GameTitle] = "Title";
        ASSERT_TRUE(variableDatabase_.Load("BasicData/CDataBase"));
        runtime.links.CDataBase = &variableDatabase_;
        runtime.links.clock = &clock_;
        mainLink_.main = &run_->main;
        runtime.links.mainInterpreter = &mainLink_;
    }
    void Run(const Script& script) {
        Start(script);
        run_->RunUntilIdle(10);
    }
    fs::path Folder() const { return run_->recorder.folder(); }
    SaveManager& manager() { return run_->runtime.saveManager; }
    int32_t Int(int32_t id) { return run_->Int(id); }
    std::string String(int32_t id) { return run_->String(id); }

    Database variableDatabase_;
    FixedCalendarClock clock_{1700000000};
    // The main interpreter as the load command finds it.
    struct MainLink final : link::MainInterpreter {
        const Interpreter* main = nullptr;
        bool IsRunning() const override { return main && main->IsRunning(); }
        const Interpreter* Get() const override { return main; }
    } mainLink_;
    std::unique_ptr<test::ScriptHarness> run_;
};

TEST_F(SaveCommandsTest, SaveThenReadSlotValues) {
    Run({SetVar(kVar + 1, 77),
         Line({220, 0, 3}),                    // save slot 3
         Line({220, 0, 0}),                    // slot 0 by number: the file "Save/SaveData"
         Line({221, kVar + 10, 3, kSaved}),    // value 24 of the sound slot
         Line({221, kVar + 11, 4, kSaved}),    // of a missing slot
         Line({221, kVar + 12, 3, kVar + 1}),  // a variable of the save
         Line({221, kStr + 1, 3, kStr + 0}),   // a string of the save (empty)
         Line({221, kVar + 13, -1, kVar + 1}), // slot -1
         Line({221, kStr + 2, -1, kVar + 1}),
         Line({221, kVar + 14, 3, 1100005}),   // this event's self variable: refused
         Line({221, kVar + 15, 3, 1100000000 + 0})}); // a cell of the save's variable database
    EXPECT_TRUE(fs::exists(Folder() / "Save/SaveData03.sav"));
    EXPECT_TRUE(fs::exists(Folder() / "Save/SaveData"));
    EXPECT_EQ(Int(kVar + 10), 1);
    EXPECT_EQ(Int(kVar + 11), 0);
    EXPECT_EQ(Int(kVar + 12), 77);
    EXPECT_EQ(String(kStr + 1), "");
    EXPECT_EQ(Int(kVar + 13), 0);
    EXPECT_EQ(String(kStr + 2), Translate(kMsgReadBelowFirstData));
    EXPECT_EQ(Int(kVar + 14), 0);
    EXPECT_EQ(Int(kVar + 15), 5);
    EXPECT_TRUE(run_->reports().empty());
}

TEST_F(SaveCommandsTest, ReadsAreAnsweredFromTheCache) {
    Start({SetVar(kVar + 1, 8), Line({220, 0, 3}), Line({221, kVar + 2, 3, kVar + 1})});
    run_->RunUntilIdle(10);
    ASSERT_EQ(Int(kVar + 2), 8);
    // Once read, the slot is not opened again: a second read still answers after the file is gone.
    fs::remove(Folder() / "Save/SaveData03.sav");
    EXPECT_EQ(manager().ReadSaveInt(3, kVar + 1, "Save/SaveData"), 8);
    EXPECT_EQ(manager().ReadSaveInt(3, kSaved, "Save/SaveData"), 1);
    // A refused id opens nothing.
    const size_t known = manager().validPaths.size() + manager().badPaths.size();
    EXPECT_EQ(manager().ReadSaveInt(9, 1600003, "Save/SaveData"), 0);
    EXPECT_EQ(manager().ReadSaveString(9, 1600005, 0, "Save/SaveData"), "");
    manager().WriteSaveInt(9, 1100001, 1, "Save/SaveData");
    EXPECT_EQ(manager().validPaths.size() + manager().badPaths.size(), known);
    EXPECT_FALSE(fs::exists(Folder() / "Save/SaveData09.sav"));
}

TEST_F(SaveCommandsTest, WritesCreateAndRepairSlots) {
    Start({SetVar(kVar + 1, 12), SetVar(kVar + 2, 1)});
    run_->RunUntilIdle(10);
    // A damaged slot is moved aside by the read and then written with a fresh state.
    fs::create_directories(Folder() / "Save");
    test::WriteBinaryFile(Folder() / "Save/SaveData05.sav", std::vector<uint8_t>(64, 0x33));
    EXPECT_EQ(manager().ReadSaveInt(5, kSaved, "Save/SaveData"), 0);
    EXPECT_TRUE(fs::exists(Folder() / "Save/SaveData05.sav.broken"));
    for (int32_t slot : {5, 7}) {
        manager().WriteSaveInt(slot, kVar + 40, 99, "Save/SaveData");
        manager().WriteSaveString(slot, kStr + 3, "\x95\x5C", "Save/SaveData");
        EXPECT_TRUE(fs::exists(Folder() / ("Save/SaveData0" + std::to_string(slot) + ".sav"))) << slot;
        EXPECT_EQ(run_->runtime.systemState.saveNumber, slot);
        manager().ClearCache();
        EXPECT_EQ(manager().ReadSaveInt(slot, kVar + 40, "Save/SaveData"), 99) << slot;
        EXPECT_EQ(manager().ReadSaveString(slot, kStr + 3, 0, "Save/SaveData"), "\x95\x5C") << slot;
        EXPECT_EQ(manager().ReadSaveInt(slot, kSaved, "Save/SaveData"), 1) << slot;
        // A fresh state: nothing of the running game went in.
        EXPECT_EQ(manager().ReadSaveInt(slot, kVar + 1, "Save/SaveData"), 0) << slot;
    }
}

TEST_F(SaveCommandsTest, NamesAndIndirectIds) {
    const std::string doubled = "Save\\\\named.sav";
    Start({SetVar(kVar + 1, 31),
         Line({220, 0, kStr + 0}),                  // saved under the cleaned name
         Line({221, kVar + 3, kStr + 0, kVar + 2, 1}), // indirect: the id is variable 2's value
         Line({221, kVar + 4, kStr + 0, kVar + 2, 0}), // direct
         Line({221, kVar + 5, kStr + 0, kVar + 2}),    // four integers: bit 0 is not looked at
         Line({222, kVar + 1, 6, kVar + 2, 1}),        // write variable 1's value to variable 1 of slot 6
         Line({221, kVar + 6, 6, kVar + 1})});
    run_->runtime.variableStore.WriteString(kStr + 0, doubled);
    run_->runtime.variableStore.WriteInt(kVar + 2, kVar + 1); // the id that variable 2 names
    run_->RunUntilIdle(10);
    EXPECT_TRUE(fs::exists(Folder() / "Save/named.sav") || fs::exists(Folder() / "Save\\named.sav"));
    EXPECT_EQ(Int(kVar + 3), 31);
    EXPECT_EQ(Int(kVar + 4), kVar + 1);
    EXPECT_EQ(Int(kVar + 5), kVar + 1);
    EXPECT_EQ(Int(kVar + 6), 31);
}

TEST_F(SaveCommandsTest, AFailedLoadLetsTheEventGoOn) {
    Run({Line({220, 1, 9}), SetVar(kVar + 1, 1), Line({220, 2, 9}), SetVar(kVar + 2, 1), Line({220, 7, 9}),
         SetVar(kVar + 3, 1)});
    EXPECT_EQ(Int(kVar + 1), 1);
    EXPECT_EQ(Int(kVar + 2), 1);
    EXPECT_EQ(Int(kVar + 3), 1);
    EXPECT_EQ(run_->runtime.StopAllInterpreters, 0);
    EXPECT_FALSE(manager().HasPendingLiveLoad());
}

TEST_F(SaveCommandsTest, ALiveLoadStopsEveryInterpreterAtOnce) {
    Run({Line({220, 0, 2}), SetVar(kVar + 1, 5), Line({220, 1, 2}), SetVar(kVar + 2, 1)});
    EXPECT_EQ(Int(kVar + 1), 5);
    EXPECT_EQ(Int(kVar + 2), 0); // the line after the load never ran
    EXPECT_EQ(run_->runtime.StopAllInterpreters, 1);
    EXPECT_TRUE(manager().HasPendingLiveLoad());
    EXPECT_FALSE(run_->main.IsRunning());
}

// A whole save of a built game under the pinned clock, compared with the committed file
// (TARN_UPDATE_GOLDEN=1 writes it again); read into the cache and written again, it is the same file.
TEST_F(SaveCommandsTest, AGoldenSaveFreezesTheFormat) {
    Start({});
    Runtime& runtime = run_->runtime;
    runtime.variableStore.WriteInt(kVar + 3, -123456);
    runtime.variableStore.WriteString(kStr + 1, "\x95\x5C\\name");
    runtime.systemState.playSeconds = 3600;
    runtime.systemState.messagePrefix = "pre";
    runtime.hero.x = 8;
    runtime.hero.trail = {2, 4, 6};
    Picture shape(3);
    shape.isShape = true;
    shape.fileName = "<SQUARE>";
    runtime.pictureManager.pictures.push_back(shape);
    runtime.pictureManager.RebuildIndex();
    NextRandom(RandomSet, 12345);
    ASSERT_TRUE(manager().Save(1, true, "Save/SaveData"));
    const std::vector<uint8_t> written = test::ReadBinaryFile(Folder() / "Save/SaveData01.sav");

    const fs::path golden = fs::path(TARN_TEST_DATA_DIR) / "save/whole_v128.sav";
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        fs::create_directories(golden.parent_path());
        test::WriteBinaryFile(golden, written);
    }
    EXPECT_EQ(written, test::ReadBinaryFile(golden));

    manager().ClearCache();
    ASSERT_EQ(manager().ReadSaveInt(1, kVar + 3, "Save/SaveData"), -123456);
    ASSERT_TRUE(manager().Save(1, false, "Save/SaveData"));
    EXPECT_EQ(test::ReadBinaryFile(Folder() / "Save/SaveData01.sav"), written);
}

} // namespace
} // namespace tarn
