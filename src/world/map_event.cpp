// MapEvent: construction from the stored event, and copies that keep its interpreter on its own commands.
#include "world/map_event.h"

#include <utility>

namespace tarn {

MapEvent::MapEvent(int32_t eventMapNumber, const MapEventData& storedEvent)
    : mapNumber(eventMapNumber), stored(storedEvent) {
    id = storedEvent.id;
    erased = false;
    passThrough = true;
    PlaceAt(storedEvent.x, storedEvent.y, 0);
}

MapEvent::MapEvent(const MapEvent& other)
    : Character(other), mapNumber(other.mapNumber), ownInterpreter(other.ownInterpreter), activePage(other.activePage),
      page(other.page), trigger(other.trigger), startRequested(other.startRequested), stored(other.stored),
      commands(other.commands), eraseRemaining(other.eraseRemaining), eraseTotal(other.eraseTotal),
      eraseStartOpacity(other.eraseStartOpacity) {
    FollowCommands(&other.commands);
}

MapEvent::MapEvent(MapEvent&& other) noexcept
    : Character(std::move(other)), mapNumber(other.mapNumber), ownInterpreter(std::move(other.ownInterpreter)),
      activePage(other.activePage), page(std::move(other.page)), trigger(other.trigger),
      startRequested(other.startRequested), stored(std::move(other.stored)), commands(std::move(other.commands)),
      eraseRemaining(other.eraseRemaining), eraseTotal(other.eraseTotal), eraseStartOpacity(other.eraseStartOpacity) {
    FollowCommands(&other.commands);
}

MapEvent& MapEvent::operator=(const MapEvent& other) {
    if (this == &other) return *this;
    Character::operator=(other);
    mapNumber = other.mapNumber;
    ownInterpreter = other.ownInterpreter;
    activePage = other.activePage;
    page = other.page;
    trigger = other.trigger;
    startRequested = other.startRequested;
    stored = other.stored;
    commands = other.commands;
    eraseRemaining = other.eraseRemaining;
    eraseTotal = other.eraseTotal;
    eraseStartOpacity = other.eraseStartOpacity;
    FollowCommands(&other.commands);
    return *this;
}

MapEvent& MapEvent::operator=(MapEvent&& other) noexcept {
    if (this == &other) return *this;
    Character::operator=(std::move(other));
    mapNumber = other.mapNumber;
    ownInterpreter = std::move(other.ownInterpreter);
    activePage = other.activePage;
    page = std::move(other.page);
    trigger = other.trigger;
    startRequested = other.startRequested;
    stored = std::move(other.stored);
    commands = std::move(other.commands);
    eraseRemaining = other.eraseRemaining;
    eraseTotal = other.eraseTotal;
    eraseStartOpacity = other.eraseStartOpacity;
    FollowCommands(&other.commands);
    return *this;
}

void MapEvent::FollowCommands(const CommandList* from) {
    for (Interpreter& interpreter : ownInterpreter)
        interpreter.FollowCommandList(from, &commands);
}

} // namespace tarn
