// Stored map-event records: move routes, commands, pages and map events through their readers and writers.
#include <gtest/gtest.h>

#include "data/data_file_buffer.h"
#include "data/map_event_data.h"
#include "support/data_file_writer.h"

namespace tarn {
namespace {

// Each value is cast to its low eight bits, so -1 would be stored as 0xFF.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Appends the value in little-endian order, lowest byte first. For example, 65537 is appended as
// 01 00 01 00.
void AppendI32(std::vector<uint8_t>& out, int32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// The route has one command with no arguments and an empty text. Its other command has a negative
// integer, an integer above 65535 and a text, so one round trip covers all of these.
MoveRoute SampleRoute() {
    MoveRoute route;
    route.moveType = 1;
    route.animationSpeed = 4;
    route.moveSpeed = 5;
    route.frequency = 6;
    route.options = 0x15;
    route.flags = 3;
    route.commands.push_back({1, {}, ""});
    route.commands.push_back({33, {7, -8, 100000}, "Sound.ogg"});
    return route;
}

TEST(MoveRouteRecord, StoresTheMoveTypeFourthAndReadsBack) {
    // The bytes 3, 3, 3, 1, 3, 2 are a route of move type 1 with speeds, frequency and options 3, flags 2.
    std::vector<uint8_t> stored = Bytes({3, 3, 3, 1, 3, 2});
    // A count of 0 ends the route after its 10 bytes.
    AppendI32(stored, 0);
    DataFileBuffer cursor;
    cursor.Assign(stored);
    MoveRoute route;
    ASSERT_TRUE(ReadMoveRoute(route, cursor));
    EXPECT_EQ(route.moveType, 1);
    EXPECT_EQ(route.animationSpeed, 3);
    EXPECT_EQ(route.options, 3);
    EXPECT_EQ(route.flags, 2);

    // Round trip, and the measuring pass advances by 6 + 4 + each command record.
    const MoveRoute sample = SampleRoute();
    // The write runs as a measuring pass, so Position afterwards gives the stored size of the
    // route.
    cursor.StartMeasure();
    ASSERT_TRUE(WriteMoveRoute(sample, cursor));
    // The first command takes 3 bytes plus 1 for its empty text. The second takes 3, plus 12 for
    // three 4-byte integers, plus 10 for its nine-character text and one more byte. That gives 6 +
    // 4 + 4 + 25 = 39.
    EXPECT_EQ(cursor.Position(), 6u + 4u + (3 + 1) + (3 + 12 + 10));
    // Reading the written bytes back must give a route equal to the sample and must consume
    // exactly the whole image.
    const auto image = test::WriteImage([&](DataFileBuffer& c) { WriteMoveRoute(sample, c); });
    cursor.Assign(image);
    MoveRoute back;
    ASSERT_TRUE(ReadMoveRoute(back, cursor));
    EXPECT_EQ(back, sample);
    EXPECT_EQ(cursor.Position(), image.size());
}

TEST(MoveRouteRecord, OverLongRouteIsSkippedAndShortSaveDataFails) {
    // More than 65536 commands: not read, the route keeps its commands, the cursor stands after the count.
    std::vector<uint8_t> stored = Bytes({3, 3, 3, 0, 3, 2});
    // The count is one over the 65536 limit.
    AppendI32(stored, 65537);
    // The padding holds enough bytes for 70000 three-byte commands. The refusal therefore comes
    // from the count limit alone, which is why the short-read flag stays clear.
    stored.resize(stored.size() + 70000 * 3, 0);
    DataFileBuffer cursor;
    cursor.Assign(stored);
    MoveRoute route = SampleRoute();
    EXPECT_FALSE(ReadMoveRoute(route, cursor));
    // The count is checked before the command list is touched, so the caller's commands survive
    // the refusal.
    EXPECT_EQ(route.commands, SampleRoute().commands);
    // The cursor stands at 10: six header bytes plus the four-byte count.
    EXPECT_EQ(cursor.Position(), 10u);
    EXPECT_FALSE(cursor.ShortRead());

    // Save data that ends inside the command list: the short-read flag and false.
    auto image = test::WriteImage([&](DataFileBuffer& c) { WriteMoveRoute(SampleRoute(), c); });
    // Dropping three bytes cuts into the last command's text.
    image.erase(image.end() - 3, image.end());
    SaveBuffer& save = TheSaveBuffer();
    save.Assign(image);
    EXPECT_FALSE(ReadMoveRoute(route, 1));
    EXPECT_TRUE(save.ShortRead());
    // The save buffer is shared, so its data is released before the next test uses it.
    save.Release();
}

TEST(EventCommandRecord, RoundTripsAndStoresOnlyTheFirstRoute) {
    EventCommand command;
    command.intArgs = {201, 5, -1, 2000000};
    command.indent = 3;
    command.stringArgs = {"", "text\\n"};
    command.moveRoutes = {SampleRoute(), MoveRoute()};
    const auto image = test::WriteImage([&](DataFileBuffer& c) { ASSERT_TRUE(command.Write(c)); });
    // The route count holds the number of routes; only route 0 follows.
    const size_t routeCountAt = 1 + 16 + 1 + 1 + (4 + 1) + (4 + 7);
    EXPECT_EQ(image[routeCountAt], 2);
    DataFileBuffer cursor;
    cursor.Assign(image);
    EventCommand back;
    ASSERT_TRUE(back.Read(cursor));
    EXPECT_EQ(back.intArgs, command.intArgs);
    EXPECT_EQ(back.indent, 3);
    EXPECT_EQ(back.stringArgs, command.stringArgs);
    // The stored count says 2, but only one route comes back.
    ASSERT_EQ(back.moveRoutes.size(), 1u);
    EXPECT_EQ(back.moveRoutes[0], SampleRoute());
    EXPECT_EQ(cursor.Position(), image.size());
}

TEST(EventCommandRecord, DamagedCountsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The string count of 100 is read as a single byte after one integer and the indent, and no
    // string follows it.
    std::vector<uint8_t> hugeStrings = Bytes({1});
    AppendI32(hugeStrings, 101);
    hugeStrings.push_back(0);
    hugeStrings.push_back(100); // 100 strings announced, none stored
    std::vector<uint8_t> longString = Bytes({0, 0, 1});
    AppendI32(longString, 1000); // a string longer than the data
    std::vector<uint8_t> zeroLength = Bytes({0, 0, 1});
    AppendI32(zeroLength, 0); // no terminating zero
    // The integer and string counts are single signed bytes. As the last case shows, 0xFF reads as
    // -1.
    const Case cases[] = {
        {"integer count 128 and more reads as negative", Bytes({0x80, 0, 0, 0})},
        {"integer count beyond the data", Bytes({40, 1, 2, 3})},
        {"string count beyond the data", hugeStrings},
        {"string longer than the data", longString},
        {"string of stored length 0", zeroLength},
        {"string count negative", Bytes({0, 0, 0xFF, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataFileBuffer cursor;
        cursor.Assign(c.bytes);
        EventCommand command;
        EXPECT_FALSE(command.Read(cursor));
        // Every damaged case marks the cursor as having read short, not just returning false.
        EXPECT_TRUE(cursor.ShortRead());
        // The integer list never grows past 127, the largest count a signed byte can hold, even
        // when the count is refused.
        EXPECT_LE(command.intArgs.size(), 127u);
    }
}

TEST(CommandListRecord, LastCommandEndsTheListAndAnEmptyListGetsOne) {
    CommandList list(2);
    list[0].intArgs = {101, 1};
    list[1].intArgs = {0}; // any stored code runs as the end
    DataFileBuffer cursor;
    cursor.Assign(test::WriteImage([&](DataFileBuffer& c) { WriteCommandList(list, c); }));
    CommandList back;
    int32_t stored = 0;
    // The count as stored is reported separately from the list that is built.
    ASSERT_TRUE(ReadCommandList(back, stored, cursor));
    EXPECT_EQ(stored, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].code(), 101);
    // The stored code 0 is replaced, because the last command of a read list is always the end
    // command.
    EXPECT_EQ(back[1].code(), kEndOfCommands);

    // A stored count of 0 still yields a list holding one end command.
    std::vector<uint8_t> empty;
    AppendI32(empty, 0);
    cursor.Assign(empty);
    ASSERT_TRUE(ReadCommandList(back, stored, cursor));
    EXPECT_EQ(stored, 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code(), kEndOfCommands);

    std::vector<uint8_t> negative;
    AppendI32(negative, -5);
    cursor.Assign(negative);
    // A negative count is refused, and the list is left holding a single end command.
    EXPECT_FALSE(ReadCommandList(back, stored, cursor));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].code(), kEndOfCommands);
}

TEST(MapEventRecord, PageCountZeroKeepsOneDefaultPage) {
    MapEventData event(4);
    event.name = "Door";
    event.pageCount = 0;
    const auto image = test::WriteImage([&](DataFileBuffer& c) { ASSERT_TRUE(event.Write(c)); });
    DataFileBuffer cursor;
    cursor.Assign(image);
    MapEventData back;
    ASSERT_TRUE(back.Read(cursor));
    EXPECT_EQ(back.id, 4);
    // The stored page count of 0 is kept as is, while the pages vector still holds one default
    // page.
    EXPECT_EQ(back.pageCount, 0);
    ASSERT_EQ(back.pages.size(), 1u);
    EXPECT_EQ(back.pages[0], EventPage());
    // A fresh page: count field 0 and one command of code 0.
    EXPECT_EQ(EventPage().commandCount, 0);
    ASSERT_EQ(EventPage().commands.size(), 1u);
    EXPECT_EQ(EventPage().commands[0].code(), 0);
}

// The map reader makes its records without the default page; they must end as a fresh record read ends.
// Extra-byte lists only grow to the stored count: a page keeps the rest of its three default bytes.
TEST(MapEventRecord, ARecordMadeForReadingEndsAsAFreshOneDoes) {
    struct Case {
        int32_t pages;
        std::vector<uint8_t> eventBytes;
        std::vector<uint8_t> pageBytes;
        std::vector<uint8_t> pageBytesRead;
    };
    // Twenty distinct bytes, 200 to 219, are long enough to show that a list grows past the three
    // defaults.
    std::vector<uint8_t> many(20);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<uint8_t>(200 + i);
    // With one page, the two stored bytes replace only the first two of the three default zeros,
    // giving 7, 8, 0. A page with no stored bytes keeps all three zeros.
    const Case cases[] = {
        {0, {}, {}, {0, 0, 0}},
        {1, {5}, {7, 8}, {7, 8, 0}},
        {3, many, many, many},
        {2, {1, 2, 3}, {}, {0, 0, 0}},
    };
    const std::vector<uint8_t> fresh3{0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        MapEventData event(6);
        event.name = "Chest";
        event.extraBytes = c.eventBytes;
        // The event always has at least one page, even when the count written is 0.
        event.pages.assign(static_cast<size_t>(std::max(c.pages, 1)), EventPage());
        for (size_t i = 0; i < event.pages.size(); ++i) {
            event.pages[i].graphicFile = i % 2 ? "CharaChip/b.png" : "CharaChip/a.png";
            event.pages[i].extraBytes = c.pageBytes;
        }
        event.pageCount = c.pages;
        const auto image = test::WriteImage([&](DataFileBuffer& cursor) { ASSERT_TRUE(event.Write(cursor)); });

        DataFileBuffer cursor;
        cursor.Assign(image);
        MapEventData fresh;
        ASSERT_TRUE(fresh.Read(cursor));
        // The same image is read again into the record made for reading, this time with a text
        // pool, and both results must be equal.
        cursor.Assign(image);
        SharedTextPool texts;
        MapEventData forReading{MapEventData::ForReading{}};
        ASSERT_TRUE(forReading.Read(cursor, &texts));
        EXPECT_EQ(forReading, fresh);

        ASSERT_EQ(fresh.pages.size(), static_cast<size_t>(std::max(c.pages, 1)));
        EXPECT_EQ(fresh.extraBytes, c.eventBytes);
        for (size_t i = 0; i < fresh.pages.size(); ++i) {
            SCOPED_TRACE(i);
            // When the count is 0, no page data is stored. The one page then reads as a fresh
            // page, with three zero bytes and an empty graphic name.
            EXPECT_EQ(fresh.pages[i].extraBytes, c.pages > 0 ? c.pageBytesRead : fresh3);
            EXPECT_EQ(fresh.pages[i].graphicFile, c.pages > 0 ? event.pages[i].graphicFile : SharedText());
        }
        // The pool gives equal names one text.
        if (c.pages == 3) {
            // Pages 0 and 2 both use CharaChip/a.png, so the pool hands them the same text
            // storage.
            EXPECT_EQ(forReading.pages[0].graphicFile.c_str(), forReading.pages[2].graphicFile.c_str());
        }
    }
}

// A page made for reading (without the blank command a fresh page starts with) ends as a fresh page does, whether
// its read succeeds or stops at any byte.
TEST(MapEventRecord, APageMadeForReadingEndsAsAFreshOneDoesAtEveryCut) {
    EventPage page;
    page.graphicFile = "CharaChip/a.png";
    page.commands.resize(2);
    // The integer 2000000 needs more than two bytes, so the cuts fall inside it as well as between
    // fields.
    page.commands[0].intArgs = {121, 2000000, 0, 1};
    page.commands[1].intArgs = {kEndOfCommands};
    page.extraBytes = {1, 2, 3};
    const auto image = test::WriteImage([&](DataFileBuffer& c) { ASSERT_TRUE(page.Write(c)); });
    // Every prefix is tried, from no bytes up to the whole image.
    for (size_t length = 0; length <= image.size(); ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        DataFileBuffer cursor;
        cursor.Assign(cut);
        EventPage fresh;
        const bool freshRead = fresh.Read(cursor);
        cursor.Assign(cut);
        EventPage forReading{EventPage::ForReading{}};
        EXPECT_EQ(forReading.Read(cursor), freshRead);
        EXPECT_EQ(forReading, fresh);
        // Only the full image reads successfully; every shorter cut fails.
        EXPECT_EQ(length == image.size(), freshRead);
    }
}

TEST(MapEventRecord, WriterRefusesWhatDoesNotFitItsStoredForm) {
    // The check uses a measuring pass, so no image is built.
    auto refuses = [](const MapEventData& event) {
        DataFileBuffer cursor;
        cursor.StartMeasure();
        return !event.Write(cursor);
    };
    MapEventData tooManyPages;
    // A fresh event holds one page, so a count of 2 claims more pages than it has.
    tooManyPages.pageCount = 2;
    EXPECT_TRUE(refuses(tooManyPages));
    MapEventData longName;
    longName.name.assign(512, 'n');
    EXPECT_TRUE(refuses(longName));
    MapEventData manyArgs;
    // A fresh event's first page starts with one command, so its integer list can be filled
    // directly.
    manyArgs.pages[0].commands[0].intArgs.assign(128, 1);
    EXPECT_TRUE(refuses(manyArgs));
    MapEventData longMoveText;
    longMoveText.pages[0].movement.commands.push_back({1, {}, std::string(255, 'x')});
    EXPECT_TRUE(refuses(longMoveText));
    MapEventData manyMoveArgs;
    manyMoveArgs.pages[0].movement.commands.push_back({1, std::vector<int32_t>(256, 0), ""});
    EXPECT_TRUE(refuses(manyMoveArgs));
    // Each limit is one below the size refused above: a 511-byte name, 127 command integers, and
    // 255 move arguments with a 254-byte text.
    MapEventData fits;
    fits.name.assign(511, 'n');
    fits.pages[0].commands[0].intArgs.assign(127, 1);
    fits.pages[0].movement.commands.push_back({1, std::vector<int32_t>(255, 0), std::string(254, 'x')});
    EXPECT_FALSE(refuses(fits));
}

} // namespace
} // namespace tarn
