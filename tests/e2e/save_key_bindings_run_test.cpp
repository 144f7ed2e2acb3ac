// Whole runs of tarn-player that read and write the key bindings (system values 52..57, system strings 1..6)
// inside save files with the save-data commands, beside the running game's own bindings.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "support/demo_events.h"
#include "support/game_builder.h"
#include "support/player_run.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

using test::DumpHex;

constexpr int32_t kVar = 2000000;
constexpr int32_t kStr = 3000000;
constexpr int32_t kValue = 9000000;
constexpr int32_t kString = 9900000;

std::string Command(int code, std::initializer_list<int32_t> args) {
    std::string line = R"({"code": )" + std::to_string(code) + R"(, "args": [)";
    const char* comma = "";
    for (int32_t arg : args) {
        line += comma + std::to_string(arg);
        comma = ", ";
    }
    return line + "]}";
}
// Command 221: `id` of save slot `slot` into `target` (an integer or a string variable).
std::string ReadSave(int32_t target, int32_t slot, int32_t id) {
    return Command(221, {target, slot, id});
}
// Command 222: the value of `source` into `id` of save slot `slot`.
std::string WriteSave(int32_t source, int32_t slot, int32_t id) {
    return Command(222, {source, slot, id});
}
// Key input of the basic keys, no wait, accepting confirm (10) and cancel (11).
std::string ConfirmOrCancel(int32_t target) {
    return Command(123, {target, 0x30});
}
// Reads values 52..57 of `slot` into the six variables from `firstVar`, and strings 1..6 into the six string
// variables from `firstString`.
std::string ReadBindings(int32_t slot, int32_t firstVar, int32_t firstString) {
    std::string lines;
    for (int32_t i = 0; i < 6; ++i)
        lines += (i ? ", " : "") + ReadSave(firstVar + i, slot, kValue + 52 + i) + ", " +
                 ReadSave(firstString + i, slot, kString + 1 + i);
    return lines;
}

// The demo with `events` and a save in slot 1, written by the project's save writer, whose confirm and cancel
// are swapped on the keyboard (X, Z, C) and on the pad (buttons 2, 1, 3). Its frame counter stands at 100, so
// that after loading it no event of the first frames runs again.
void BuildGameWithSwappedSave(const std::string& events, const std::filesystem::path& folder) {
    test::Json spec = test::Json::Parse(test::DemoWithEvents(events));
    spec.Set("saves", test::Json::Parse(R"([{"path": "Save/SaveData01.sav", "ints": {"9000028": 100},
        "system": {"keyConfig": [145, 144, 146, 32, 16, 64]}}])"));
    test::WriteGameFiles(test::BuildGameFiles(spec), folder);
}

