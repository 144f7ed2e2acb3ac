// Data-file heads, ScrambleDataFile with its ".broken" rename, and the loaders' descramble and verify passes.
#include "data/data_file_head.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "data/archive_file_layer.h"
#include "data/data_file_format.h"
#include "data/error_report.h"
#include "data/file_utilities.h"
#include "data/scramble_key.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/system/problem_line.h"
#include "platform/system/process.h"

namespace tarn {

namespace fmt = data_file_format;

namespace {

DataFileDamageReporter& DamageReporter() {
    static DataFileDamageReporter reporter;
    return reporter;
}

// Tells what happened to the file in the console line first, then gives the translated message
// with its first "%s" replaced by the file name to the installed reporter, or to the error report
// when none is set; the process ends with exit code 1 on either path, so callers never see a
// return.
[[noreturn]] void ReportDamagedAndExit(const std::string& fileName) {
    // Said as it happened: renamed, or staying where it is with the reason (a link out of the game folder, a folder
    // the player may not write, an archive).
    const MoveAsideResult moved = MoveFileAside(fileName, ".broken");
    PrintFileProblem(fileName, "damaged: its check byte does not match; " +
                                   (moved.Moved() ? "renamed to " + moved.movedTo.string()
                                                  : "it could not be renamed and stays where it is: " + moved.reason));
    std::string message = Translate(moved.Moved() ? kMsgFileDamagedRenamed : kMsgFileDamagedNotRenamed);
    // Only the first "%s" is replaced; a message without one goes out unchanged.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, fileName);
    if (DamageReporter())
        DamageReporter()(message);
    else
        ReportError(message, moved.Moved() ? "" : moved.reason, "");
    // Ending here means a damaged file is never parsed on; the caller's later steps may assume the
    // check held.
    FatalExit(1);
}

// 21 is a multiple of every stride (1, 3 and 7), so a piece starting at a multiple of 21 bytes
// into the span also starts at a multiple of each stride, and each pass visits the same bytes in
// it as in one walk over the whole span.
static_assert(kDescramblePieceMultiple % fmt::kStrides[0] == 0 && kDescramblePieceMultiple % fmt::kStrides[1] == 0 &&
              kDescramblePieceMultiple % fmt::kStrides[2] == 0);

// Each seed's pass of the format over `range` (which begins `offset` bytes into the scrambled span), in one walk.
void XorSeedPasses(std::span<uint8_t> range, const uint8_t* seeds, int seedCount, uint8_t* sum, uint64_t offset = 0) {
    // Only the first `seedCount` entries are filled and passed on; seedCount is at most 3 wherever
    // this is called. A null `sum` asks for the passes alone.
    KeystreamPass passes[3];
    for (int k = 0; k < seedCount; ++k)
        passes[k] = {fmt::kStrides[k], seeds[k], fmt::kRandShifts[k]};
    XorKeystreamsFrom(range, offset, std::span<const KeystreamPass>(passes, static_cast<size_t>(seedCount)), sum);
}

} // namespace

// Each of the 32 lanes sums every 32nd byte modulo 256, and adding the lanes gives the same low
// byte as one running sum. For 70 bytes, the block loop takes bytes 0..63 and the tail loop adds
// 64..69.
uint8_t ByteSum(std::span<const uint8_t> range) {
    // Only the low byte counts, so 32 byte lanes may each wrap: the fixed inner loop vectorizes, where
    // one running sum is a chain of dependent adds (a large save's check took longer than its parse).
    constexpr size_t kLanes = 32;
    uint8_t lanes[kLanes] = {};
    size_t i = 0;
    for (; i + kLanes <= range.size(); i += kLanes)
        for (size_t k = 0; k < kLanes; ++k)
            lanes[k] = static_cast<uint8_t>(lanes[k] + range[i + k]);
    uint8_t sum = 0;
    for (uint8_t lane : lanes)
        sum = static_cast<uint8_t>(sum + lane);
    // The tail shorter than one block is added byte by byte after the lanes are folded.
    for (; i < range.size(); ++i)
        sum = static_cast<uint8_t>(sum + range[i]);
    return sum;
}

size_t DataFileHeadSize(DataFileHead head) {
    return head == DataFileHead::Short ? fmt::kShortHeadSize : fmt::kLongHeadSize;
}

bool IsPlainDataFile(std::span<const uint8_t> image, DataFileHead head, char kindLetter) {
    // An image shorter than its head is never plain, so the descramble and verify treat it by
    // their own length checks.
    if (image.size() < DataFileHeadSize(head)) return false;
    const size_t* letters = head == DataFileHead::Short ? fmt::kShortLetterPositions : fmt::kLongLetterPositions;
    const size_t kind = head == DataFileHead::Short ? fmt::kShortKindPosition : fmt::kLongKindPosition;
    for (int i = 0; i < 4; ++i)
        if (image[letters[i]] != static_cast<uint8_t>(fmt::kLetters[i])) return false;
    return image[kind] == static_cast<uint8_t>(kindLetter);
}

void ScrambleDataFile(const std::string& fileName, std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                      const uint8_t* seeds, int mode, uint8_t* check) {
    // All-zero seeds mean an unscrambled range: nothing is XORed, no sum is stored and no verify
    // runs, even for a mode above 0.
    seedCount = std::clamp(seedCount, 0, 3);
    if (seedCount > 0 && std::all_of(seeds, seeds + seedCount, [](uint8_t s) { return s == 0; })) return;
    // The bounds are clamped in 64 bits: start -5 and end 1000 on 100 bytes give [0, 100), and an
    // end below the start gives an empty range.
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(start, 0, static_cast<int64_t>(buffer.size())));
    const size_t to =
        static_cast<size_t>(std::clamp<int64_t>(end, static_cast<int64_t>(from), static_cast<int64_t>(buffer.size())));
    std::span<uint8_t> range = buffer.subspan(from, to - from);
    // The sum is taken before the pass, over the plain bytes a writer is about to scramble.
    if (mode < 0 && check) check[0] = ByteSum(range);
    XorSeedPasses(range, seeds, seedCount, nullptr);
    if (mode > 0) {
        // After the pass the range holds plain bytes, so their sum must equal the stored check
        // byte; with no check given, the verify counts as failed.
        if (check && ByteSum(range) == check[0]) return;
        ReportDamagedAndExit(fileName);
    }
}

