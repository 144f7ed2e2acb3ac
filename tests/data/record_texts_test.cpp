// Tests of a record's text cells: texts read into a type's shared block, copies, writes, damage.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"

namespace tarn {
namespace {

// Reads a type block back through the reader from an image written by the test writer. The image is
// freed before the type is returned: no text may still need it.
DatabaseType ReadBack(const std::vector<uint8_t>& image, bool* whole = nullptr) {
    DataFileBuffer& cursor = TheDataFileBuffer();
    SetUseSaveBuffer(false);
    cursor.Assign(image);
    DatabaseType type;
    const bool read = type.Read();
    if (whole) *whole = read;
    cursor.Release();
    return type;
}

std::vector<uint8_t> TypeImage(const DatabaseType& type) {
    return test::WriteImage(
        [&](DataFileBuffer& cursor) { test::WriteTypeBlock(cursor, type, test::TypeBlockLayout::MarkerAndMode); });
}

// Records of one integer and two texts whose lengths change along the type (short first, then long),
// so the texts do not fit where the first records said they would.
DatabaseType GrowingTexts(int32_t dataCount) {
    DatabaseType type = test::MakeDatabaseType({1000, 2000, 2001}, dataCount);
    for (int32_t data = 0; data < dataCount; ++data) {
        DatabaseRecord& record = type.records[static_cast<size_t>(data)];
        record.ints[0] = data;
        record.strings[0] = std::string(static_cast<size_t>(data * 7 % 300), static_cast<char>('a' + data % 26));
        record.strings[1] = data % 3 == 0 ? std::string() : "#" + std::to_string(data);
    }
    return type;
}

TEST(RecordTexts, ATypeReadsBackWholeFromItsSharedBlock) {
    for (int32_t dataCount : {1, 3, 40, 700}) {
        SCOPED_TRACE(dataCount);
        const DatabaseType written = GrowingTexts(dataCount);
        bool whole = false;
        const DatabaseType read = ReadBack(TypeImage(written), &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(read.records.size(), written.records.size());
        for (size_t data = 0; data < written.records.size(); ++data) {
            EXPECT_EQ(read.records[data].ints, written.records[data].ints);
            EXPECT_EQ(read.records[data].strings, written.records[data].strings);
        }
    }
}

TEST(RecordTexts, CopiesAndWritesStayApart) {
    DatabaseType read = ReadBack(TypeImage(GrowingTexts(5)));
    DatabaseType copy = read;
    const DatabaseType before = read;

    // A write to the copy leaves the original, and the original's write leaves the copy.
    copy.records[2].strings.Set(0, "written in the copy, longer than fifteen bytes");
    read.records[2].strings.Set(1, "orig");
    EXPECT_EQ(read.records[2].strings[0], before.records[2].strings[0]);
    EXPECT_EQ(copy.records[2].strings[1], before.records[2].strings[1]);
    EXPECT_EQ(copy.records[2].strings[0], "written in the copy, longer than fifteen bytes");
    EXPECT_EQ(read.records[2].strings[1], "orig");
    // Records not written still show the read texts.
    EXPECT_EQ(copy.records[4].strings, before.records[4].strings);

    // The copy outlives the type it was taken from, written cells and shared ones alike.
    DatabaseRecord kept = copy.records[2];
    copy = DatabaseType();
    read = DatabaseType();
    EXPECT_EQ(kept.strings[0], "written in the copy, longer than fifteen bytes");
    EXPECT_EQ(kept.strings[1], before.records[2].strings[1]);
}

TEST(RecordTexts, WritesOfLongerShorterEmptyAndOwnTexts) {
    RecordTexts texts{"one", "two"};
    struct Step {
        size_t index;
        std::string text;
    };
    const Step steps[] = {
        {0, std::string(100, 'x')}, // grows past its block
        {0, "short"},               // fits in the block it has
        {0, ""},
        {1, std::string(20, 'y')},
    };
    std::vector<std::string> expected{"one", "two"};
    for (const Step& step : steps) {
        texts.Set(step.index, step.text);
        expected[step.index] = step.text;
        EXPECT_EQ(texts, expected);
    }
    // A cell's own text, or a part of it, written back into it or into another cell.
    texts.Set(1, std::as_const(texts)[1].substr(5));
    texts.Set(0, std::as_const(texts)[1]);
    EXPECT_EQ(texts, (std::vector<std::string>{std::string(15, 'y'), std::string(15, 'y')}));
    texts.assign(3, std::as_const(texts)[0]);
    EXPECT_EQ(texts, std::vector<std::string>(3, std::string(15, 'y')));

    // Growing adds empty texts; shrinking drops the last.
    texts.resize(5);
    EXPECT_EQ(texts[4], "");
    texts.resize(1);
    EXPECT_EQ(texts, std::vector<std::string>{std::string(15, 'y')});
}

TEST(RecordTexts, DamagedTextsReadAsTheReaderOfStoredStringsReadsThem) {
    // A text holding a zero byte reads up to it.
    DatabaseType type = test::MakeDatabaseType({2000, 2001}, 2);
    type.records[0].strings = {std::string("cut\0here", 8), "next"};
    type.records[1].strings = {"last", "of all"};
    std::vector<uint8_t> image = TypeImage(type);
    bool whole = false;
    DatabaseType read = ReadBack(image, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(read.records[0].strings, (std::vector<std::string>{"cut", "next"}));

    // Cut inside the last text: the texts before the cut stay, the rest are empty, the read is short.
    image.resize(image.size() - 3);
    read = ReadBack(image, &whole);
    EXPECT_FALSE(whole);
    ASSERT_EQ(read.records.size(), 2u);
    EXPECT_EQ(read.records[0].strings, (std::vector<std::string>{"cut", "next"}));
    EXPECT_EQ(read.records[1].strings, (std::vector<std::string>{"last", ""}));
}

} // namespace
} // namespace tarn