TEST(SaveKeyBindingsRun, ASaveSlotsBindingsAreReadAndWrittenInThatSave) {
    // Frame 2 reads slot 1's bindings. Frame 3 binds slot 1's confirm to C (146) and reads it back, while X is
    // held: the running game still cancels with it. Frame 4 binds the running game's confirm to X; in frame 5 X
    // confirms; the game saves itself to slot 2, binds its confirm back to Z and reads slot 2. Frame 6 loads
    // slot 1.
    const std::string events =
        "[" + test::EventAtFrame(0, 2, ReadBindings(1, kVar + 10, kStr + 10)) + ", " +
        test::EventAtFrame(1, 3,
                           test::SetLine(kVar + 20, 146) + ", " + WriteSave(kVar + 20, 1, kValue + 52) + ", " +
                               ReadSave(kVar + 16, 1, kValue + 52) + ", " + ReadSave(kVar + 17, 1, kValue + 53) + ", " +
                               ReadSave(kVar + 18, 1, kValue + 54) + ", " + ConfirmOrCancel(kVar + 30)) +
        ", " + test::EventAtFrame(2, 4, test::SetLine(kValue + 52, 145)) + ", " +
        test::EventAtFrame(3, 5,
                           ConfirmOrCancel(kVar + 31) + ", " + Command(220, {0, 2}) + ", " +
                               test::SetLine(kValue + 52, 144) + ", " + ReadSave(kVar + 40, 2, kValue + 52) + ", " +
                               ReadSave(kVar + 41, 2, kValue + 53) + ", " + ReadSave(kStr + 40, 2, kString + 1)) +
        ", " + test::EventAtFrame(4, 6, Command(220, {1, 1})) + "]";
    test::TempDir game;
    BuildGameWithSwappedSave(events, game.path());
    const test::RunOutcome outcome =
        test::RunPlayer(game.path(), test::ScriptedRun(8, "2 press X\n5 release X\n", {2, 3, 4, 5}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump f2 = test::ParseVariableDump(outcome.frameDumps.at(2));
    const test::VariableDump f3 = test::ParseVariableDump(outcome.frameDumps.at(3));
    const test::VariableDump f4 = test::ParseVariableDump(outcome.frameDumps.at(4));
    const test::VariableDump f5 = test::ParseVariableDump(outcome.frameDumps.at(5));
    const test::VariableDump end = test::ParseVariableDump(outcome.dump);

    const int32_t defaults[] = {144, 145, 146, 301, 302, 303};
    const int32_t saved[] = {145, 144, 146, 302, 301, 303};
    const std::string savedNames[] = {"X", "Z", "C", "Button 2", "Button 1", "Button 3"};
    for (int32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("value " + std::to_string(52 + i) + ", string " + std::to_string(1 + i));
        EXPECT_EQ(f2.ints.at(kVar + 10 + i), saved[i]) << "slot 1's binding";
        EXPECT_EQ(f2.strings.at(kStr + 10 + i), DumpHex(savedNames[i])) << "slot 1's name";
        for (const test::VariableDump* dump : {&f2, &f3})
            EXPECT_EQ(dump->ints.at(kValue + 52 + i), defaults[i]) << "the running game's binding";
    }
    EXPECT_EQ(f2.strings.at(kString + 1), DumpHex("Z")) << "the running game's own name";

    // C was slot 1's sub key: sub takes slot 1's old confirm, X.
    EXPECT_EQ(f3.ints.at(kVar + 16), 146);
    EXPECT_EQ(f3.ints.at(kVar + 17), 144);
    EXPECT_EQ(f3.ints.at(kVar + 18), 145);
    EXPECT_EQ(f3.ints.at(kVar + 30), 11) << "X still cancels in the running game";

    // The running game's own write rebinds it, and the next input update follows.
    EXPECT_EQ(f4.ints.at(kValue + 52), 145);
    EXPECT_EQ(f4.ints.at(kValue + 53), 144);
    EXPECT_EQ(f5.ints.at(kVar + 31), 10) << "X confirms from the next update";

    // The game's own save in slot 2 keeps the bindings it was saved with.
    EXPECT_EQ(f5.ints.at(kValue + 52), 144);
    EXPECT_EQ(f5.ints.at(kVar + 40), 145);
    EXPECT_EQ(f5.ints.at(kVar + 41), 144);
    EXPECT_EQ(f5.strings.at(kStr + 40), DumpHex("X"));
    EXPECT_EQ(f5.strings.at(kString + 1), DumpHex("Z"));

    // Loading slot 1 reads its file: the binding written in frame 3 is there.
    const int32_t loaded[] = {146, 144, 145, 302, 301, 303};
    const std::string loadedNames[] = {"C", "Z", "X", "Button 2", "Button 1", "Button 3"};
    ASSERT_GE(end.ints.at(kValue + 28), 100) << "slot 1 was loaded";
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(end.ints.at(kValue + 52 + i), loaded[i]) << 52 + i;
        EXPECT_EQ(end.strings.at(kString + 1 + i), DumpHex(loadedNames[i])) << 1 + i;
    }
    EXPECT_EQ(outcome.errorLog, "") << "nothing reported outside test play";
}

TEST(SaveKeyBindingsRun, InTestPlayACodeOutOfRangeIsReportedForASaveAsForTheRunningGame) {
    // Frame 2 gives slot 1's sub key 356 and its cancel pad button 321, and the running game's cancel key 99,
    // then reads slot 1's two bindings back.
    const std::string events =
        "[" +
        test::EventAtFrame(0, 2,
                           test::SetLine(kVar + 20, 356) + ", " + WriteSave(kVar + 20, 1, kValue + 54) + ", " +
                               test::SetLine(kVar + 21, 321) + ", " + WriteSave(kVar + 21, 1, kValue + 56) + ", " +
                               test::SetLine(kValue + 53, 99) + ", " + ReadSave(kVar + 10, 1, kValue + 54) + ", " +
                               ReadSave(kVar + 11, 1, kValue + 56)) +
        "]";
    test::TempDir game;
    BuildGameWithSwappedSave(events, game.path());
    test::PlayerRun run = test::ScriptedRun(3, "");
    run.words = "Test_Of_Main";
    const test::RunOutcome outcome = test::RunPlayer(game.path(), run);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.log;
    const test::VariableDump end = test::ParseVariableDump(outcome.dump);
    ASSERT_EQ(end.ints.at(kValue + 112), 1) << "test play";
    EXPECT_EQ(end.ints.at(kVar + 10), 146) << "slot 1's sub key is unchanged";
    EXPECT_EQ(end.ints.at(kVar + 11), 301) << "slot 1's cancel pad button is unchanged";
    EXPECT_EQ(end.ints.at(kValue + 53), 145) << "the running game's cancel key is unchanged";
    // Each report: the message, an empty detail and extra text, and the closing line.
    const std::string keyboard = "ERROR: the key setting (keyboard) was given a value out of range (not 100-355)\r\n"
                                 "\r\n\r\n--------------------\r\n";
    const std::string pad = "ERROR: the key setting (pad) was given a value out of range (not 301-308)\r\n"
                            "\r\n\r\n--------------------\r\n";
    EXPECT_EQ(outcome.errorLog, keyboard + pad + keyboard);
}

} // namespace
} // namespace tarn
