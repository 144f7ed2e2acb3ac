// Writers of the game-data files for tests and the game builder.
#include "game_data_writer.h"

#include "data/data_file_format.h"
#include "data/map_event_data.h"

namespace tarn::test {
namespace {

// Writes the count as a 32-bit number, then each string in order; an empty list is just a count of
// 0.
void WriteStrings(const std::vector<std::string>& list, DataFileBuffer& cursor) {
    cursor.WriteI32(static_cast<int32_t>(list.size()));
    for (const auto& text : list)
        cursor.WriteString(text);
}

// Same layout as WriteStrings: a 32-bit count, then each value as a 32-bit number.
void WriteNumbers(const std::vector<int32_t>& list, DataFileBuffer& cursor) {
    cursor.WriteI32(static_cast<int32_t>(list.size()));
    for (int32_t value : list)
        cursor.WriteI32(value);
}

} // namespace

// Fails only when WriteCommonEventRecord's command list cannot be written, which leaves the cursor
// part-way through the record. Each optional block opens with its marker. The last block written
// repeats that same marker to close the record, so a `blocks` above 4 behaves like 4.
bool WriteCommonEventRecord(DataFileBuffer& cursor, const CommonEvent& event, int blocks) {
    cursor.WriteU8(CommonEvent::kRecordStart);
    cursor.WriteI32(event.number);
    cursor.WriteU8(event.trigger);
    cursor.WriteI32(event.conditionVariable);
    cursor.WriteI32(event.conditionValue);
    cursor.WriteU8(event.optionByte1);
    cursor.WriteU8(event.optionByte2);
    cursor.WriteString(event.name);
    if (!WriteCommandList(event.commands, cursor)) return false;
    cursor.WriteI32(static_cast<int32_t>(event.byteList.size()));
    cursor.WriteBytes(event.byteList.data(), event.byteList.size());
    // The text follows only a non-empty byte list, so an event with no bytes drops its text.
    if (!event.byteList.empty()) cursor.WriteString(event.text);
    // Zero or negative `blocks` ends the record with its own end byte instead of a block marker.
    if (blocks <= 0) {
        cursor.WriteU8(CommonEvent::kEndWithoutBlocks);
        return true;
    }
    cursor.WriteU8(CommonEvent::kBlockMarker[0]);
    WriteStrings(event.block1Texts, cursor);
    cursor.WriteI32(static_cast<int32_t>(event.block1Bytes.size()));
    cursor.WriteBytes(event.block1Bytes.data(), event.block1Bytes.size());
    cursor.WriteI32(static_cast<int32_t>(event.block1TextLists.size()));
    for (const auto& list : event.block1TextLists)
        WriteStrings(list, cursor);
    cursor.WriteI32(static_cast<int32_t>(event.block1NumberLists.size()));
    for (const auto& list : event.block1NumberLists)
        WriteNumbers(list, cursor);
    WriteNumbers(event.block1Numbers, cursor);
    // Stopping after block 1 closes it by repeating the block 1 marker. Otherwise the block 2
    // marker follows directly.
    if (blocks == 1) {
        cursor.WriteU8(CommonEvent::kBlockMarker[0]);
        return true;
    }
    cursor.WriteU8(CommonEvent::kBlockMarker[1]);
    cursor.WriteI32(event.block2Number);
    // Exactly kSelfVariableNames strings are written, with no count in front, so the reader must
    // expect that fixed number.
    for (size_t slot = 0; slot < CommonEvent::kSelfVariableNames; ++slot)
        cursor.WriteString(event.selfVariableNames[slot]);
    if (blocks == 2) {
        cursor.WriteU8(CommonEvent::kBlockMarker[1]);
        return true;
    }
    cursor.WriteU8(CommonEvent::kBlockMarker[2]);
    cursor.WriteString(""); // block 3's string is dropped by the reader
    if (blocks == 3) {
        cursor.WriteU8(CommonEvent::kBlockMarker[2]);
        return true;
    }
    cursor.WriteU8(CommonEvent::kBlockMarker[3]);
    cursor.WriteString(event.block4Text);
    cursor.WriteI32(event.resultSlot);
    cursor.WriteU8(CommonEvent::kBlockMarker[3]);
    return true;
}

// Levels 1 and 2 store only the first 8 image names. Both the tags and the flags are stored as a
// count followed by the items.
bool WriteTileSetRecord(DataFileBuffer& cursor, const TileSet& set, TileSetFormat level) {
    const size_t imageCount = level == TileSetFormat::Level3 ? TileSet::kImageCount : 8;
    cursor.WriteString(set.name);
    for (size_t i = 0; i < imageCount; ++i)
        cursor.WriteString(set.imageFiles[i]);
    cursor.WriteU8(TileSet::kSeparator);
    cursor.WriteI32(static_cast<int32_t>(set.tags.size()));
    cursor.WriteBytes(set.tags.data(), set.tags.size());
    cursor.WriteU8(TileSet::kSeparator);
    cursor.WriteI32(static_cast<int32_t>(set.flags.size()));
    for (uint32_t flag : set.flags) {
        // A flag above 0xFF at level 1 returns false after the earlier flags are already written.
        // The caller then discards the file.
        if (level != TileSetFormat::Level1) {
            cursor.WriteU32(flag);
        } else if (flag > 0xFF) {
            return false;
        } else {
            cursor.WriteU8(static_cast<uint8_t>(flag));
        }
    }
    return true;
}

// Only the gameDat flag differs from the default head options.
HeadOptions GameDatHead(bool scrambled) {
    HeadOptions head;
    head.gameDat = true;
    head.scrambled = scrambled;
    return head;
}

HeadOptions CommonEventHead(bool scrambled) {
    HeadOptions head;
    head.kind = data_file_format::kKindCommonEvent;
    head.scrambled = scrambled;
    return head;
}

HeadOptions TileSetHead(bool scrambled) {
    HeadOptions head;
    head.scrambled = scrambled;
    return head;
}

HeadOptions MapHead(bool scrambled) {
    HeadOptions head;
    // Map files use the long head form. The other three kinds keep the default head form.
    head.head = DataFileHead::Long;
    head.scrambled = scrambled;
    return head;
}

std::vector<uint8_t> MakeGameDat(const GameBasicInfo& info, const HeadOptions& head, bool endCheck) {
    constexpr size_t headSize = data_file_format::kShortHeadSize;
    // A missing hidden entry becomes an empty string, which gives empty tables and no hidden
    // bytes. The string is still written in the strings list as well.
    const std::string hidden = info.strings.size() > HiddenString ? info.strings[HiddenString] : std::string();
    // Positions in the file are absolute; the body is laid out behind a head of headSize bytes:
    // the lists, table 1, table 2, the hidden bytes, then the end-check byte.
    auto writeLists = [&](DataFileBuffer& cursor, uint32_t endCheckAt, uint32_t firstTable) {
        cursor.Skip(headSize);
        cursor.WriteI32(static_cast<int32_t>(info.options.size()));
        cursor.WriteBytes(info.options.data(), info.options.size());
        cursor.WriteI32(static_cast<int32_t>(info.strings.size()));
        for (const auto& text : info.strings)
            cursor.WriteString(text);
        // Each position or size here has a fixed width, so the zero placeholders of the measuring
        // pass take the same room as the real values.
        cursor.WriteU32(endCheckAt);
        cursor.WriteI32(static_cast<int32_t>(hidden.size()));
        cursor.WriteI32(static_cast<int32_t>(info.numbers.size()));
        for (int16_t value : info.numbers)
            cursor.WriteI16(value);
        cursor.WriteU32(firstTable);
        // The second table begins right after the first table, 2 bytes per hidden byte.
        cursor.WriteU32(static_cast<uint32_t>(firstTable + 2 * hidden.size()));
    };
    DataFileBuffer cursor;
    // The first pass only measures, to learn where the lists end. The second pass writes with the
    // real positions.
    cursor.StartMeasure();
    writeLists(cursor, 0, 0);
    const size_t firstTable = cursor.Position();
    // Each table holds 2 bytes per hidden byte. For example, if the lists end at 100 and the
    // hidden string has 3 bytes, table 1 is 100..105, table 2 is 106..111, the hidden bytes are at
    // 112..114, and the end check is at 115.
    const size_t hiddenAt = firstTable + 4 * hidden.size();
    const size_t endCheckAt = hiddenAt + hidden.size();
    if (endCheckAt > 0xFFFF) return {}; // the tables hold 16-bit positions
    // The buffer is endCheckAt + 1 bytes long, so the end-check byte is its last byte.
    cursor.StartWrite(endCheckAt + 1);
    writeLists(cursor, static_cast<uint32_t>(endCheckAt), static_cast<uint32_t>(firstTable));
    std::vector<uint8_t> image = cursor.Bytes();
    for (size_t i = 0; i < hidden.size(); ++i) {
        // Each position is split over the two tables, so both take part in the sum.
        const uint16_t position = static_cast<uint16_t>(hiddenAt + i);
        // Splits the position into a third and the remainder, both stored little-endian. For
        // example, 112 gives part 37 and rest 75, and these sum back to 112.
        const uint16_t part = static_cast<uint16_t>(position / 3);
        const uint16_t rest = static_cast<uint16_t>(position - part);
        const size_t second = firstTable + 2 * hidden.size();
        image[firstTable + 2 * i] = static_cast<uint8_t>(part);
        image[firstTable + 2 * i + 1] = static_cast<uint8_t>(part >> 8);
        image[second + 2 * i] = static_cast<uint8_t>(rest);
        image[second + 2 * i + 1] = static_cast<uint8_t>(rest >> 8);
        image[hiddenAt + i] = static_cast<uint8_t>(hidden[i]);
    }
    image[endCheckAt] = endCheck ? GameBasicInfo::kEndCheckByte : 0;
    // The reserved head bytes are cut off, and the rest goes to MakeDataFile as the body.
    return MakeDataFile(std::span<const uint8_t>(image).subspan(headSize), head);
}

std::vector<uint8_t> MakeCommonEventDat(const CommonEventList& list, int blocks, const HeadOptions& head) {
    // Gives every event the same block count.
    return MakeCommonEventDat(list, std::vector<int>(static_cast<size_t>(list.size()), blocks), head);
}

std::vector<uint8_t> MakeCommonEventDat(const CommonEventList& list, const std::vector<int>& blocksPerEvent,
                                        const HeadOptions& head) {
    auto blocks = [&](int32_t i) {
        // An index beyond blocksPerEvent gets all 4 blocks.
        return static_cast<size_t>(i) < blocksPerEvent.size() ? blocksPerEvent[static_cast<size_t>(i)] : 4;
    };
    bool fits = true;
    const std::vector<uint8_t> body = WriteImage([&](DataFileBuffer& cursor) {
        cursor.WriteU8(CommonEventList::kListMarker);
        cursor.WriteI32(list.size());
        for (int32_t i = 0; i < list.size(); ++i)
            fits = WriteCommonEventRecord(cursor, list[i], blocks(i)) && fits;
        // The list marker both opens and closes the list.
        cursor.WriteU8(CommonEventList::kListMarker);
    });
    return fits ? MakeDataFile(body, head) : std::vector<uint8_t>();
}

std::vector<uint8_t> MakeCommonFile(const std::vector<CommonEvent>& events, int blocks) {
    bool fits = true;
    std::vector<uint8_t> image = WriteImage([&](DataFileBuffer& cursor) {
        cursor.WriteI32(CommonEventList::kImportMagic);
        cursor.WriteI32(static_cast<int32_t>(events.size()));
        for (const auto& event : events)
            fits = WriteCommonEventRecord(cursor, event, blocks) && fits;
    });
    // Returns the raw image without MakeDataFile, or empty if any record did not fit.
    return fits ? image : std::vector<uint8_t>();
}

std::vector<uint8_t> MakeTileSetDat(const TileSetList& list, TileSetFormat level, const HeadOptions& head) {
    bool fits = true;
    const std::vector<uint8_t> body = WriteImage([&](DataFileBuffer& cursor) {
        cursor.WriteU8(TileSetVersionByte(level));
        // The count comes from GetCount, while the records come from each entry of `sets`.
        cursor.WriteI32(list.GetCount());
        for (const auto& set : list.sets)
            fits = WriteTileSetRecord(cursor, set, level) && fits;
        cursor.WriteU8(TileSetList::kEndMarker);
    });
    return fits ? MakeDataFile(body, head) : std::vector<uint8_t>();
}

std::vector<uint8_t> MakeMapFile(const MapData& map, const HeadOptions& head) {
    std::vector<uint8_t> image = map.SaveImage();
    // An empty image stays empty. An unscrambled map is returned exactly as SaveImage lays it out,
    // including its own head.
    if (image.empty() || !head.scrambled) return image;
    // For a scrambled map, SaveImage's head of kHeadSize bytes is dropped and MakeDataFile builds
    // the file from the rest.
    return MakeDataFile(std::span<const uint8_t>(image).subspan(MapData::kHeadSize), head);
}

} // namespace tarn::test
