// The save dump and the plain copy that let other readers check a save; the run controls of saves and replays.
#include <gtest/gtest.h>

#include <cstdlib>

#include "save/save_image.h"
#include "shell/run_controls.h"
#include "support/save_dump.h"
#include "support/save_file_writer.h"

namespace tarn {
namespace {

TEST(SaveTools, DumpShowsTheHeadTheSectionsAndTheVerdict) {
    // A body of the replay section alone: the dump walks whatever layout is installed.
    const SaveLayout saved = TheSaveLayout();
    // The test installs a layout of the replay section alone, and Restore writes the saved layout
    // back when the test body ends.
    TheSaveLayout() = {ReplaySaveSection()};
    // Restore keeps a reference to `saved`, which is declared before it and so is still alive when
    // its destructor writes the layout back.
    struct Restore {
        const SaveLayout& layout;
        ~Restore() { TheSaveLayout() = layout; }
    } restore{saved};
    test::SaveFileSpec spec;
    spec.title = "Ab";
    spec.sections = {test::ReplaySectionBytes({{250, 1234}, {5, 3}})};
    // The first pass keeps the spec's seeds and the second zeroes all three, which the dump
    // reports as not scrambled; every other field must read the same either way.
    for (bool plain : {false, true}) {
        if (plain) spec.seeds[0] = spec.seeds[1] = spec.seeds[2] = 0;
        const test::Json dump = test::DumpSaveFile(test::MakeSaveFile(spec));
        EXPECT_EQ(dump.Get("scrambled")->AsBool(), !plain);
        // The title "Ab" is the bytes 0x41 0x62, which the dump shows as hex "4162".
        EXPECT_EQ(dump.Get("title")->Get("hex")->AsString(), "4162");
        EXPECT_EQ(dump.Get("version")->AsInt(), 128);
        EXPECT_EQ(dump.Get("endMarker")->AsInt(), 25);
        EXPECT_EQ(dump.Get("trailingBytes")->AsInt(), 0);
        EXPECT_EQ(dump.Get("replay")->Dump(0), test::Json::Parse("[[250,1234],[5,3]]").Dump(0));
        EXPECT_TRUE(dump.Get("whole")->AsBool());
    }
    // The seeds are still zeroed from the second pass, so changing the end marker from 25 to 3 is
    // the one difference, and it turns the verdict false.
    spec.endMarker = 3;
    EXPECT_FALSE(test::DumpSaveFile(test::MakeSaveFile(spec)).Get("whole")->AsBool());
}

TEST(SaveTools, PlainCopyKeepsTheHeadAndDescramblesTheBody) {
    test::SaveFileSpec spec;
    const std::vector<uint8_t> scrambled = test::MakeSaveFile(spec);
    spec.seeds[0] = spec.seeds[1] = spec.seeds[2] = 0;
    const std::vector<uint8_t> plain = test::MakeSaveFile(spec);
    const std::vector<uint8_t> copy = test::PlainFileBytes(scrambled, test::HeadForFileName("Save/SaveData01.sav"));
    // The copy's first 20 bytes must match the scrambled file and the rest must match the file
    // made with zero seeds: the head stays and the body is descrambled.
    ASSERT_EQ(copy.size(), plain.size());
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + 20, scrambled.begin()));
    EXPECT_TRUE(std::equal(copy.begin() + 20, copy.end(), plain.begin() + 20));
    // The head kind is chosen from the file's path, as these three paths show.
    EXPECT_EQ(test::HeadForFileName("Data/BasicData/Game.dat"), test::ScrambledHead::GameDat);
    EXPECT_EQ(test::HeadForFileName("Data/MapData/a.MPS"), test::ScrambledHead::Long);
    EXPECT_EQ(test::HeadForFileName("Data/BasicData/DataBase.dat"), test::ScrambledHead::Short);
}

TEST(SaveTools, CalendarAndReplayRunControls) {
    const struct {
        const char* value;
        bool set;
        int64_t seconds;
    } cases[] = {{"1700000000", true, 1700000000}, {"-5", true, -5}, {"12x", false, 0}, {"", false, 0}};
    for (const auto& c : cases) {
        ::setenv("TARN_CALENDAR_TIME", c.value, 1);
        ::setenv("TARN_REPLAY_OUT", "/tmp/r.bin", 1);
        // setenv with overwrite 1 replaces the previous case's value before each read, and the
        // replay path is checked in every case.
        const RunControls controls = ReadRunControls();
        EXPECT_EQ(controls.calendarTime.has_value(), c.set) << c.value;
        if (c.set) {
            EXPECT_EQ(*controls.calendarTime, c.seconds);
        }
        EXPECT_EQ(controls.replayOutPath, "/tmp/r.bin");
    }
    ::unsetenv("TARN_CALENDAR_TIME");
    ::unsetenv("TARN_REPLAY_OUT");
}

} // namespace
} // namespace tarn
