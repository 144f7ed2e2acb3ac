// Command lists that keep their stored bytes until first used: the same records, the same damage, and the same
// cursor as a list read whole at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "data/common_event.h"
#include "data/data_file_buffer.h"
#include "data/map_data.h"
#include "support/data_file_writer.h"
#include "support/game_data_writer.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

// A list of varied records: empty and long texts, records of many integers, and now and then a route.
CommandList RandomList(std::mt19937& random, int32_t count) {
    CommandList list;
    for (int32_t line = 0; line < count; ++line) {
        EventCommand command;
        command.intArgs.resize(random() % 9);
        for (auto& value : command.intArgs)
            value = static_cast<int32_t>(random());
        command.indent = static_cast<uint8_t>(random() % 4);
        command.stringArgs.resize(random() % 4);
        for (auto& text : command.stringArgs)
            text.assign(random() % 3 == 0 ? 0 : random() % 40, static_cast<char>('a' + random() % 26));
        if (random() % 8 == 0) {
            command.moveRoutes.resize(1);
            command.moveRoutes[0].commands.push_back({33, {7, -8}, "Step.ogg"});
        }
        list.push_back(command);
    }
    return list;
}

struct Outcome {
    bool ok;
    int32_t storedCount;
    size_t position;
    bool shortRead;
    CommandList list;
};

// Reads one list, then the byte after it, from `bytes`: from a cursor that owns them, or from one that shares
// them (the list may keep them), whose image is released before the list is looked at.
Outcome ReadList(const std::vector<uint8_t>& bytes, bool shared) {
    DataFileBuffer cursor;
    cursor.Assign(bytes);
    if (shared) cursor.ShareImage();
    Outcome out{};
    out.ok = ReadCommandList(out.list, out.storedCount, cursor);
    cursor.ReadU8();
    out.position = cursor.Position();
    out.shortRead = cursor.ShortRead();
    cursor.Release();
    return out;
}

// The stored read against the whole read on one image: the same result, count, cursor and records.
void ExpectSameRead(const std::vector<uint8_t>& bytes, int& kept) {
    Outcome whole = ReadList(bytes, false);
    Outcome stored = ReadList(bytes, true);
    ASSERT_EQ(stored.ok, whole.ok);
    EXPECT_EQ(stored.storedCount, whole.storedCount);
    EXPECT_EQ(stored.position, whole.position);
    EXPECT_EQ(stored.shortRead, whole.shortRead);
    if (stored.ok && !stored.list.IsBuilt()) ++kept;
    ASSERT_EQ(stored.list.size(), whole.list.size());
    EXPECT_EQ(stored.list.Items(), whole.list.Items());
}

TEST(StoredCommandList, ReadsLikeTheWholeReadThroughDamageAndTruncation) {
    std::mt19937 random(1234);
    int kept = 0;
    for (int round = 0; round < 12; ++round) {
        const CommandList source = RandomList(random, 1 + static_cast<int32_t>(random() % 10));
        std::vector<uint8_t> bytes = test::WriteImage([&](DataFileBuffer& c) { ASSERT_TRUE(WriteCommandList(source, c)); });
        bytes.push_back(0x7A); // what follows the list in a record
        SCOPED_TRACE(round);
        ExpectSameRead(bytes, kept);
        // Every byte in turn given values that make counts and lengths zero, negative, too large or odd, and
        // every cut: the stored read must find the same damage as the whole read, at the same place.
        for (size_t at = 0; at < bytes.size(); ++at) {
            SCOPED_TRACE(at);
            for (const uint8_t value : {0x00, 0x01, 0x02, 0x05, 0x40, 0x7F, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = bytes;
                damaged[at] = value;
                ExpectSameRead(damaged, kept);
            }
            ExpectSameRead(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)), kept);
        }
    }
    EXPECT_GT(kept, 1000); // the sound lists were kept as bytes, not read whole after all
}