bool DescrambleSummed(std::span<uint8_t> range, const uint8_t seeds[3], uint8_t& sum, uint64_t offset) {
    // Returning false leaves `sum` untouched and tells DescrambleDataFile not to mark the body as
    // summed.
    if (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0) return false;
    XorSeedPasses(range, seeds, 3, &sum, offset);
    return true;
}

bool DescrambleDataFile(DataFileBuffer& cursor, DataFileHead head, char kindLetter, DescrambledBody& body) {
    body = {};
    const size_t headSize = DataFileHeadSize(head);
    std::span<uint8_t> image(cursor.Data(), cursor.Size());
    if (image.size() < headSize) return false;
    // A plain file keeps its body as it is and gets no sum, so VerifyDataFile sums the parsed
    // bytes itself.
    if (!IsPlainDataFile(image, head, kindLetter)) {
        const uint8_t seeds[3] = {image[fmt::kSeedPositions[0]], image[fmt::kSeedPositions[1]],
                                  image[fmt::kSeedPositions[2]]};
        body.summed = DescrambleSummed(image.subspan(headSize), seeds, body.sum);
    }
    // The body is parsed from just past the head, whether or not it was scrambled.
    cursor.SetPosition(headSize);
    return true;
}

void VerifyDataFile(DataFileBuffer& cursor, DataFileHead head, const std::string& fileName,
                    const DescrambledBody& body) {
    std::span<const uint8_t> image(cursor.Data(), cursor.Size());
    const size_t headSize = DataFileHeadSize(head);
    if (image.size() < headSize) return;
    // The same seed places as the descramble: all-zero seeds mean nothing to check.
    if (image[fmt::kSeedPositions[0]] == 0 && image[fmt::kSeedPositions[1]] == 0 && image[fmt::kSeedPositions[2]] == 0)
        return;
    // The bytes after the parsed end (usually none) are not summed.
    const size_t end = std::clamp(cursor.Position(), headSize, image.size());
    // The body's sum less the sum of the unparsed tail is the sum of the parsed part modulo 256:
    // body sum 0x10 with tail sum 0x30 gives 0xE0.
    const uint8_t parsedSum = body.summed ? static_cast<uint8_t>(body.sum - ByteSum(image.subspan(end)))
                                          : ByteSum(image.subspan(headSize, end - headSize));
    if (parsedSum != image[fmt::kCheckPositions[0]]) ReportDamagedAndExit(fileName);
}

