// Map headers and map data: the map-file reader and writer, layer sizing and the event slots.
#include "data/map_data.h"

#include <algorithm>

#include "data/data_file_head.h"
#include "data/game_data_messages.h"
#include "data/record_io.h"

namespace tarn {
namespace {
constexpr size_t kMinEventBytes = 1 + 4 + 4 + 5 + 4 + 4 + 4 + 4 + 1;
// The writer's spare room beyond the measured size, which also holds the head, the format
// number and the two marker bytes that the measuring pass leaves out.
constexpr size_t kSaveReserve = 10120000;
} // namespace

MapHeader::MapHeader() : name(NoneText()) {}

bool MapHeader::Read(DataFileBuffer& cursor) {
    if (!ReadStringWithin(cursor, name, kMaxNameBytes + 1)) return false;
    tileSetNumber = cursor.ReadI32();
    width = cursor.ReadI32();
    height = cursor.ReadI32();
    eventCount = cursor.ReadI32();
    return !cursor.ShortRead();
}

bool MapHeader::Write(DataFileBuffer& cursor) const {
    if (!FitsCapacity(name, kMaxNameBytes + 1)) return false;
    cursor.WriteString(name);
    cursor.WriteI32(tileSetNumber);
    cursor.WriteI32(width);
    cursor.WriteI32(height);
    cursor.WriteI32(eventCount);
    return true;
}

MapData::MapData() {
    ResizeLayers(true, 0, 0);
}

void MapData::Clear() {
    eventIdTable.fill(0);
    header = MapHeader();
    // The layers keep their columns until they are sized again, so that a map read again into this
    // record reuses them rather than allocate a column at a time.
    events.clear();
}

void MapData::SizeLayersForReading() {
    const auto width = static_cast<size_t>(header.width);
    const auto height = static_cast<size_t>(header.height);
    for (auto& layer : layers) {
        layer.resize(width);
        for (auto& column : layer)
            column.resize(height);
    }
}

bool MapData::ResizeLayers(bool all, int32_t oldWidth, int32_t oldHeight) {
    const size_t width = static_cast<size_t>(std::max(header.width, 0));
    const size_t height = static_cast<size_t>(std::max(header.height, 0));
    // Cells outside the old size (all of them with `all`) become new cells; the others keep their tiles.
    const size_t keptWidth = all ? 0 : static_cast<size_t>(std::max(oldWidth, 0));
    const size_t keptHeight = static_cast<size_t>(std::max(oldHeight, 0));
    for (auto& layer : layers) {
        layer.resize(width);
        for (size_t x = 0; x < width; ++x) {
            auto& column = layer[x];
            if (x >= keptWidth) {
                column.assign(height, kNewCellTile);
            } else {
                column.resize(height, kNewCellTile);
                std::fill(column.begin() + static_cast<ptrdiff_t>(std::min(keptHeight, height)), column.end(),
                          kNewCellTile);
            }
        }
    }
    return true;
}

int32_t MapData::FindEventIndex(int32_t id) const {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

bool MapData::Load(const std::string& gameDataFolder, const std::string& fileName) {
    const std::string path = gameDataFolder + fileName;
    DataFileBuffer& cursor = TheDataFileBuffer();
    if (fileName.empty() || !LoadDataFile(path, cursor)) {
        ShowMapFileMissing(fileName, path);
        return false;
    }
    return LoadFromCursor(cursor, fileName, path);
}

bool MapData::LoadFromCursor(DataFileBuffer& cursor, const std::string& fileName, const std::string& reportPath) {
    Clear();
    DescrambledBody body;
    DescrambleDataFile(cursor, DataFileHead::Long, 'M', body);
    auto fail = [&] {
        ShowMapDataBroken(fileName);
        Clear();
        ResizeLayers(true, 0, 0);
        cursor.Release();
        return false;
    };
    cursor.SetPosition(kHeadSize);
    formatNumber = cursor.ReadI32();
    if (cursor.ReadU8() != kStartByte || cursor.ShortRead()) return fail();
    if (!header.Read(cursor)) return fail();
    // Sizes that cannot be real (nothing to lay out, or more cells than the file holds) are damage.
    const uint64_t cells = static_cast<uint64_t>(std::max(header.width, 0)) * std::max(header.height, 0);
    if (header.width <= 0 || header.height <= 0 || cells * 3 * 4 > cursor.Remaining()) return fail();
    // Every cell is read next, so the layers are sized without being filled with new cells first.
    SizeLayersForReading();
    for (auto& layer : layers)
        for (auto& column : layer)
            ReadI32Array(cursor, column.data(), column.size());
    if (header.eventCount > 0 && static_cast<uint64_t>(header.eventCount) * kMinEventBytes > cursor.Remaining())
        return fail();
    events.reserve(static_cast<size_t>(std::max(header.eventCount, 0)));
    cursor.ShareImage();  // the pages' scripts keep their stored bytes until they run
    SharedTextPool texts; // the map's pages share their equal graphic files
    for (int32_t i = 0; i < header.eventCount; ++i) {
        events.emplace_back(MapEventData::ForReading{});
        if (!events.back().Read(cursor, &texts)) return fail();
    }
    // The list is kept sorted by id; equal ids keep their file order.
    auto byId = [](const MapEventData& a, const MapEventData& b) { return a.id < b.id; };
    if (!std::is_sorted(events.begin(), events.end(), byId)) std::stable_sort(events.begin(), events.end(), byId);
    cursor.ReadU8(); // end byte, not examined
    if (cursor.ShortRead()) return fail();
    VerifyDataFile(cursor, DataFileHead::Long, reportPath, body);
    cursor.Release();
    return true;
}

bool MapData::WriteBody(DataFileBuffer& cursor) const {
    if (header.width < 0 || header.height < 0 || header.eventCount < 0 ||
        header.eventCount > static_cast<int32_t>(events.size()))
        return false;
    for (const auto& layer : layers) {
        if (layer.size() != static_cast<size_t>(header.width)) return false;
        for (const auto& column : layer)
            if (column.size() != static_cast<size_t>(header.height)) return false;
    }
    if (!header.Write(cursor)) return false;
    for (const auto& layer : layers)
        for (const auto& column : layer)
            for (int32_t cell : column)
                cursor.WriteI32(cell);
    for (int32_t i = 0; i < header.eventCount; ++i)
        if (!events[static_cast<size_t>(i)].Write(cursor)) return false;
    return true;
}

std::vector<uint8_t> MapData::SaveImage() const {
    DataFileBuffer cursor;
    cursor.StartMeasure();
    if (!WriteBody(cursor)) return {};
    const size_t measured = cursor.Position();
    // The measured body plus the head, the format number and the two marker bytes.
    cursor.StartWrite(measured + kHeadSize + 4 + 2);
    cursor.Skip(kHeadSize);
    cursor.WriteI32(kFormatNumber);
    cursor.WriteU8(kStartByte);
    WriteBody(cursor);
    cursor.WriteU8(kEndByte);
    std::vector<uint8_t> image = std::move(cursor.Bytes());
    image.resize(cursor.Position());
    WritePlainHead(image, DataFileHead::Long, 'M');
    return image;
}

size_t MapData::LowestFreeIdPosition(int32_t& id) const {
    // Walk the sorted list from id 0 and take the first number it skips.
    id = 0;
    size_t position = 0;
    while (position < events.size() && events[position].id <= id) {
        if (events[position].id == id) ++id;
        ++position;
    }
    return position;
}

int32_t MapData::InsertAtFreeId(MapEventData event, int32_t x, int32_t y) {
    int32_t id = 0;
    const size_t position = LowestFreeIdPosition(id);
    event.SetId(id);
    event.x = x;
    event.y = y;
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(position), std::move(event));
    header.eventCount += 1;
    return id;
}

int32_t MapData::AddEventAt(int32_t x, int32_t y) {
    for (const auto& event : events)
        if (event.x == x && event.y == y) return 2;
    if (x < 0 || y < 0 || x >= header.width || y >= header.height) return 0;
    int32_t id = 0;
    LowestFreeIdPosition(id);
    if (id >= kEventIdLimit) return 3;
    InsertAtFreeId(MapEventData(id), x, y);
    return 1;
}

bool MapData::RemoveEvent(int32_t id) {
    const int32_t index = FindEventIndex(id);
    if (index < 0) return false;
    events.erase(events.begin() + index);
    if (id >= 0 && id < kEventIdLimit) eventIdTable[static_cast<size_t>(id)] = 0;
    header.eventCount -= 1;
    return true;
}

int32_t MapData::CopyEvent(int32_t id, int32_t x, int32_t y) {
    const int32_t index = FindEventIndex(id);
    if (index < 0) return 0;
    return InsertAtFreeId(events[static_cast<size_t>(index)], x, y);
}

int32_t MapData::InsertEvent(const MapEventData& event, int32_t x, int32_t y) {
    return InsertAtFreeId(event, x, y);
}

} // namespace tarn
