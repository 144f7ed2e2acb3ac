// The bounded byte cursor: value encodings, short reads, and the two-pass writer.
#include "data/data_file_buffer.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

TEST(DataFileBuffer, ReadsLittleEndianValuesAndStrings) {
    DataFileBuffer cursor;
    cursor.Assign(Bytes({0xFE, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0, 5, 0, 0, 0, 'a', 0, 'b', 'c', 0}));
    EXPECT_EQ(cursor.ReadI8(), -2);
    EXPECT_EQ(cursor.ReadU16(), 0x1234);
    EXPECT_EQ(cursor.ReadI32(), -1);
    EXPECT_EQ(cursor.ReadString(), ""); // length 1: the empty text
    // A zero inside the stored bytes ends the text, but the position passes all stored bytes.
    EXPECT_EQ(cursor.ReadString(), "a");
    EXPECT_EQ(cursor.Position(), cursor.Size());
    EXPECT_FALSE(cursor.ShortRead());
}

TEST(DataFileBuffer, ShortReadsCopyNothingAndStick) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        std::function<void(DataFileBuffer&)> read;
    };
    const Case cases[] = {
        {"u32 from 3 bytes", Bytes({1, 2, 3}), [](DataFileBuffer& c) { EXPECT_EQ(c.ReadU32(), 0u); }},
        {"u16 from 1 byte", Bytes({1}), [](DataFileBuffer& c) { EXPECT_EQ(c.ReadU16(), 0u); }},
        {"string longer than the rest", Bytes({9, 0, 0, 0, 'a', 'b', 0}),
         [](DataFileBuffer& c) { EXPECT_EQ(c.ReadString(), ""); }},
        {"string of length 0", Bytes({0, 0, 0, 0, 'a'}), [](DataFileBuffer& c) { EXPECT_EQ(c.ReadString(), ""); }},
        {"huge string length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
         [](DataFileBuffer& c) { EXPECT_EQ(c.ReadString(), ""); }},
        {"skip past the end", Bytes({1, 2}), [](DataFileBuffer& c) { EXPECT_FALSE(c.Skip(3)); }},
        {"read from a position set past the end", Bytes({1, 2}),
         [](DataFileBuffer& c) {
             c.SetPosition(100);
             EXPECT_EQ(c.ReadU8(), 0);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        DataFileBuffer cursor;
        cursor.Assign(test.image);
        test.read(cursor);
        EXPECT_TRUE(cursor.ShortRead());
        // The flag stays, and later reads stay short even when they are small.
        EXPECT_EQ(cursor.ReadU8(), 0);
        EXPECT_TRUE(cursor.ShortRead());
    }
}

void WriteSample(DataFileBuffer& cursor) {
    cursor.Skip(10); // a head filled afterwards
    cursor.WriteU8(0x7F);
    cursor.WriteI16(-2);
    cursor.WriteI32(-123456);
    cursor.WriteString("");
    cursor.WriteString("text");
}

TEST(DataFileBuffer, TwoPassWriterMeasuresExactlyWhatItWritesAndReadsBack) {
    DataFileBuffer cursor;
    cursor.StartMeasure();
    WriteSample(cursor);
    EXPECT_TRUE(cursor.Bytes().empty()); // measuring copies nothing
    const size_t measured = cursor.Position();

    auto image = WriteTwoPass(cursor, WriteSample);
    ASSERT_EQ(image.size(), measured);
    EXPECT_EQ(measured, 10u + 1 + 2 + 4 + 5 + 9);
    EXPECT_FALSE(cursor.ShortRead());
    // The empty string is the number 1 and one zero byte.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 17, image.begin() + 22), Bytes({1, 0, 0, 0, 0}));

    // Reading the same image twice gives the same values: every load starts at position 0.
    for (int pass = 0; pass < 2; ++pass) {
        cursor.Assign(image);
        cursor.Skip(10);
        EXPECT_EQ(cursor.ReadU8(), 0x7F);
        EXPECT_EQ(cursor.ReadI16(), -2);
        EXPECT_EQ(cursor.ReadI32(), -123456);
        EXPECT_EQ(cursor.ReadString(), "");
        EXPECT_EQ(cursor.ReadString(), "text");
        EXPECT_FALSE(cursor.ShortRead());
    }
}

TEST(DataFileBuffer, WritePastTheBufferCopiesNothing) {
    DataFileBuffer cursor;
    cursor.StartWrite(3);
    cursor.WriteU16(0xBEEF);
    cursor.WriteU32(0xFFFFFFFF);
    EXPECT_TRUE(cursor.ShortRead());
    EXPECT_EQ(cursor.Bytes(), Bytes({0xEF, 0xBE, 0}));
}

TEST(DataFileBuffer, SaveFlagAndSwitchPickTheCursor) {
    SetUseSaveBuffer(false);
    EXPECT_EQ(&DatabaseBlockCursor(), &TheDataFileBuffer());
    EXPECT_EQ(&CursorForSaveFlag(1), &TheSaveBuffer());
    EXPECT_EQ(&CursorForSaveFlag(0), &TheDataFileBuffer());
    SetUseSaveBuffer(true);
    EXPECT_EQ(&DatabaseBlockCursor(), &TheSaveBuffer());
    SetUseSaveBuffer(false);
}

} // namespace
} // namespace tarn
