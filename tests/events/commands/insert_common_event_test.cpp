// The insert command: ".common" files read once and called, names, argument slots, return rebasing, refusals.
#include <gtest/gtest.h>

#include "data/translation.h"
#include "data/translation_keys.h"
#include "events/script_lines.h"
#include "events/store_fakes.h"
#include "events/world_scripts.h"
#include "presentation/message_codes.h"
#include "shell/runtime.h"
#include "support/script_harness.h"
#include "support/world_harness.h"

namespace tarn::test {
namespace {

// The string variable that the string-argument bit of kSettings reads into argument slot 5.
constexpr int32_t kStr0 = 3000000;
// Two integer arguments, one string argument from a variable, and a return value.
constexpr int32_t kSettings = 2 | (1 << 4) | (1 << 24);

// The imported event "Shop": its own variable 2 = own 0 + own 1; it hands back own variable 2.
Json ImportedFile(const std::string& path = "Import.common") {
    // Builds a list holding one file at the given path. The file holds the single event "Shop",
    // with a code-121 line followed by the -1 end line.
    Json add = Json::Object();
    Json ints = Json::Array();
    for (int64_t value : {121, 1600002, 1600000, 1600001, 0})
        ints.Push(value);
    add.Set("ints", ints);
    Json end = Json::Object();
    Json endInts = Json::Array();
    endInts.Push(-1);
    end.Set("ints", endInts);
    Json commands = Json::Array();
    commands.Push(add);
    commands.Push(end);
    Json event = Json::Object();
    event.Set("name", "Shop");
    event.Set("commands", commands);
    // Result slot 2 makes own variable 2 the value handed back to the caller.
    event.Set("resultSlot", 2);
    Json events = Json::Array();
    events.Push(event);
    Json file = Json::Object();
    file.Set("path", path);
    file.Set("events", events);
    Json files = Json::Array();
    files.Push(file);
    return files;
}

// The given scripts become the common events, and the one imported file is added as the only
// ".common" file.
Json Game(const std::vector<Script>& scripts) {
    Json spec = Json::Object();
    spec.Set("commonEvents", CommonEventsJson(scripts));
    spec.Set("commonFiles", ImportedFile());
    return spec;
}

// Slot 3 passes 5 and slot 4 passes kVar0's value. With kVar0 at 7, "Shop" returns 5 + 7 = 12.
// Slot 5 names the string variable and slot 6 the return target.
ScriptLine Insert(const std::string& name, int32_t returnTo, int32_t settings = kSettings) {
    return Line({300, 0, settings, 5, kVar0, kStr0, returnTo}, 0, {name});
}

TEST(InsertCommonEvent, AFileIsReadOnceAndItsEventCalledByPathAndName) {
    ScriptHarness harness(Game(
        {{Insert("Import.common", kVar0 + 1), Insert("Import.common", kVar0 + 2), Insert("Shop", kVar0 + 3)}, {}}));
    // The index is built before the run. The third insert finds "Shop" by name because the first
    // insert has already imported it.
    RebuildCommonEventNameIndex(harness.runtime.commonEventNameIndex, harness.commonEvents);
    harness.runtime.variableStore.WriteInt(kVar0, 7);
    harness.runtime.variableStore.WriteString(kStr0, "s");
    harness.RunUntilIdle();
    // Two scripts plus one imported event. The second path insert reuses the file read by the
    // first.
    ASSERT_EQ(harness.commonEvents.size(), 3) << "one read for two commands";
    // The file's record holds 2, the number the imported event received after the two scripts.
    EXPECT_EQ(harness.runtime.ImportedCommonFiles.at("Import.common"), 2);
    EXPECT_EQ(harness.Int(kVar0 + 1), 12) << "slots 3 and 4 in, own variable 2 back through slot 6";
    EXPECT_EQ(harness.Int(kVar0 + 2), 12);
    EXPECT_EQ(harness.Int(kVar0 + 3), 12) << "by name";
    // 15000000 + 200 + 5 is own variable 5 of common event 2, the imported event.
    EXPECT_EQ(harness.String(15000000 + 200 + 5), "s") << "slot 5: the string variable";
    EXPECT_EQ(harness.Int(15000000 + 200 + 2), 12);
    EXPECT_TRUE(harness.reports().empty());
}

TEST(InsertCommonEvent, TheReturnTargetIsRebasedToTheCaller) {
    // Common event 1 inserts "Shop" and receives into its own variable 3.
    ScriptHarness harness(Game({{}, {Insert("Import.common", 1600003)}}));
    harness.runtime.variableStore.WriteInt(kVar0, 1);
    Interpreter caller;
    // A main interpreter; the parallel case in the next test refuses file imports.
    caller.Init(0, true);
    caller.Start(&harness.commonEvents[1].commands, -1, 1);
    // Up to five frames are allowed for the call and the return, each with a fresh command budget.
    for (int i = 0; i < 5 && caller.IsRunning(); ++i) {
        harness.runtime.FrameCommandCounter = 0;
        caller.RunFrame();
    }
    // kVar0 holds 1 here, so "Shop" returns 5 + 1.
    EXPECT_EQ(harness.Int(15000000 + 100 + 3), 6) << "5 + 1 into common event 1's own variable 3";
}

TEST(InsertCommonEvent, RefusalsCallNothing) {
    constexpr int32_t kCalls = kVar0 + 9; // counts the runs of common event 1
    ScriptHarness harness(Game({{}, {AddVar(kCalls, 1)}}));
    RebuildCommonEventNameIndex(harness.runtime.commonEventNameIndex, harness.commonEvents);
    const CommandList insertFile = {Command({300, 0, 0}, 0, {"Import.common"}), Command({-1})};
    const CommandList insertByName = {Command({300, 0, 0}, 0, {"Script1"}), Command({-1})};
    const CommandList insertMissing = {Command({300, 0, 0}, 0, {"nobody"}), Command({-1})};
    const CommandList insertOutside = {Command({300, 0, 0}, 0, {"../x.common"}), Command({-1})};
    // Each run clears the reports, then runs one frame of a fresh interpreter with the chosen main
    // flag and call depth. This way each check sees only its own run.
    auto run = [&](const CommandList& list, bool main, int32_t depth) {
        harness.recorder.reports.clear();
        Interpreter interpreter;
        interpreter.Init(0, main);
        interpreter.callDepth = depth;
        interpreter.Start(&list, -1, 0);
        harness.runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
    };
    // A parallel interpreter refuses the file import with a report, and no event is added.
    run(insertFile, false, 0);
    ASSERT_EQ(harness.reports().size(), 1u) << "a parallel interpreter";
    EXPECT_EQ(harness.reports()[0].message, Translate(kMsgCommonFileInParallel));
    EXPECT_EQ(harness.commonEvents.size(), 2);

    run(insertMissing, true, 0);
    // "../x.common" points outside the game folder, so it is refused.
    run(insertOutside, true, 0);
    EXPECT_TRUE(harness.reports().empty()) << "a missing name and a refused path call nothing, silently";
    EXPECT_EQ(harness.commonEvents.size(), 2);

    run(insertByName, true, 500);
    EXPECT_EQ(harness.Int(kCalls), 1) << "depth 500 still calls";
    // One level past 500 is refused with a depth report, and common event 1 does not run a second
    // time.
    run(insertByName, true, 501);
    EXPECT_EQ(harness.Int(kCalls), 1);
    ASSERT_EQ(harness.reports().size(), 1u);
    EXPECT_EQ(harness.reports()[0].message, Translate(kMsgInsertCommonDepthExceeded));

    // In test play every file insert reports the unsupported notice, even when the file is already
    // read. The list still grows only once, to 3.
    harness.runtime.TestPlayFlag = 1;
    run(insertFile, true, 0);
    run(insertFile, true, 0);
    ASSERT_EQ(harness.reports().size(), 1u) << "the notice on every file command in test play";
    EXPECT_EQ(harness.reports()[0].message, Translate(kMsgCommonFileUnsupported));
    EXPECT_EQ(harness.commonEvents.size(), 3);
}

// Bit 8 expands the values only: a backslash in a path and a display code in a name stay as typed.
TEST(InsertCommonEvent, ANameWithBit8ExpandsItsValuesAndKeepsBackslashesAndDisplayCodes) {
    constexpr int32_t kExpand = kSettings | 0x100;
    Json spec = Game({{Insert("Sub\\Import.common", kVar0 + 1, kExpand), Insert("\\c[2]Sc\\v[3]", kVar0 + 2, kExpand)},
                      {AddVar(kVar0 + 5, 1)}});
    // The file is stored under "Sub/Import.common" while the command types "Sub\\Import.common".
    // The read still succeeds, and the record keeps the typed form.
    spec.Set("commonFiles", ImportedFile("Sub/Import.common"));
    ScriptHarness harness(spec);
    MessageCodeService codes;
    harness.runtime.links.messageCodes = &codes;
    // With kVar0 + 3 at 1, "\\c[2]Sc\\v[3]" expands its value code to "\\c[2]Sc1", which matches
    // this name with its colour code kept.
    harness.commonEvents[1].name = "\\c[2]Sc1"; // a name that shows in colour
    RebuildCommonEventNameIndex(harness.runtime.commonEventNameIndex, harness.commonEvents);
    harness.runtime.variableStore.WriteInt(kVar0, 7);
    harness.runtime.variableStore.WriteInt(kVar0 + 3, 1);
    harness.RunUntilIdle();
    EXPECT_EQ(harness.Int(kVar0 + 1), 12) << "the file under its folder, read and called";
    EXPECT_EQ(harness.runtime.ImportedCommonFiles.count("Sub\\Import.common"), 1u);
    EXPECT_EQ(harness.Int(kVar0 + 5), 1) << "the colour code kept, the variable code expanded";
    // Two scripts plus the one imported event.
    EXPECT_EQ(harness.commonEvents.size(), 3);
    // Any report at all fails the test.
    for (const RecordedReport& report : harness.reports())
        ADD_FAILURE() << report.message;
}

// Codes that read the map read the map that runs now, not the one the script started on.
TEST(InsertCommonEvent, ANameIsExpandedOnTheCurrentMap) {
    // Records the map id and values-only flag of each Expand call, and turns "<map>" into "Script"
    // plus the map id. The event that gets called therefore shows which map was used.
    struct MapCodes final : link::MessageCodes {
        std::string Expand(const std::string& text, int32_t, int32_t, int32_t mapId, bool valuesOnly) override {
            maps.push_back(mapId);
            modes.push_back(valuesOnly);
            return text == "<map>" ? "Script" + std::to_string(mapId) : text;
        }
        std::vector<int32_t> maps;
        std::vector<bool> modes;
    };
    // Common event 1 adds 1 and common event 2 adds 10, so kVar0 + 5 shows which map number named
    // the call.
    ScriptHarness harness(Game({{}, {AddVar(kVar0 + 5, 1)}, {AddVar(kVar0 + 5, 10)}}));
    MapCodes codes;
    FakeMapState map;
    map.mapNumber = 1;
    harness.runtime.links.messageCodes = &codes;
    harness.runtime.links.mapState = &map;
    RebuildCommonEventNameIndex(harness.runtime.commonEventNameIndex, harness.commonEvents);
    // Settings 0x100 alone pass no arguments and ask for values-only expansion.
    const CommandList list = {Command({300, 0, 0x100}, 0, {"<map>"}), Command({-1})};
    Interpreter interpreter;
    interpreter.Init(0, true);
    interpreter.Start(&list, -1, 0);
    // At Start the interpreter takes map 1 from the map state.
    ASSERT_EQ(interpreter.mapId, 1);
    map.mapNumber = 2; // a transfer since the start
    for (int i = 0; i < 3 && interpreter.IsRunning(); ++i) {
        harness.runtime.FrameCommandCounter = 0;
        interpreter.RunFrame();
    }
    // Expand is called once, with the current map 2 rather than the map 1 recorded at Start.
    EXPECT_EQ(codes.maps, (std::vector<int32_t>{2}));
    EXPECT_EQ(codes.modes, (std::vector<bool>{true}));
    EXPECT_EQ(harness.Int(kVar0 + 5), 10) << "common event 2 was called";
}

// The common events read again from their file (as the reset point, a load's fresh start and the data
// reload do): the imported events, their names and the record of the file go, and the next insert reads
// the file again at the end of the list.
TEST(InsertCommonEvent, AReadListForgetsImportsAndTheirNames) {
    Json spec = WorldScriptGame(
        {{0x20, kVar0, 0, {Insert("Shop", kVar0 + 1), Insert("Import.common", kVar0 + 2), Insert("Shop", kVar0 + 3)}}});
    spec.Set("commonFiles", ImportedFile());
    WorldHarness run(spec);
    ASSERT_TRUE(run.EnterStartMap());
    Runtime& runtime = run.runtime;
    // Built from the read list, so only "C0" is known at first.
    RebuildCommonEventNameIndex(runtime.commonEventNameIndex, runtime.commonEventList);
    runtime.variableStore.WriteInt(kVar0, 7);
    // The second pass shows that the reload restored the state, so the same sequence gives the
    // same results.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        for (int32_t k = 1; k <= 3; ++k)
            runtime.variableStore.WriteInt(kVar0 + k, -1);
        run.main.Start(&runtime.commonEventList[0].commands, -1, 0);
        for (int frame = 0; frame < 10 && run.main.IsRunning(); ++frame)
            run.RunFrame();
        EXPECT_EQ(run.Int(kVar0 + 1), -1) << "the name is not known before the import";
        EXPECT_EQ(run.Int(kVar0 + 2), 12) << "read as number 1, after the one event of the file";
        EXPECT_EQ(run.Int(kVar0 + 3), 12) << "then found by name";
        ASSERT_EQ(runtime.commonEventList.size(), 2);
        // The file's record holds 1, the number after the single event C0.
        EXPECT_EQ(runtime.ImportedCommonFiles.at("Import.common"), 1);

        // The reload drops the imported event, the file record and the "Shop" name, and keeps C0
        // at 0.
        ASSERT_TRUE(ReloadCommonEventList(runtime));
        EXPECT_EQ(runtime.commonEventList.size(), 1);
        EXPECT_TRUE(runtime.ImportedCommonFiles.empty());
        EXPECT_EQ(runtime.commonEventNameIndex.count("Shop"), 0u);
        EXPECT_EQ(runtime.commonEventNameIndex.at("C0"), 0);
    }
    EXPECT_TRUE(run.recorder.reports.empty());
}

} // namespace
} // namespace tarn::test
