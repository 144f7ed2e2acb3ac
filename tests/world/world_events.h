// Stored map events with pages and conditions, made in memory for the world's event tests.
#pragma once

#include <cstdint>
#include <vector>

#include "data/map_event_data.h"

namespace tarn::test {

// One page condition: operator byte (bit 0 enabled, high nibble the comparison), left and right ids.
struct Condition {
    uint8_t op;
    int32_t left;
    int32_t right;
};

// A page of `trigger` with up to four conditions and `commandCount` plain commands.
inline EventPage MakePage(uint8_t trigger, const std::vector<Condition>& conditions = {}, int32_t commandCount = 1) {
    EventPage page;
    page.conditions.trigger = trigger;
    for (size_t i = 0; i < conditions.size() && i < 4; ++i) {
        page.conditions.comparisons[i] = conditions[i].op;
        page.conditions.leftOperands[i] = conditions[i].left;
        page.conditions.rightOperands[i] = conditions[i].right;
    }
    page.commands.assign(static_cast<size_t>(commandCount), EventCommand({0}));
    page.commandCount = commandCount;
    return page;
}

// A stored event at tile (x, y) with the given pages.
inline MapEventData MakeStoredEvent(int32_t id, int32_t x, int32_t y, std::vector<EventPage> pages) {
    MapEventData stored(id);
    stored.x = x;
    stored.y = y;
    stored.pageCount = static_cast<int32_t>(pages.size());
    stored.pages = std::move(pages);
    return stored;
}

// Operator bytes: enabled with the comparison in the high nibble.
constexpr uint8_t Op(int comparison) {
    return static_cast<uint8_t>(comparison << 4 | 1);
}

} // namespace tarn::test
