// The stored map event: MapEventData with its EventPages and their PageConditions, and their stored form.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/move_route.h"
#include "data/shared_text.h"
#include "data/small_byte_list.h"

namespace tarn {

class DataFileBuffer;

// The trigger and up to four start conditions of a page.
struct PageCondition {
    uint8_t trigger = 0; // EventTrigger: 0 action key, 1 autorun, 2 parallel, 3 hero touch, 4 contact
    std::array<uint8_t, 4> comparisons{0x20, 0x20, 0x20, 0x20}; // bit 0 in use, bits 4..7 operator
    std::array<int32_t, 4> leftOperands{};
    std::array<int32_t, 4> rightOperands{};

    bool Read(DataFileBuffer& cursor);
    bool Write(DataFileBuffer& cursor) const;
    bool operator==(const PageCondition&) const = default;
};

struct EventPage {
    static constexpr size_t kMaxGraphicFileBytes = 511; // stored length at most 512

    EventPage();
    // A page about to be read, without the blank command that the read replaces (a map's pages are most of its
    // allocations). A read that fails before the command list gives it that command, so that a damaged page is
    // left as a fresh one would be.
    struct ForReading {};
    explicit EventPage(ForReading) {}

    // Graphic part.
    int32_t tileGraphic = -1; // 0 or more: a tile of the tileset's base image; -1: the graphic file
    SharedText graphicFile;   // pages read from one map share their equal names
    uint8_t direction = 2;
    uint8_t pattern = 1;
    uint8_t opacity = 255;
    uint8_t blendMode = 0;

    PageCondition conditions;
    MoveRoute movement;
    int32_t commandCount = 0; // as stored; the writer stores the list's size
    CommandList commands;
    // [0] shadow number (255 none), [1] and [2] horizontal and vertical reach of the triggers.
    SmallByteList extraBytes{0, 0, 0};

    // Inserts a default command at `position`, clamped to the command count field.
    bool InsertBlankCommand(int32_t position);

    // `texts`, when given, gives the graphic file (the map reader's pool, shared by the map's pages).
    bool Read(DataFileBuffer& cursor, SharedTextPool* texts = nullptr);
    bool ReadGraphic(DataFileBuffer& cursor, SharedTextPool* texts = nullptr);
    bool Write(DataFileBuffer& cursor) const;
    bool WriteGraphic(DataFileBuffer& cursor) const;
    bool operator==(const EventPage&) const = default;
};

struct MapEventData {
    static constexpr size_t kMaxNameBytes = 511; // stored length at most 512

    // One default page, built in place (a list initialised from a page would build it and then copy it).
    explicit MapEventData(int32_t eventId = -1) : id(eventId) { pages.emplace_back(); }
    // A record for Read alone, made without its default page: Read then gives it its pages in one block
    // (the default page when the stored count is 0 or less), ending as a fresh record read would.
    struct ForReading {};
    explicit MapEventData(ForReading) : id(-1) {}

    int32_t id;
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t pageCount = 1; // pages the stored record holds; the writer writes this many
    SmallByteList extraBytes;
    std::vector<EventPage> pages;

    void Assign(const MapEventData& other) { *this = other; }
    bool SetId(int32_t newId) {
        id = newId;
        return true;
    }

    // One map-event record into this (freshly constructed) event. False on damage, with the
    // cursor's short-read flag set. `texts` as for EventPage::Read.
    bool Read(DataFileBuffer& cursor, SharedTextPool* texts = nullptr);
    bool ReadHead(DataFileBuffer& cursor);
    // False when the event does not fit its stored form (the page count field larger than the
    // page list, a name too long, a command too large).
    bool Write(DataFileBuffer& cursor) const;
    bool WriteHead(DataFileBuffer& cursor) const;
    bool operator==(const MapEventData&) const = default;
};

} // namespace tarn
