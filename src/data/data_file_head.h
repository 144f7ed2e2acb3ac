// Data-file heads: plain or scrambled detection, ScrambleDataFile, and the descramble and verify passes of the loaders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "data/crt_random.h"
#include "data/data_file_buffer.h"

namespace tarn {

enum class DataFileHead { Short, Long }; // 10-byte and 20-byte heads

size_t DataFileHeadSize(DataFileHead head);

// True when the head's four letters and its kind letter stand at their places.
bool IsPlainDataFile(std::span<const uint8_t> image, DataFileHead head, char kindLetter);

// The 8-bit sum of the bytes: the check byte of scrambled files.
uint8_t ByteSum(std::span<const uint8_t> range);

// Scrambles or descrambles [start, end) of `buffer` with up to three seeds (exclusive-or, so one
// pass does both). Mode below 0 first stores the range's 8-bit sum in check[0]; mode above 0
// verifies the sum after the pass against check[0]. A failed verify renames the loose file
// `fileName` (a game path) with ".broken" (never a file inside an archive), reports the damage
// and ends the program with exit code 1. The range is clamped to the buffer.
void ScrambleDataFile(const std::string& fileName, std::span<uint8_t> buffer, int32_t start, int32_t end, int seedCount,
                      const uint8_t* seeds, int mode, uint8_t* check);

// The descramble pass of ScrambleDataFile (three seeds, mode 0) over `range` that also gives, from the same walk,
// the 8-bit sum of the plain bytes it leaves: a reader verifying a parsed prefix takes this sum less ByteSum of
// the bytes after the prefix, instead of a second pass. False, with nothing done, when the seeds are all zero.
// `range` may be a piece of the scrambled span that begins `offset` bytes into it (a multiple of
// kDescramblePieceMultiple), so that a reader descrambles each piece of a file as it comes in.
bool DescrambleSummed(std::span<uint8_t> range, const uint8_t seeds[3], uint8_t& sum, uint64_t offset = 0);
// Every stride of the scrambling divides this.
constexpr size_t kDescramblePieceMultiple = 21;

// The sum of the whole body as the descramble pass left it, taken in the same walk: the verify then sums only
// the bytes past the parsed end, not the parsed body a second time.
struct DescrambledBody {
    bool summed = false;
    uint8_t sum = 0;
};

// The loaders' passes over the image held by `cursor`:
// - DescrambleDataFile: false when the image is shorter than its head (damage); otherwise, unless
//   the file is plain, descrambles the body with the seeds at 0, 3 and 9, and leaves the
//   position at the end of the head. `body` receives what the verify needs of the walk.
// - VerifyDataFile: after the body has been parsed up to the cursor's position, checks the sum
//   when any seed byte is not zero (see ScrambleDataFile for a failure). `body` is the descramble's, and the
//   image's bytes must not have changed since.
// - DescrambleGameDat: the "Game.dat" form, seeds at 0, 8 and 6, no verify.
bool DescrambleDataFile(DataFileBuffer& cursor, DataFileHead head, char kindLetter, DescrambledBody& body);
void VerifyDataFile(DataFileBuffer& cursor, DataFileHead head, const std::string& fileName,
                    const DescrambledBody& body);
bool DescrambleGameDat(DataFileBuffer& cursor, const std::string& fileName);

// Writers' side. WritePlainHead puts the letters into a zero head. SealDataFile stores the body's
// checksum, scrambles the body with `seeds` and fills the head with generator bytes around the
// seed and check bytes (the save writer's form; the second and third check bytes are 0).
void WritePlainHead(std::span<uint8_t> image, DataFileHead head, char kindLetter);
void SealDataFile(std::span<uint8_t> image, DataFileHead head, const uint8_t seeds[3], CrtRandom& generator);
// Three seed bytes drawn from `generator`, drawn again while all three are zero.
void DrawDataFileSeeds(CrtRandom& generator, uint8_t seeds[3]);

// Receives the damaged-file message instead of the error report (fuzzers and tools keep quiet
// this way); the exit follows either way. Empty restores the error report.
using DataFileDamageReporter = std::function<void(const std::string& message)>;
void SetDataFileDamageReporter(DataFileDamageReporter reporter);

} // namespace tarn
