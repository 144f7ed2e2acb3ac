// The start-up key trial and the key-holder file.
#include "data/archive_keys.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "data/archive_file_layer.h"
#include "support/archive_writer.h"
#include "support/data_file_writer.h"
#include "support/game_folder_scope.h"
#include "support/test_paths.h"

namespace tarn {
namespace {

namespace kf = key_file_format;

// Copies the characters as raw bytes, with no terminator.
std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

class ArchiveKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ResetArchiveFileLayer();
        // Three built-in keys, tried in the order listed.
        setenv("TARN_ARCHIVE_KEYS", "first-key-1,second-key2,third-key", 1);
    }
    void TearDown() override {
        unsetenv("TARN_ARCHIVE_KEYS");
        // Resetting on both ends keeps keys and cached archives from passing between tests.
        ResetArchiveFileLayer();
    }
    void PutArchive(const std::string& name, std::optional<std::string> key) {
        test::ArchiveWriterOptions options;
        options.key = std::move(key);
        // The archive holds only BasicData/Game.dat. It is encrypted with key, or not encrypted
        // when key is empty.
        test::WriteBinaryFile(dir_.path() / name, test::BuildArchive({{"BasicData/Game.dat", Text("game")}}, options));
    }
    test::TempDir dir_;
    // Declared after dir_, so the temporary folder exists before this scope points the game folder
    // at it, and is removed after the scope ends.
    test::GameFolderScope folder_{dir_.path()};
};

TEST_F(ArchiveKeys, TrialTakesTheFirstKeyThatOpensGameDatThenTheKeyHolderFile) {
    const auto holder = BuildArchiveKeyFileImage("holder", "pak", "third text", 99);
    auto wrongMarker = holder;
    // Each damaged copy changes one thing: one bit of the marker, a key length of 0, or the last
    // byte removed.
    wrongMarker[kf::kMarkerPosition] ^= 1;
    auto zeroLength = holder;
    zeroLength[kf::kKeyLengthPosition] = 0;
    const std::vector<uint8_t> truncated(holder.begin(), holder.end() - 1);
    struct Case {
        const char* name;
        std::optional<std::string> archiveKey; // Data.tarn made with this key; none: no archive
        std::string archiveName;
        std::optional<std::vector<uint8_t>> keyFile;
        std::optional<std::string> expectedKey;
        std::string expectedExtension;
        bool opens;
    };
    const Case cases[] = {
        // The key-holder file is present, but is never read when a built-in key works.
        {"first key", "first-key-1", "Data.tarn", holder, "first-key-1", "tarn", true},
        {"only the third key", "third-key", "Data.tarn", std::nullopt, "third-key", "tarn", true},
        {"loose files only", std::nullopt, "", holder, "first-key-1", "tarn", true},
        {"key-holder file", "holder", "Data.pak", holder, "holder", "pak", true},
        // A damaged key-holder file changes nothing: the last built-in key stays, and Game.dat stays shut.
        {"wrong marker", "holder", "Data.pak", wrongMarker, "third-key", "tarn", false},
        {"key length 0", "holder", "Data.pak", zeroLength, "third-key", "tarn", false},
        {"truncated key-holder file", "holder", "Data.pak", truncated, "third-key", "tarn", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean layer and folder, so the files of one case cannot open
        // Game.dat in the next.
        ResetArchiveFileLayer();
        std::filesystem::remove_all(dir_.path() / "Data");
        std::filesystem::remove(dir_.path() / "Data.tarn");
        std::filesystem::remove(dir_.path() / "Data.pak");
        // An empty archive name means no archive, only a loose Game.dat under Data/BasicData.
        if (c.archiveName.empty())
            test::WriteBinaryFile(dir_.path() / "Data" / "BasicData" / "Game.dat", Text("loose"));
        else
            PutArchive(c.archiveName, c.archiveKey);
        if (c.keyFile) test::WriteBinaryFile(dir_.path() / "Data" / kf::kFileName, *c.keyFile);

        SetUpArchiveKeys("Data/");
        EXPECT_EQ(ArchiveKeyString(), c.expectedKey);
        EXPECT_EQ(ArchiveExtension(), c.expectedExtension);
        // FileGetSize is negative when Game.dat can't be opened, so a value of 0 or more means the
        // trial's key opened it.
        EXPECT_EQ(FileGetSize("Data/BasicData/Game.dat") >= 0, c.opens);
    }
}

TEST_F(ArchiveKeys, KeyHolderFileRoundTripsThroughItsModes) {
    EXPECT_EQ(ReadArchiveKeyFile("", "", 0, "", "Data/"), ""); // missing
    std::filesystem::create_directories(dir_.path() / "Data");
    // Mode 1 writes the key, extension and third text. The file it writes is always kFileSize
    // bytes.
    EXPECT_EQ(ReadArchiveKeyFile("k", "zip", 1, "a third text", "Data/"), "OK");
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "Data" / kf::kFileName), kf::kFileSize);
    // Mode 10 answers with an empty string, but the key and extension stored in the file come into
    // force.
    EXPECT_EQ(ReadArchiveKeyFile("", "", 10, "", "Data/"), "");
    EXPECT_EQ(ArchiveKeyString(), "k");
    EXPECT_EQ(ArchiveExtension(), "zip");
    ResetArchiveFileLayer();
    // After a reset, mode 0 reads the file again and answers with the stored key.
    EXPECT_EQ(ReadArchiveKeyFile("", "", 0, "", "Data/"), "k");
    EXPECT_EQ(ReadArchiveKeyFile("", "", 2, "", "Data/"), "");
    // Writing into a folder that does not exist fails with this text.
    EXPECT_EQ(ReadArchiveKeyFile("k", "zip", 1, "", "Missing/Folder/"), "FILE CAN'T OPEN.");

    // Long texts: a 255-byte key and third text fit their patterns; the stored key is cut to 12 when used.
    const std::string longKey(255, 'K'), longThird(255, 'T');
    const auto content = ParseArchiveKeyFile(BuildArchiveKeyFileImage(longKey, "toolong", longThird, 5));
    ASSERT_TRUE(content);
    EXPECT_EQ(content->key, longKey);
    // The seven-letter extension is cut to its first four characters when parsed.
    EXPECT_EQ(content->extension, "tool");
}

// Freezes the key-holder constants: the image of fixed inputs is stable.
TEST_F(ArchiveKeys, KeyHolderImageIsFrozen) {
    const auto image = BuildArchiveKeyFileImage("abc", "tarn", "xyz", 1);
    // Hashes the whole image with 32-bit FNV-1a. Any change to the layout, constants or scrambling
    // changes the hash checked below.
    uint32_t hash = 2166136261u;
    for (uint8_t b : image)
        hash = (hash ^ b) * 16777619u;
    EXPECT_EQ(image.size(), kf::kFileSize);
    EXPECT_EQ(hash, 3556655835u);
}

} // namespace
} // namespace tarn