TEST(StoredCommandList, CopiesShareTheBytesAndBuildApart) {
    std::mt19937 random(99);
    const CommandList source = RandomList(random, 6);
    std::vector<uint8_t> bytes = test::WriteImage([&](DataFileBuffer& c) { ASSERT_TRUE(WriteCommandList(source, c)); });
    DataFileBuffer cursor;
    cursor.Assign(bytes);
    cursor.ShareImage();
    CommandList list;
    int32_t count = 0;
    ASSERT_TRUE(ReadCommandList(list, count, cursor));
    cursor.Release();
    ASSERT_FALSE(list.IsBuilt());
    EXPECT_EQ(list.size(), 6u); // known without building

    CommandList copy = list;
    EXPECT_TRUE(copy == list); // the same bytes
    copy[0].intArgs = {555};
    EXPECT_TRUE(copy.IsBuilt());
    EXPECT_FALSE(list.IsBuilt());
    EXPECT_FALSE(copy == list);
    EXPECT_EQ(list[0].intArgs, source[0].intArgs);
    EXPECT_EQ(list.back().code(), kEndOfCommands);

    // Written again, a kept list gives the bytes of the records it stands for.
    DataFileBuffer whole;
    whole.Assign(bytes);
    CommandList read;
    ASSERT_TRUE(ReadCommandList(read, count, whole));
    const CommandList kept = list; // unbuilt, like the list it copies
    EXPECT_EQ(test::WriteImage([&](DataFileBuffer& c) { WriteCommandList(kept, c); }),
              test::WriteImage([&](DataFileBuffer& c) { WriteCommandList(read, c); }));
    EXPECT_TRUE(kept == read);
}

TEST(StoredCommandList, LoadedMapsAndCommonEventsBuildTheirScriptsOnFirstUse) {
    const test::TempDir folder;
    const test::GameFolderScope scope(folder.path());
    MapData map;
    map.header.width = 4;
    map.header.height = 4;
    map.ResizeLayers(true, 0, 0);
    for (int32_t id = 0; id < 3; ++id) {
        MapEventData event(id);
        event.pages[0].commands = {EventCommand({121, 2000000 + id, 1, 0, 0x100}), EventCommand({0})};
        map.events.push_back(event);
    }
    map.header.eventCount = 3;
    test::WriteBinaryFile(folder.path() / "m.mps", test::MakeMapFile(map, test::MapHead(true)));
    MapData loaded;
    ASSERT_TRUE(loaded.Load(folder.path().string() + "/", "m.mps"));
    ASSERT_EQ(loaded.events.size(), 3u);
    EXPECT_FALSE(loaded.events[2].pages[0].commands.IsBuilt());
    EXPECT_EQ(loaded.events[2].pages[0].commands[0].intArgs, (SmallIntList{121, 2000002, 1, 0, 0x100}));
    EXPECT_TRUE(loaded.events[2].pages[0].commands.IsBuilt());
    EXPECT_FALSE(loaded.events[1].pages[0].commands.IsBuilt());

    CommonEventList list;
    list.Resize(2);
    list[1].commands = {EventCommand({101}), EventCommand({0})};
    list[1].commands[0].stringArgs = {"Hello"};
    std::filesystem::create_directories(folder.path() / "BasicData");
    test::WriteBinaryFile(folder.path() / "BasicData/CommonEvent.dat",
                          test::MakeCommonEventDat(list, 4, test::CommonEventHead(true)));
    CommonEventList events;
    ASSERT_TRUE(events.Load(folder.path().string() + "/", "BasicData/CommonEvent.dat"));
    ASSERT_EQ(events.size(), 2);
    EXPECT_FALSE(events[1].commands.IsBuilt());
    ASSERT_EQ(events[1].commands.size(), 2u);
    EXPECT_EQ(events[1].commands[0].stringArgs[0], "Hello");
}

} // namespace
} // namespace tarn
