// Constants of the data-file head and its scrambling, shared by the readers and the writers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarn::data_file_format {

// 10-byte head ("Game.dat", "CommonEvent.dat", "TileSetData.dat", database ".dat" files).
constexpr size_t kShortHeadSize = 10;
constexpr size_t kShortLetterPositions[4] = {1, 4, 5, 7}; // "T", "A", "R", "N"
constexpr size_t kShortKindPosition = 8;
// 20-byte head (map files, save files): letters and kind letter at 10..14.
constexpr size_t kLongHeadSize = 20;
constexpr size_t kLongLetterPositions[4] = {10, 11, 12, 13};
constexpr size_t kLongKindPosition = 14;
constexpr char kLetters[4] = {'T', 'A', 'R', 'N'};
constexpr char kKindCommonEvent = 'C';
constexpr char kKindOther = 'M';

// Seeds and check bytes of a scrambled head (both lengths).
constexpr size_t kSeedPositions[3] = {0, 3, 9};
constexpr size_t kCheckPositions[3] = {2, 6, 8};
// "Game.dat" takes its seeds from other places and carries no checksum.
constexpr size_t kGameDatSeedPositions[3] = {0, 8, 6};

// Scrambling: seed k walks the range with stride kStrides[k] and exclusive-ors each visited byte
// with (rand() >> kRandShifts[k]) & 0xFF. The first pass covers every byte; the later, sparser
// passes keep descrambling cheap. Frozen by the golden vectors of the tests: they define saves.
constexpr size_t kStrides[3] = {1, 3, 7};
constexpr int kRandShifts[3] = {0, 4, 7};

// Bound on the ".broken" rename attempts when the file cannot be moved at all.
constexpr int kMaxRenameAttempts = 16;

} // namespace tarn::data_file_format
