// MapStateLink: the link's calls on the current Runtime's map state and hero.
#include "world/map_state_link.h"

#include "shell/runtime.h"

namespace tarn {

namespace {

// Nothing is cached: each call fetches the map state of the current Runtime.
tarn::MapState& Map() {
    return CurrentRuntime().mapState;
}

} // namespace

int32_t MapStateLink::CurrentMapNumber() const {
    return Map().mapNumber;
}

int32_t MapStateLink::Width() const {
    // With no map loaded, the size reads 0 rather than whatever header was last read.
    return Map().mapNumber == -1 ? 0 : Map().Width();
}

int32_t MapStateLink::Height() const {
    return Map().mapNumber == -1 ? 0 : Map().Height();
}

bool MapStateLink::LoopsHorizontally() const {
    return Map().loopHorizontal;
}

bool MapStateLink::LoopsVertically() const {
    return Map().loopVertical;
}

int32_t MapStateLink::ScrollX() const {
    return Map().ScrollX;
}

int32_t MapStateLink::ScrollY() const {
    return Map().ScrollY;
}

void MapStateLink::SetScrollX(int32_t quarterPixels) {
    Map().ScrollX = quarterPixels;
}

void MapStateLink::SetScrollY(int32_t quarterPixels) {
    Map().ScrollY = quarterPixels;
}

link::Character* MapStateLink::FindEvent(int32_t number) {
    return Map().FindEvent(number);
}

link::Character* MapStateLink::GetHero() {
    // The pointer leads into the current Runtime's hero record.
    return &CurrentRuntime().hero;
}

int32_t MapStateLink::PartyMemberCount() const {
    return static_cast<int32_t>(CurrentRuntime().hero.party.size());
}

link::Character* MapStateLink::GetPartyMember(int32_t k) {
    Hero& hero = CurrentRuntime().hero;
    // k counts from 1: with two members only k = 1 and 2 give a member, and 0 or any larger k
    // gives null.
    if (k < 1 || k > static_cast<int32_t>(hero.party.size())) return nullptr;
    return &hero.party[static_cast<size_t>(k - 1)];
}

int32_t MapStateLink::EventCount() const {
    return Map().EventCount();
}

link::Character* MapStateLink::EventAt(int32_t index) {
    std::vector<MapEvent>& events = Map().events;
    // Unlike MapState's index accessors, this one checks bounds and answers null outside the list.
    if (index < 0 || index >= static_cast<int32_t>(events.size())) return nullptr;
    return &events[static_cast<size_t>(index)];
}

int32_t MapStateLink::TileAt(int32_t x, int32_t y, int32_t layer) const {
    return Map().TileAt(x, y, layer);
}

int32_t MapStateLink::TileTagAt(int32_t x, int32_t y) const {
    return Map().TileTagAt(x, y);
}

int32_t MapStateLink::LayerTileTagAt(int32_t x, int32_t y, int32_t layer) const {
    // An empty cell gives TileAt -1, which lies outside the tag table, so TagOf reads 0.
    return Map().TagOf(Map().TileAt(x, y, layer));
}

bool MapStateLink::IsTilePassable(int32_t x, int32_t y) const {
    // Calls the full test with direction 0 and step size 0.
    return Map().IsTilePassable(x, y, 0, 0);
}

bool MapStateLink::IsCellPassable(int32_t x, int32_t y) const {
    return Map().IsCellPassable(x, y);
}

void MapStateLink::GatherParty() {
    CurrentRuntime().hero.GatherParty();
}

} // namespace tarn