bool DescrambleGameDat(DataFileBuffer& cursor, const std::string& fileName) {
    std::span<uint8_t> image(cursor.Data(), cursor.Size());
    if (image.size() < fmt::kShortHeadSize) return false;
    if (!IsPlainDataFile(image, DataFileHead::Short, fmt::kKindOther)) {
        const uint8_t seeds[3] = {image[fmt::kGameDatSeedPositions[0]], image[fmt::kGameDatSeedPositions[1]],
                                  image[fmt::kGameDatSeedPositions[2]]};
        // Mode 0 with no check: this form is descrambled but never verified, so it cannot end the
        // program here.
        ScrambleDataFile(fileName, image, static_cast<int32_t>(fmt::kShortHeadSize), static_cast<int32_t>(image.size()),
                         3, seeds, 0, nullptr);
    }
    cursor.SetPosition(fmt::kShortHeadSize);
    return true;
}

void WritePlainHead(std::span<uint8_t> image, DataFileHead head, char kindLetter) {
    if (image.size() < DataFileHeadSize(head)) return;
    const size_t* letters = head == DataFileHead::Short ? fmt::kShortLetterPositions : fmt::kLongLetterPositions;
    for (int i = 0; i < 4; ++i)
        image[letters[i]] = static_cast<uint8_t>(fmt::kLetters[i]);
    image[head == DataFileHead::Short ? fmt::kShortKindPosition : fmt::kLongKindPosition] =
        static_cast<uint8_t>(kindLetter);
}

void SealDataFile(std::span<uint8_t> image, DataFileHead head, const uint8_t seeds[3], CrtRandom& generator) {
    const size_t headSize = DataFileHeadSize(head);
    if (image.size() < headSize) return;
    uint8_t check[3] = {0, 0, 0};
    // Mode -3 stores the plain body's sum in check[0] before scrambling; check[1] and check[2]
    // stay 0. With all-zero seeds nothing is scrambled and check[0] stays 0.
    ScrambleDataFile("", image, static_cast<int32_t>(headSize), static_cast<int32_t>(image.size()), 3, seeds, -3,
                     check);
    // The head is filled only after the body is done, and the generator bytes overwrite the
    // letters, so the sealed file is not seen as plain; the seed and check bytes are laid over
    // them last.
    for (size_t i = 0; i < headSize; ++i)
        image[i] = static_cast<uint8_t>(generator.Next());
    for (int i = 0; i < 3; ++i) {
        image[fmt::kSeedPositions[i]] = seeds[i];
        image[fmt::kCheckPositions[i]] = check[i];
    }
}

void DrawDataFileSeeds(CrtRandom& generator, uint8_t seeds[3]) {
    // All-zero seeds would leave the body plain and switch off the verify, so those draws are
    // rejected.
    do {
        for (int i = 0; i < 3; ++i)
            seeds[i] = static_cast<uint8_t>(generator.Next());
    } while (seeds[0] == 0 && seeds[1] == 0 && seeds[2] == 0);
}

void SetDataFileDamageReporter(DataFileDamageReporter reporter) {
    // An empty function makes the damage path fall back to ReportError.
    DamageReporter() = std::move(reporter);
}

} // namespace tarn
