// The save file as bytes: the ordered table of body sections, the image writer and the pure parse core.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/crt_random.h"
#include "data/data_file_buffer.h"
#include "save/save_format.h"
#include "save/save_snapshot.h"

namespace tarn {

// One body section: its writer (both passes write the same bytes) and its reader (false on a short
// read or a refused count; the loader judges the file by the short-read flag and the bytes left, not
// by this answer). `intoLive` tells a reader that it fills the live game (images load, the generator
// is reseeded) rather than a snapshot.
struct SaveSection {
    std::string name;
    std::function<void(SaveRecords& records, SaveBuffer& buffer)> write;
    std::function<bool(SaveRecords& records, SaveBuffer& buffer, bool intoLive)> read;
};

// The body in file order: map state, system state, variable store, hero and party, pictures, variable
// database, replay record. Every section works on the save buffer (TheSaveBuffer), which all saves and
// loads use. Tests install their own sections.
using SaveLayout = std::vector<SaveSection>;
SaveLayout StandardSaveLayout();
SaveSection ReplaySaveSection();
// The layout every save and load uses (tests replace it).
SaveLayout& TheSaveLayout();

// Writes the whole file in two passes over `buffer` (measure, then write) and seals it: the body is
// scrambled with `seeds` (all zero: stored plain, check byte 0) and the head filled from `filler`.
// Sets system value 24 of the records written to 1 during the body, as the saved game is then sound.
// The player writes the current version; the game builder also writes older ones, whose files hold only
// the fields their version had (texts keep the current form of the stored codes).
std::vector<uint8_t> WriteSaveImage(SaveBuffer& buffer, SaveRecords& records, std::string_view title,
                                    const uint8_t seeds[3], CrtRandom& filler, const SaveLayout& layout,
                                    int16_t version = kSaveFormatVersion);

// What a parse found, one per row of the loader's failure table.
enum class SaveParseOutcome {
    Loaded,           // whole and sound
    TooShort,         // no first marker (fewer than 21 bytes)
    HeaderCut,        // title or version cut short
    Damaged,          // bad marker, body cut short, more than 200 bytes left, wrong check byte
    EndMarkerMissing, // the file ends exactly before the end marker
    OtherGame,        // the title of another game
};

struct SaveParseResult {
    SaveParseOutcome outcome = SaveParseOutcome::TooShort;
    std::string storedTitle; // for OtherGame
};

// Descrambles the image that `buffer` holds in place, piece by piece as its bytes arrive (ReadWholeFile's
// `arrived`), each piece while it is still in the cache, and takes the body's sum in the same walk.
class SaveImageDescrambler {
public:
    explicit SaveImageDescrambler(SaveBuffer& buffer) : buffer_(buffer) {}
    // The image holds its first `bytes` bytes now.
    void Arrived(size_t bytes);
    // Descrambles what is left of the image; the sum of the whole plain body, or none when the file is stored
    // plain (all seeds zero) or holds no whole head.
    std::optional<uint8_t> Finish();

private:
    void WalkTo(size_t end);
    SaveBuffer& buffer_;
    bool started_ = false;
    bool scrambled_ = false;
    uint8_t seeds_[3] = {0, 0, 0};
    size_t done_ = 0; // body bytes descrambled
    uint8_t sum_ = 0;
};

// The pure core of every load: descrambles the image held by `buffer` in place (or finishes `arriving`, which
// has descrambled it as it was read), checks its markers and title against `title`, reads the body sections
// into `target` and verifies the check byte. Touches nothing else. `buffer` is left at the end of what was
// read.
SaveParseResult ParseSaveImage(SaveBuffer& buffer, std::string_view title, SaveRecords& target, bool intoLive,
                               const SaveLayout& layout, SaveImageDescrambler* arriving = nullptr);

} // namespace tarn
