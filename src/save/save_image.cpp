// Writing a save image in two passes and sealing it; parsing one into records with the loader's verdicts.
#include "save/save_image.h"

#include <algorithm>
#include <span>

#include "data/data_file_head.h"
#include "save/save_format.h"

namespace tarn {

SaveSection ReplaySaveSection() {
    // Saves store no record (flag 0), whichever snapshot is written: the live record is the one the
    // format names, and it is not stored either.
    return {"replay", [](SaveRecords&, SaveBuffer& buffer) { ReplayRecord::WriteSave(buffer); },
            [](SaveRecords& records, SaveBuffer& buffer, bool) { return records.replay->ReadSave(buffer); }};
}

SaveLayout StandardSaveLayout() {
    SaveSection map{"map", [](SaveRecords& records, SaveBuffer& buffer) { records.mapState->WriteSave(buffer); },
                    [](SaveRecords& records, SaveBuffer& buffer, bool intoLive) {
                        return records.mapState->ReadSave(buffer, intoLive);
                    }};
    SaveSection system{
        "system", [](SaveRecords& records, SaveBuffer& buffer) { records.systemState->WriteSave(buffer); },
        [](SaveRecords& records, SaveBuffer& buffer, bool intoLive) {
            return records.systemState->ReadSave(buffer, intoLive);
        }};
    SaveSection variables{
        "variables", [](SaveRecords& records, SaveBuffer& buffer) { records.variables->WriteSave(buffer); },
        [](SaveRecords& records, SaveBuffer& buffer, bool intoLive) {
            return records.variables->ReadSave(buffer, intoLive);
        }};
    SaveSection hero{"hero", [](SaveRecords& records, SaveBuffer& buffer) { records.hero->WriteSave(buffer); },
                     [](SaveRecords& records, SaveBuffer& buffer, bool) { return records.hero->ReadSave(buffer); }};
    SaveSection pictures{
        "pictures", [](SaveRecords& records, SaveBuffer& buffer) { records.pictures->WriteSave(buffer); },
        [](SaveRecords& records, SaveBuffer& buffer, bool intoLive) {
            return records.pictures->ReadSave(buffer, intoLive);
        }};
    // The database's block readers and writers work on the save buffer itself.
    SaveSection database{"database", [](SaveRecords& records, SaveBuffer&) { records.variableDatabase->WriteSave(); },
                         [](SaveRecords& records, SaveBuffer&, bool) { return records.variableDatabase->ReadSave(); }};
    return {map, system, variables, hero, pictures, database, ReplaySaveSection()};
}

SaveLayout& TheSaveLayout() {
    static SaveLayout layout = StandardSaveLayout();
    return layout;
}

namespace {

void WriteWholeFile(SaveBuffer& buffer, SaveRecords& records, std::string_view title, const SaveLayout& layout,
                    int16_t version) {
    buffer.Skip(kSaveHeadSize);
    buffer.WriteU8(SaveMarker);
    // `WriteSaveHeader`.
    WriteText16(buffer, title);
    SaveFileVersion() = version;
    buffer.WriteI16(version);
    // `WriteBody`.
    for (const SaveSection& section : layout)
        section.write(records, buffer);
    if (records.systemState) records.systemState->reservedValue24 = 1;
    buffer.WriteU8(SaveMarker);
}

} // namespace

std::vector<uint8_t> WriteSaveImage(SaveBuffer& buffer, SaveRecords& records, std::string_view title,
                                    const uint8_t seeds[3], CrtRandom& filler, const SaveLayout& layout,
                                    int16_t version) {
    // Two passes: the first measures, the second writes into a buffer of that size (and 100 spare bytes),
    // which then leaves the cursor without a copy.
    buffer.StartMeasure();
    WriteWholeFile(buffer, records, title, layout, version);
    buffer.StartWrite(buffer.Position() + 100);
    WriteWholeFile(buffer, records, title, layout, version);
    std::vector<uint8_t> image = std::move(buffer.Bytes());
    image.resize(buffer.Position());
    buffer.Release();
    SealDataFile(image, DataFileHead::Long, seeds, filler);
    return image;
}

void SaveImageDescrambler::WalkTo(size_t end) {
    end = std::min(end, buffer_.Size());
    if (end <= kSaveHeadSize + done_) return;
    if (!started_) {
        for (int i = 0; i < 3; ++i)
            seeds_[i] = buffer_.Data()[kSaveSeedPositions[i]];
        started_ = true;
    }
    std::span<uint8_t> piece(buffer_.Data() + kSaveHeadSize + done_, end - kSaveHeadSize - done_);
    uint8_t pieceSum = 0;
    scrambled_ = DescrambleSummed(piece, seeds_, pieceSum, done_);
    sum_ = static_cast<uint8_t>(sum_ + pieceSum);
    done_ += piece.size();
}

void SaveImageDescrambler::Arrived(size_t bytes) {
    // Pieces end on multiples of the strides, so that the next one starts where every pass visits.
    if (bytes < kSaveHeadSize) return;
    const size_t body = bytes - kSaveHeadSize;
    WalkTo(bytes - body % kDescramblePieceMultiple);
}

std::optional<uint8_t> SaveImageDescrambler::Finish() {
    WalkTo(buffer_.Size());
    if (!scrambled_) return std::nullopt;
    return sum_;
}

SaveParseResult ParseSaveImage(SaveBuffer& buffer, std::string_view title, SaveRecords& target, bool intoLive,
                               const SaveLayout& layout, SaveImageDescrambler* arriving) {
    SaveParseResult result;
    buffer.ClearShortRead();
    std::span<uint8_t> image(buffer.Data(), buffer.Size());
    // The sum of the whole body comes with the descrambling; the check below takes off the bytes left unread.
    SaveImageDescrambler whole(buffer);
    const std::optional<uint8_t> bodySum = (arriving ? *arriving : whole).Finish();
    buffer.SetPosition(kSaveHeadSize);
    const uint8_t marker = buffer.ReadU8();
    if (buffer.ShortRead()) return {SaveParseOutcome::TooShort, {}};
    if (marker != SaveMarker) return {SaveParseOutcome::Damaged, {}};
    // `CheckSaveIdentity`.
    std::string stored;
    if (!ReadText16(buffer, stored)) return {SaveParseOutcome::HeaderCut, {}};
    const int16_t version = buffer.ReadI16();
    if (buffer.ShortRead()) return {SaveParseOutcome::HeaderCut, {}};
    SaveFileVersion() = version;
    if (stored != title) return {SaveParseOutcome::OtherGame, std::move(stored)};
    // `ReadBody`: every section in order; a refused count leaves the rest to the bytes-left verdict.
    for (const SaveSection& section : layout)
        if (!buffer.ShortRead()) section.read(target, buffer, intoLive);
    if (buffer.ShortRead()) return {SaveParseOutcome::Damaged, {}};
    if (buffer.Position() + kSaveTrailingSlack < buffer.Size()) return {SaveParseOutcome::Damaged, {}};
    const uint8_t end = buffer.ReadU8();
    if (buffer.ShortRead()) return {SaveParseOutcome::EndMarkerMissing, {}};
    if (end != SaveMarker) return {SaveParseOutcome::Damaged, {}};
    // A wrong check byte is damage like any other: one bad slot must not end the game.
    if (bodySum) {
        const uint8_t parsedSum = static_cast<uint8_t>(*bodySum - ByteSum(image.subspan(buffer.Position())));
        if (parsedSum != image[kSaveCheckPositions[0]]) return {SaveParseOutcome::Damaged, {}};
    }
    result.outcome = SaveParseOutcome::Loaded;
    return result;
}

} // namespace tarn
