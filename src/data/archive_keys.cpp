// The start-up key trial, and the key-holder file's reader and writer.
#include "data/archive_keys.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "data/archive_file_layer.h"
#include "data/crt_random.h"
#include "platform/files/file_stream.h"
#include "platform/files/game_folder.h"
#include "platform/files/plain_file.h"
#include "platform/files/replacing_write.h"
#include "platform/system/process.h"
#include "platform/text/code_page.h"

namespace tarn {

namespace kf = key_file_format;

namespace {

// For a key of length 4 the stride is 17705 / 5 = 3541.
size_t Stride(size_t length) {
    return kf::kBodySize / (length + 1);
}

// Characters sit at the end of each stride. With length 4 and offset 0, character 0 is at 20 +
// 3541 - 1 = 3560. With length 255 the stride is 69, and the last character lies at body offset
// 17594 plus the text's offset, still inside the body.
size_t BodyPlace(size_t offset, size_t index, size_t length) {
    return kf::kBodyPosition + offset + (index + 1) * Stride(length) - 1;
}

// The seed is signature byte 4, which lies outside the scrambled range and so is the same before
// and after. Because exclusive-or applied twice cancels, this one routine both scrambles when
// building and unscrambles when parsing.
void Scramble(std::vector<uint8_t>& image) {
    CrtRandom generator(image[kf::kSeedPosition]);
    for (size_t i = kf::kExtensionPosition; i < kf::kMarkerPosition; ++i)
        image[i] ^= static_cast<uint8_t>(generator.Next() >> kf::kRandShift);
}

// The folder is joined as it stands, so it must end with a separator, as "Data/" does.
std::string KeyFilePath(std::string_view dataFolder) {
    return std::string(dataFolder) + kf::kFileName;
}

// Opening the file is the test of whether the key and extension just set can read it. The handle
// is closed straight away.
bool OpensGameDat(std::string_view dataFolder) {
    const FileHandle handle = FileOpenRead(std::string(dataFolder) + "BasicData/Game.dat");
    if (!handle) return false;
    FileClose(handle);
    return true;
}

} // namespace

// Both lengths are stored in one byte each, which is why texts are cut to 255. An extension of at
// most 4 characters leaves a zero in its 5-byte field for the parser to stop at.
std::vector<uint8_t> BuildArchiveKeyFileImage(std::string_view key, std::string_view extension, std::string_view third,
                                              uint32_t fillerSeed) {
    key = key.substr(0, kf::kMaxTextLength);
    third = third.substr(0, kf::kMaxTextLength);
    extension = extension.substr(0, kf::kMaxExtensionCharacters);
    std::vector<uint8_t> image(kf::kFileSize, 0);
    std::copy(std::begin(kf::kSignature), std::end(kf::kSignature), image.begin());
    image[kf::kThirdLengthPosition] = static_cast<uint8_t>(third.size());
    image[kf::kKeyLengthPosition] = static_cast<uint8_t>(key.size());
    std::copy(extension.begin(), extension.end(), image.begin() + kf::kExtensionPosition);
    // Filler bytes range from 1 to 255, so the body never holds a zero byte.
    CrtRandom filler(fillerSeed);
    for (size_t i = 0; i < kf::kBodySize; ++i)
        image[kf::kBodyPosition + i] = static_cast<uint8_t>(1 + filler.Next() % 255);
    // The third text first, so the key's characters win where the two patterns meet.
    if (!third.empty()) {
        // The third text uses its own stride, so its places can coincide with the key's places.
        for (size_t i = 0; i < third.size(); ++i) {
            image[BodyPlace(kf::kThirdOffsets[0], i, third.size())] = static_cast<uint8_t>(third[i]);
            image[BodyPlace(kf::kThirdOffsets[1], i, third.size())] = static_cast<uint8_t>(~third[i]);
        }
    }
    for (size_t i = 0; i < key.size(); ++i)
        image[BodyPlace(0, i, key.size())] = static_cast<uint8_t>(key[i]);
    Scramble(image);
    // The marker lies just past the scrambled range, so it is stored plain.
    image[kf::kMarkerPosition] = kf::kMarker;
    return image;
}

// The image is taken by value, so the copy can be unscrambled in place. The third text is never
// read back, and bytes past the format's size are ignored.
std::optional<ArchiveKeyFileContent> ParseArchiveKeyFile(std::vector<uint8_t> image) {
    if (image.size() < kf::kFileSize) return std::nullopt; // before any byte past the end is touched
    Scramble(image);
    const size_t length = image[kf::kKeyLengthPosition];
    if (length == 0 || image[kf::kMarkerPosition] != kf::kMarker) return std::nullopt;
    ArchiveKeyFileContent content;
    for (size_t i = 0; i < length; ++i)
        content.key.push_back(static_cast<char>(image[BodyPlace(0, i, length)]));
    for (size_t i = 0; i < kf::kExtensionSize && image[kf::kExtensionPosition + i] != 0; ++i)
        content.extension.push_back(static_cast<char>(image[kf::kExtensionPosition + i]));
    return content;
}

std::string ReadArchiveKeyFile(std::string_view key, std::string_view extension, int mode, std::string_view third,
                               std::string_view dataFolder) {
    if (mode == 1) {
        const WritePlace target = GameFolderResolver().PlaceForWriting(KeyFilePath(dataFolder));
        // Seeding the filler with the current time makes the filler differ from one write to the
        // next; any write result other than Written reports failure.
        const auto image = BuildArchiveKeyFileImage(key, extension, third, static_cast<uint32_t>(std::time(nullptr)));
        return WriteFileReplacing(target, image) == FileWriteResult::Written ? "OK" : "FILE CAN'T OPEN.";
    }
    if (mode != 0 && mode != 10) return "";
    // The key-holder file is read directly, never through the archive layer; only a plain file (a FIFO would hold
    // the start for good).
    const std::string real = ResolveFileReadPath(KeyFilePath(dataFolder));
    const int file = real.empty() ? -1 : OpenPlainFile(real, O_RDONLY);
    // An empty resolved path means no such file was found.
    if (file < 0) return "";
    std::vector<uint8_t> image;
    uint8_t chunk[4096];
    // Anything beyond the format's size is never looked at; stop reading there.
    while (image.size() < kf::kFileSize) {
        const ssize_t got = ::read(file, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        // End of file or a read error ends the loop. A short image is then rejected by the parser.
        if (got <= 0) break;
        image.insert(image.end(), chunk, chunk + got);
    }
    ::close(file);
    auto content = ParseArchiveKeyFile(std::move(image));
    if (!content) return "";
    // This runs in both read modes. An empty extension in the file sets the extension back to the
    // default letters.
    SetArchiveExtension(content->extension);
    SetArchiveKeyString(content->key);
    return mode == 0 ? content->key : "";
}

std::vector<std::string> BuiltInArchiveKeys() {
    std::vector<std::string> keys;
    const auto setting = GetRunSetting("TARN_ARCHIVE_KEYS");
    if (!setting) return keys;
    size_t start = 0;
    // Empty items are skipped, so "a,,b" gives a and b, and a trailing comma adds nothing. Only
    // the first three non-empty texts are kept.
    while (keys.size() < 3 && start <= setting->size()) {
        size_t end = setting->find(',', start);
        if (end == std::string::npos) end = setting->size();
        if (end > start) keys.push_back(setting->substr(start, end - start));
        start = end + 1;
    }
    return keys;
}

ArchiveKeyTrial SetUpArchiveKeys(std::string_view dataFolder) {
    SetUseArchive(true);
    SetArchiveExtension("tarn");
    ArchiveKeyTrial trial;
    std::vector<std::optional<std::string>> keys;
    for (auto& key : BuiltInArchiveKeys())
        keys.emplace_back(std::move(key));
    // The count is taken before the no-key entry is added, so 0 means the trial used the no-key
    // entry.
    trial.builtInKeys = keys.size();
    if (keys.empty()) keys.emplace_back(std::nullopt); // no built-in keys: archives made without a key
    for (const auto& key : keys) {
        SetArchiveKeyString(key ? std::optional<std::string_view>(*key) : std::nullopt);
        // The key that opens the file stays set, and the key file is left as NotNeeded.
        if (OpensGameDat(dataFolder)) return trial;
    }
    // Checked before reading, so a file that exists but does not parse can be reported as Damaged.
    // When no key opened the file, the last key tried stays set unless the key file replaces it.
    const bool there = !ResolveFileReadPath(KeyFilePath(dataFolder)).empty();
    // Mode 0 returns the key, which is never empty after a successful parse. A key read this way
    // is not checked against Game.dat.
    const bool read = !ReadArchiveKeyFile("", "", 0, "", dataFolder).empty();
    trial.keyFile = read    ? ArchiveKeyTrial::KeyFile::Read
                    : there ? ArchiveKeyTrial::KeyFile::Damaged
                            : ArchiveKeyTrial::KeyFile::Absent;
    return trial;
}

std::string DescribeArchiveKeysTried(const ArchiveKeyTrial& trial, std::string_view dataFolder) {
    const size_t count = trial.builtInKeys;
    std::string text = count == 0   ? "no key, as TARN_ARCHIVE_KEYS is not set"
                       : count == 1 ? "the key of TARN_ARCHIVE_KEYS"
                                    : "the " + std::to_string(count) + " keys of TARN_ARCHIVE_KEYS";
    // The path is converted from the game's text encoding so the line is valid UTF-8.
    const std::string keyFile = "key-holder file " + GameTextToUtf8(KeyFilePath(dataFolder));
    switch (trial.keyFile) {
    case ArchiveKeyTrial::KeyFile::NotNeeded:
        break;
    case ArchiveKeyTrial::KeyFile::Absent:
        text += "; no " + keyFile;
        break;
    case ArchiveKeyTrial::KeyFile::Damaged:
        text += "; the " + keyFile + " is damaged";
        break;
    case ArchiveKeyTrial::KeyFile::Read:
        text += "; the key of the " + keyFile;
        break;
    }
    return text;
}

} // namespace tarn
