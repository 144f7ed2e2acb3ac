// Save-file names, text16/text32, checked counts on SaveBuffer, and the image descrambled as it is read.
#include <gtest/gtest.h>

#include "data/character_set.h"
#include "data/data_file_head.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "support/data_file_writer.h"
#include "support/save_file_writer.h"

namespace tarn {
namespace {

TEST(SaveFormat, SlotFileNames) {
    const struct {
        int32_t slot;
        const char* name;
        const char* file;
    } cases[] = {{1, "Save/SaveData", "Save/SaveData01.sav"},
                 {12, "Save/SaveData", "Save/SaveData12.sav"},
                 {100, "Save/SaveData", "Save/SaveData100.sav"},
                 {-3, "Save/SaveData", "Save/SaveData-03.sav"},
                 {0, "mysave.dat", "mysave.dat"},
                 {0, "Save/SaveData", "Save/SaveData"}};
    for (const auto& c : cases)
        EXPECT_EQ(SaveSlotFileName(c.slot, c.name), c.file) << c.slot;
}

TEST(SaveFormat, TextsRoundTripAndShortReads) {
    std::vector<uint8_t> image = test::WriteImage([](DataFileBuffer& b) {
        WriteText16(b, "abc");
        WriteText32(b, "");
        b.WriteI16(0); // a text16 of length 0: an empty text, not a short read
        b.WriteI32(7);
    });
    EXPECT_EQ(image.size(), 2u + 4 + 4 + 1 + 2 + 4);
    SaveBuffer buffer;
    buffer.Assign(image);
    std::string a, b, c;
    EXPECT_TRUE(ReadText16(buffer, a));
    EXPECT_TRUE(ReadText32(buffer, b));
    EXPECT_TRUE(ReadText16(buffer, c));
    EXPECT_EQ(a, "abc");
    EXPECT_EQ(b, "");
    EXPECT_EQ(c, "");
    EXPECT_FALSE(buffer.ShortRead());
    // An i32 with three bytes left: short, nothing from outside.
    buffer.Assign({1, 2, 3});
    buffer.ReadI32();
    EXPECT_TRUE(buffer.ShortRead());
    // A length beyond the bytes left and a negative length are short reads before any allocation.
    for (int16_t length : {int16_t(30000), int16_t(-5)}) {
        buffer.Assign(test::WriteImage([&](DataFileBuffer& w) {
            w.WriteI16(length);
            w.WriteU8('x');
        }));
        std::string out = "kept";
        EXPECT_FALSE(ReadText16(buffer, out));
        EXPECT_TRUE(buffer.ShortRead());
        EXPECT_EQ(out, "kept");
    }
}

TEST(SaveFormat, Text16CutsAtAWholeCharacter) {
    SetCharacterSetIndex(1);
    // 32765 single bytes then one double-byte character: the limit falls inside it, so it goes whole.
    std::string text(32765, 'a');
    text += "\x82\xa0";
    SaveBuffer buffer;
    buffer.Assign(test::WriteImage([&](DataFileBuffer& b) { WriteText16(b, text); }));
    std::string out;
    ASSERT_TRUE(ReadText16(buffer, out));
    EXPECT_EQ(out, std::string(32765, 'a'));
    buffer.Assign(test::WriteImage([&](DataFileBuffer& b) { WriteText16(b, std::string(40000, 'b')); }));
    ASSERT_TRUE(ReadText16(buffer, out));
    EXPECT_EQ(out.size(), kMaxText16Bytes);
}

TEST(SaveFormat, CountsMustFitTheBytesLeft) {
    const struct {
        int32_t count;
        size_t bytesAfter;
        bool refuseNegative;
        bool ok;
    } cases[] = {{3, 6, true, true},   {4, 6, true, false},  {0x7FFFFFFF, 6, true, false},
                 {-1, 6, true, false}, {-1, 6, false, true}, {0, 0, true, true}};
    for (const auto& c : cases) {
        SaveBuffer buffer;
        buffer.Assign(test::WriteImage([&](DataFileBuffer& b) {
            b.WriteI32(c.count);
            b.WriteBytes(std::string(c.bytesAfter, '\0').data(), c.bytesAfter);
        }));
        int32_t count = 0;
        EXPECT_EQ(ReadSaveCount(buffer, count, 2, c.refuseNegative), c.ok) << c.count;
        EXPECT_EQ(buffer.ShortRead(), !c.ok) << c.count;
    }
}

TEST(SaveFormat, AnImageDescrambledAsItArrivesIsTheWholeImageDescrambled) {
    test::SaveFileSpec spec;
    std::vector<uint8_t> big(700003);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + i / 300);
    spec.sections = {big, {0}};
    const std::vector<uint8_t> image = test::MakeSaveFile(spec);
    std::vector<uint8_t> plain = image;
    const uint8_t seeds[3] = {image[0], image[3], image[9]};
    ScrambleDataFile("", plain, 20, static_cast<int32_t>(plain.size()), 3, seeds, 0, nullptr);
    const uint8_t plainSum = ByteSum(std::span(plain).subspan(20));
    // Pieces that end anywhere, inside the head too, as a reader's pieces come in.
    const std::vector<std::vector<size_t>> arrivals = {
        {}, {image.size()}, {7, 20, 21, 41, 262144, 524288, 524289, image.size()}, {262144, 600000}};
    for (const auto& ends : arrivals) {
        SaveBuffer buffer;
        buffer.Assign(image);
        SaveImageDescrambler arriving(buffer);
        for (size_t end : ends)
            arriving.Arrived(end);
        const std::optional<uint8_t> sum = arriving.Finish();
        EXPECT_EQ(buffer.Bytes(), plain) << ends.size();
        ASSERT_TRUE(sum.has_value());
        EXPECT_EQ(*sum, plainSum);
    }
    // A file stored plain is left as it is, with no sum to check.
    spec.seeds[0] = spec.seeds[1] = spec.seeds[2] = 0;
    const std::vector<uint8_t> stored = test::MakeSaveFile(spec);
    SaveBuffer buffer;
    buffer.Assign(stored);
    SaveImageDescrambler arriving(buffer);
    arriving.Arrived(stored.size() / 2);
    EXPECT_FALSE(arriving.Finish().has_value());
    EXPECT_EQ(buffer.Bytes(), stored);
}

} // namespace
} // namespace tarn
