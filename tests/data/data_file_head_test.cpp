// Data-file heads and scrambling: golden vectors, the loaders' passes, and the ".broken" exit.
#include "data/data_file_head.h"

#include <gtest/gtest.h>

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/system/process.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> SampleBody(size_t size) {
    std::vector<uint8_t> body(size);
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<uint8_t>(i * 7 + 3);
    return body;
}

// The committed pair freezes the strides, the rand() bits, the head places and the generator.
// Set TARN_REGENERATE_GOLDEN=1 to write them anew (only when the format is meant to change).
TEST(DataFileScrambling, GoldenScrambledImageDecodesToTheGoldenPlainOne) {
    const fs::path plainPath = fs::path(TARN_TEST_DATA_DIR) / "golden_plain.dat";
    const fs::path scrambledPath = fs::path(TARN_TEST_DATA_DIR) / "golden_scrambled.dat";
    test::HeadOptions scrambled;
    scrambled.scrambled = true;
    scrambled.seeds[0] = 0x9D;
    scrambled.seeds[1] = 0x01;
    scrambled.seeds[2] = 0xE4;
    scrambled.fillerSeed = 20261212;
    if (RunSettingIsOn("TARN_REGENERATE_GOLDEN")) {
        test::WriteBinaryFile(plainPath, test::MakeDataFile(SampleBody(96)));
        test::WriteBinaryFile(scrambledPath, test::MakeDataFile(SampleBody(96), scrambled));
    }
    const auto plain = test::ReadBinaryFile(plainPath);
    const auto image = test::ReadBinaryFile(scrambledPath);
    ASSERT_EQ(plain.size(), 106u);
    ASSERT_EQ(image.size(), 106u);
    EXPECT_TRUE(IsPlainDataFile(plain, DataFileHead::Short, 'M'));
    EXPECT_FALSE(IsPlainDataFile(image, DataFileHead::Short, 'M'));

    // The writer still produces the committed image byte for byte.
    EXPECT_EQ(test::MakeDataFile(std::vector<uint8_t>(plain.begin() + 10, plain.end()), scrambled), image);

    DataFileBuffer cursor;
    DescrambledBody descrambled;
    cursor.Assign(image);
    ASSERT_TRUE(DescrambleDataFile(cursor, DataFileHead::Short, 'M', descrambled));
    EXPECT_EQ(cursor.Position(), 10u);
    EXPECT_EQ(std::vector<uint8_t>(cursor.Bytes().begin() + 10, cursor.Bytes().end()),
              std::vector<uint8_t>(plain.begin() + 10, plain.end()));
    cursor.SetPosition(cursor.Size());
    VerifyDataFile(cursor, DataFileHead::Short, "golden.dat", descrambled); // returns: the sum matches
}

TEST(DataFileScrambling, LoaderPassesForEveryHeadForm) {
    struct Case {
        const char* name;
        test::HeadOptions options;
    };
    test::HeadOptions shortPlain, longPlain, shortScrambled, longScrambled, common, gameDat, zeroSeeds;
    longPlain.head = DataFileHead::Long;
    shortScrambled.scrambled = true;
    longScrambled.head = DataFileHead::Long;
    longScrambled.scrambled = true;
    common.kind = 'C';
    common.scrambled = true;
    gameDat.scrambled = true;
    gameDat.gameDat = true;
    const Case cases[] = {{"short plain", shortPlain},         {"long plain", longPlain},
                          {"short scrambled", shortScrambled}, {"long scrambled", longScrambled},
                          {"common events", common},           {"Game.dat", gameDat}};
    const auto body = SampleBody(300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = test::MakeDataFile(body, c.options);
        if (c.options.scrambled) {
            EXPECT_NE(std::vector<uint8_t>(image.end() - 300, image.end()), body);
        }
        DataFileBuffer cursor;
        DescrambledBody descrambled;
        cursor.Assign(image);
        if (c.options.gameDat) {
            ASSERT_TRUE(DescrambleGameDat(cursor, "Game.dat"));
        } else {
            ASSERT_TRUE(DescrambleDataFile(cursor, c.options.head, c.options.kind, descrambled));
            cursor.SetPosition(cursor.Size());
            VerifyDataFile(cursor, c.options.head, "file.dat", descrambled);
        }
        EXPECT_EQ(std::vector<uint8_t>(cursor.Bytes().end() - 300, cursor.Bytes().end()), body);
    }
}

