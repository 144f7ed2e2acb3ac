// MapStateLink: the link's calls on the current Runtime's map state and hero.
#include "world/map_state_link.h"

#include "shell/runtime.h"

namespace tarn {

namespace {

tarn::MapState& Map() {
    return CurrentRuntime().mapState;
}

} // namespace

int32_t MapStateLink::CurrentMapNumber() const {
    return Map().mapNumber;
}

int32_t MapStateLink::Width() const {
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
    return &CurrentRuntime().hero;
}

int32_t MapStateLink::PartyMemberCount() const {
    return static_cast<int32_t>(CurrentRuntime().hero.party.size());
}

link::Character* MapStateLink::GetPartyMember(int32_t k) {
    Hero& hero = CurrentRuntime().hero;
    if (k < 1 || k > static_cast<int32_t>(hero.party.size())) return nullptr;
    return &hero.party[static_cast<size_t>(k - 1)];
}

} // namespace tarn
