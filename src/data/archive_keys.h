// Archive key set-up at start-up, and the key-holder file ("GameFile.data") that names a game's own key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

namespace key_file_format {
constexpr char kFileName[] = "GameFile.data";
// Head: signature bytes 0..8 (4 seeds the scrambling; 8 is the third text's length), key length 9,
// extension 10..14 (up to 4 characters, zero-filled).
constexpr uint8_t kSignature[9] = {'T', 'K', 'H', 0x1A, 0x6D, 'k', 'e', 'y', 0};
constexpr size_t kSeedPosition = 4;
constexpr size_t kThirdLengthPosition = 8;
constexpr size_t kKeyLengthPosition = 9;
constexpr size_t kExtensionPosition = 10;
constexpr size_t kExtensionSize = 5;
constexpr size_t kMaxExtensionCharacters = 4;
constexpr size_t kBodyPosition = 20;
constexpr size_t kBodySize = 17705;
constexpr size_t kMarkerPosition = kBodyPosition + kBodySize;
constexpr uint8_t kMarker = 0x6B;
constexpr size_t kFileSize = kMarkerPosition + 1;
// Scrambling of positions 10 up to the end of the body: byte ^= rand() >> kRandShift.
constexpr int kRandShift = 5;
// Body places: character i of a text of length L at kBodyPosition + offset + (i + 1) * (kBodySize / (L + 1)) - 1;
// the key at offset 0, the third text at the two offsets below (the second copy inverted).
constexpr size_t kThirdOffsets[2] = {5, 11};
constexpr size_t kMaxTextLength = 255;
} // namespace key_file_format

// The image of a key-holder file (what mode 1 writes), with the body's filler drawn from a
// generator seeded with `fillerSeed`. Texts are cut to 255 bytes, the extension to 4.
std::vector<uint8_t> BuildArchiveKeyFileImage(std::string_view key, std::string_view extension, std::string_view third,
                                              uint32_t fillerSeed);

// Parses a key-holder image: the key string and the extension, or empty when the image is shorter
// than the format, its key length is 0 or its marker is wrong.
struct ArchiveKeyFileContent {
    std::string key;
    std::string extension;
};
std::optional<ArchiveKeyFileContent> ParseArchiveKeyFile(std::vector<uint8_t> image);

// Mode 0: read "GameFile.data" in `dataFolder` and hand its extension and key to the archive layer;
// returns the key ("" when missing or damaged). Mode 10: the same, returning "". Mode 1: write the
// file from `key`, `extension` and `third`; returns "OK" or "FILE CAN'T OPEN.". Other modes: "".
std::string ReadArchiveKeyFile(std::string_view key, std::string_view extension, int mode, std::string_view third,
                               std::string_view dataFolder = "Data/");

// The built-in key strings: the setting TARN_ARCHIVE_KEYS, up to three texts separated by ",".
std::vector<std::string> BuiltInArchiveKeys();

// What the start-up's key trial tried, by source (never the keys themselves, which are secrets).
struct ArchiveKeyTrial {
    size_t builtInKeys = 0; // the keys of TARN_ARCHIVE_KEYS tried; 0: archives made without a key
    enum class KeyFile { NotNeeded, Absent, Damaged, Read } keyFile = KeyFile::NotNeeded;
};

// Start-up: archives on, extension "tarn", then each built-in key (none set: no key) until
// "BasicData/Game.dat" of `dataFolder` opens; when none does, the key-holder file (mode 0).
ArchiveKeyTrial SetUpArchiveKeys(std::string_view dataFolder);

// The keys a trial tried, by their source, for a line that says an archive opened with none of them:
// "the 2 keys of TARN_ARCHIVE_KEYS; no key-holder file Data/GameFile.data" (UTF-8).
std::string DescribeArchiveKeysTried(const ArchiveKeyTrial& trial, std::string_view dataFolder);

} // namespace tarn