TEST(DataFileScrambling, ZeroSeedsReadAsStoredAndScramblingTwiceRestores) {
    // No letters and all-zero seeds: taken as stored, and never verified (the check byte is wrong).
    std::vector<uint8_t> image(10, 0);
    image[2] = 0x77;
    const auto body = SampleBody(40);
    image.insert(image.end(), body.begin(), body.end());
    DataFileBuffer cursor;
    DescrambledBody descrambled;
    cursor.Assign(image);
    ASSERT_TRUE(DescrambleDataFile(cursor, DataFileHead::Short, 'M', descrambled));
    cursor.SetPosition(cursor.Size());
    VerifyDataFile(cursor, DataFileHead::Short, "zero.dat", descrambled);
    EXPECT_EQ(cursor.Bytes(), image);

    std::vector<uint8_t> twice = body;
    const uint8_t seeds[3] = {1, 2, 3};
    ScrambleDataFile("", twice, 0, 40, 3, seeds, 0, nullptr);
    EXPECT_NE(twice, body);
    ScrambleDataFile("", twice, 0, 40, 3, seeds, 0, nullptr);
    EXPECT_EQ(twice, body);

    // A range past the buffer is clamped; a head longer than the image is damage.
    ScrambleDataFile("", twice, 30, 1000, 3, seeds, 0, nullptr);
    cursor.Assign(std::vector<uint8_t>(9, 'T'));
    EXPECT_FALSE(DescrambleDataFile(cursor, DataFileHead::Short, 'M', descrambled));
}

