// Reading and writing of map-event, page and page-condition records.
#include "data/map_event_data.h"

#include <algorithm>

#include "data/record_io.h"

namespace tarn {
namespace {
constexpr uint8_t kEventStart = 111;
constexpr uint8_t kEventEnd = 112;
constexpr int32_t kHeadMark = 12345;
constexpr uint8_t kPageStart = 121;
constexpr uint8_t kPageEnd = 122;
// The smallest page record: markers, graphic part, conditions, route settings and three counts.
constexpr size_t kMinPageBytes = 1 + 4 + 5 + 4 + 1 + 4 + 32 + 10 + 4 + 4 + 1;

// An extra-byte list: grown to the stored count when shorter, never shortened.
bool ReadExtraBytes(SmallByteList& bytes, DataFileBuffer& cursor) {
    int32_t count = 0;
    if (!ReadCount(cursor, count)) return false;
    if (bytes.size() < static_cast<size_t>(count)) bytes.resize(static_cast<size_t>(count));
    return cursor.ReadBytes(bytes.data(), static_cast<size_t>(count));
}

void WriteExtraBytes(const SmallByteList& bytes, DataFileBuffer& cursor) {
    cursor.WriteI32(static_cast<int32_t>(bytes.size()));
    cursor.WriteBytes(bytes.data(), bytes.size());
}
} // namespace

bool PageCondition::Read(DataFileBuffer& cursor) {
    trigger = cursor.ReadU8();
    for (auto& comparison : comparisons)
        comparison = cursor.ReadU8();
    for (auto& operand : leftOperands)
        operand = cursor.ReadI32();
    for (auto& operand : rightOperands)
        operand = cursor.ReadI32();
    return !cursor.ShortRead();
}

bool PageCondition::Write(DataFileBuffer& cursor) const {
    cursor.WriteU8(trigger);
    for (uint8_t comparison : comparisons)
        cursor.WriteU8(comparison);
    for (int32_t operand : leftOperands)
        cursor.WriteI32(operand);
    for (int32_t operand : rightOperands)
        cursor.WriteI32(operand);
    return true;
}

EventPage::EventPage() {
    InsertBlankCommand(0);
}

bool EventPage::InsertBlankCommand(int32_t position) {
    const int32_t limit = std::min(commandCount, static_cast<int32_t>(commands.size()));
    position = std::clamp(position, 0, std::max(limit, 0));
    commands.insert(commands.begin() + position, EventCommand());
    return true;
}

bool EventPage::ReadGraphic(DataFileBuffer& cursor, SharedTextPool* texts) {
    tileGraphic = cursor.ReadI32();
    std::string_view file;
    const bool ok = ReadStringViewWithin(cursor, file, kMaxGraphicFileBytes + 1);
    graphicFile = texts ? texts->Intern(file) : SharedText(file);
    if (!ok) return false;
    direction = cursor.ReadU8();
    pattern = cursor.ReadU8();
    opacity = cursor.ReadU8();
    blendMode = cursor.ReadU8();
    return !cursor.ShortRead();
}

bool EventPage::WriteGraphic(DataFileBuffer& cursor) const {
    if (!FitsCapacity(graphicFile, kMaxGraphicFileBytes + 1)) return false;
    cursor.WriteI32(tileGraphic);
    cursor.WriteString(graphicFile);
    cursor.WriteU8(direction);
    cursor.WriteU8(pattern);
    cursor.WriteU8(opacity);
    cursor.WriteU8(blendMode);
    return true;
}

bool EventPage::Read(DataFileBuffer& cursor, SharedTextPool* texts) {
    cursor.ReadU8(); // page start, not examined
    bool ok = ReadGraphic(cursor, texts) && conditions.Read(cursor);
    if (ok) {
        ReadMoveRoute(movement, cursor); // an over-long route is skipped as the stored form says
        ok = !cursor.ShortRead();
    }
    if (!ok) {
        if (commands.empty()) InsertBlankCommand(0); // made for reading: the blank command a page starts with
        return false;
    }
    if (!ReadCommandList(commands, commandCount, cursor)) return false;
    if (!ReadExtraBytes(extraBytes, cursor)) return false;
    cursor.ReadU8(); // page end, not examined
    return !cursor.ShortRead();
}

bool EventPage::Write(DataFileBuffer& cursor) const {
    cursor.WriteU8(kPageStart);
    if (!WriteGraphic(cursor) || !conditions.Write(cursor) || !WriteMoveRoute(movement, cursor)) return false;
    // The stored count is the list's size, whatever the count field says.
    if (!WriteCommandList(commands, cursor)) return false;
    WriteExtraBytes(extraBytes, cursor);
    cursor.WriteU8(kPageEnd);
    return true;
}

bool MapEventData::ReadHead(DataFileBuffer& cursor) {
    cursor.ReadI32(); // head mark, not examined
    id = cursor.ReadI32();
    if (!ReadStringWithin(cursor, name, kMaxNameBytes + 1)) return false;
    x = cursor.ReadI32();
    y = cursor.ReadI32();
    pageCount = cursor.ReadI32();
    return ReadExtraBytes(extraBytes, cursor);
}

bool MapEventData::WriteHead(DataFileBuffer& cursor) const {
    if (!FitsCapacity(name, kMaxNameBytes + 1)) return false;
    cursor.WriteI32(kHeadMark);
    cursor.WriteI32(id);
    cursor.WriteString(name);
    cursor.WriteI32(x);
    cursor.WriteI32(y);
    cursor.WriteI32(pageCount);
    WriteExtraBytes(extraBytes, cursor);
    return true;
}

bool MapEventData::Read(DataFileBuffer& cursor, SharedTextPool* texts) {
    cursor.ReadU8(); // record start, not examined
    if (!ReadHead(cursor)) return false;
    // Page 0 is the constructor's; a stored count of 0 or less keeps it. A record made for reading has
    // no page yet and makes page 0 here.
    if (pageCount > 0 && static_cast<uint64_t>(pageCount) * kMinPageBytes > cursor.Remaining()) {
        MarkDamaged(cursor);
        return false;
    }
    const bool madeForReading = pages.empty();
    pages.reserve(pages.size() + static_cast<size_t>(std::max(pageCount, 1)) - (madeForReading ? 0 : 1));
    if (madeForReading && pageCount <= 0) pages.emplace_back();
    for (int32_t i = 0; i < pageCount; ++i) {
        if (i > 0 || madeForReading) pages.emplace_back(EventPage::ForReading{});
        if (!pages[static_cast<size_t>(i)].Read(cursor, texts)) return false;
    }
    cursor.ReadU8(); // record end, not examined
    return !cursor.ShortRead();
}

bool MapEventData::Write(DataFileBuffer& cursor) const {
    // The page count field decides how many pages are stored; it may not promise more than exist.
    if (pageCount > static_cast<int32_t>(pages.size())) return false;
    cursor.WriteU8(kEventStart);
    if (!WriteHead(cursor)) return false;
    for (int32_t i = 0; i < pageCount; ++i)
        if (!pages[static_cast<size_t>(i)].Write(cursor)) return false;
    cursor.WriteU8(kEventEnd);
    return true;
}

} // namespace tarn