class BrokenDataFile : public ::testing::Test {
protected:
    void SetUp() override { SetExitInterceptor(ThrowingExitInterceptor); }
    void TearDown() override { SetExitInterceptor(nullptr); }
    // Loads, descrambles and verifies the file up to `parsedEnd`; returns the exit code or -1.
    int LoadAndVerify(const std::string& gamePath, size_t parsedEnd) {
        DataFileBuffer cursor;
        DescrambledBody descrambled;
        EXPECT_TRUE(LoadDataFile(gamePath, cursor));
        EXPECT_TRUE(DescrambleDataFile(cursor, DataFileHead::Short, 'M', descrambled));
        cursor.SetPosition(parsedEnd);
        try {
            VerifyDataFile(cursor, DataFileHead::Short, gamePath, descrambled);
        } catch (const ExitRequested& exit) {
            return exit.code;
        }
        return -1;
    }
    std::string ErrorLog() {
        const auto bytes = test::ReadBinaryFile(dir_.path() / "Game_ErrorLog.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    test::TempDir dir_;
    test::GameFolderScope folder_{dir_.path()};
};

TEST_F(BrokenDataFile, ChecksumCoversOnlyTheParsedBodyAndAFailureRenamesWithoutOverwriting) {
    test::HeadOptions scrambled;
    scrambled.scrambled = true;
    auto image = test::MakeDataFile(SampleBody(50), scrambled);
    image.push_back(0xEE); // trailing byte after the last parsed value: descrambled, not summed
    const fs::path file = dir_.path() / "Data" / "BasicData" / "DataBase.dat";
    test::WriteBinaryFile(file, image);
    EXPECT_EQ(LoadAndVerify("Data\\BasicData\\DataBase.dat", 60), -1);
    EXPECT_EQ(ErrorLog(), "");

    image[20] ^= 0x01; // damage inside the parsed body
    test::WriteBinaryFile(file, image);
    test::WriteBinaryFile(file.string() + ".broken", std::vector<uint8_t>{1}); // an earlier broken copy
    EXPECT_EQ(LoadAndVerify("Data\\BasicData\\DataBase.dat", 60), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(file.string() + ".brokenx"));
    EXPECT_EQ(test::ReadBinaryFile(file.string() + ".broken"), std::vector<uint8_t>{1});
    // The report names the file and goes to the error log.
    EXPECT_NE(ErrorLog().find("Data\\BasicData\\DataBase.dat"), std::string::npos);
}

// A loader compares the check byte with the sum of the plain bytes it parsed, wherever it stopped: the verdict at
// every parsed end follows from the plain bytes alone. The check here covers 120 of the body's 150 bytes.
TEST_F(BrokenDataFile, TheVerifyAtEveryParsedEndComparesThePlainPrefixSum) {
    SetDataFileDamageReporter([](const std::string&) {});
    for (const DataFileHead head : {DataFileHead::Short, DataFileHead::Long}) {
        SCOPED_TRACE(head == DataFileHead::Short ? "short head" : "long head");
        test::HeadOptions scrambled;
        scrambled.scrambled = true;
        scrambled.head = head;
        const std::vector<uint8_t> plain = SampleBody(150);
        std::vector<uint8_t> image = test::MakeDataFile(plain, scrambled);
        const size_t headSize = DataFileHeadSize(head);
        uint8_t check = 0;
        for (size_t i = 0; i < 120; ++i)
            check = static_cast<uint8_t>(check + plain[i]);
        image[data_file_format::kCheckPositions[0]] = check;
        uint8_t prefix = 0;
        int passes = 0;
        for (size_t end = headSize; end <= image.size() + 2; ++end) {
            DataFileBuffer cursor;
            cursor.Assign(image);
            DescrambledBody descrambled;
            ASSERT_TRUE(DescrambleDataFile(cursor, head, 'M', descrambled));
            cursor.SetPosition(end); // past the image: a loader that stopped on a short read
            bool exited = false;
            try {
                VerifyDataFile(cursor, head, "mem.dat", descrambled);
            } catch (const ExitRequested&) {
                exited = true;
            }
            EXPECT_EQ(exited, prefix != check) << "parsed end " << end;
            passes += exited ? 0 : 1;
            if (end < image.size()) prefix = static_cast<uint8_t>(prefix + plain[end - headSize]);
        }
        EXPECT_GE(passes, 1); // at least where the check ends
    }
    SetDataFileDamageReporter(nullptr);
}

TEST_F(BrokenDataFile, AFileReachedThroughALinkOutOfTheGameFolderStaysAndTheReportSaysSo) {
    // The data folder is a link to a folder outside the game folder: no rename is made there, and neither the error
    // log nor stderr says one was.
    test::HeadOptions scrambled;
    scrambled.scrambled = true;
    auto image = test::MakeDataFile(SampleBody(50), scrambled);
    image[20] ^= 0x01;
    const test::TempDir elsewhere;
    const fs::path file = elsewhere.path() / "Data" / "BasicData" / "DataBase.dat";
    test::WriteBinaryFile(file, image);
    fs::create_symlink(elsewhere.path() / "Data", dir_.path() / "Data");
    EXPECT_EQ(LoadAndVerify("Data\\BasicData\\DataBase.dat", 60), 1);
    EXPECT_EQ(test::ReadBinaryFile(file), image);
    EXPECT_EQ(test::EntriesIn(file.parent_path()), 1u);
    std::string message = Translate(kMsgFileDamagedNotRenamed);
    message.replace(message.find("%s"), 2, "Data\\BasicData\\DataBase.dat");
    EXPECT_EQ(ErrorLog(),
              message + "\r\nthe path leads out of the game folder through a link\r\n\r\n--------------------\r\n");
}

TEST_F(BrokenDataFile, AFileServedFromAnArchiveIsNeverRenamed) {
    test::HeadOptions scrambled;
    scrambled.scrambled = true;
    auto image = test::MakeDataFile(SampleBody(50), scrambled);
    image[30] ^= 0x01;
    ResetArchiveFileLayer();
    SetArchiveExtension("tarn");
    test::WriteBinaryFile(dir_.path() / "Data.tarn", test::BuildArchive({{"BasicData/DataBase.dat", image}}));
    // A loose file of the same path stands behind the archive; the archive's copy is the one read.
    const fs::path loose = dir_.path() / "Data" / "BasicData" / "DataBase.dat";
    test::WriteBinaryFile(loose, std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(LoadAndVerify("Data/BasicData/DataBase.dat", 60), 1);
    EXPECT_TRUE(fs::exists(loose));
    EXPECT_TRUE(fs::exists(dir_.path() / "Data.tarn"));
    EXPECT_FALSE(fs::exists(loose.string() + ".broken"));
    ResetArchiveFileLayer();
}

} // namespace
} // namespace tarn
