// MapStateLink: the running map, hero and party as the variable store and the interpreters reach them.
#pragma once

#include <cstdint>

#include "events/store_links.h"

namespace tarn {

// Holds nothing: every call reads the current Runtime's map state and hero, so the link stays
// right across resets (which replace those records in place) and never dangles. It stands apart
// from MapState because the record's fields `ScrollX`/`ScrollY` take the names of the link's getters.
class MapStateLink final : public link::MapState {
public:
    int32_t CurrentMapNumber() const override;
    int32_t Width() const override;
    int32_t Height() const override;
    bool LoopsHorizontally() const override;
    bool LoopsVertically() const override;
    int32_t ScrollX() const override;
    int32_t ScrollY() const override;
    void SetScrollX(int32_t quarterPixels) override;
    void SetScrollY(int32_t quarterPixels) override;
    link::Character* FindEvent(int32_t number) override;
    link::Character* GetHero() override;
    int32_t PartyMemberCount() const override;
    link::Character* GetPartyMember(int32_t k) override;
    int32_t EventCount() const override;
    link::Character* EventAt(int32_t index) override;
    int32_t TileAt(int32_t x, int32_t y, int32_t layer) const override;
    int32_t TileTagAt(int32_t x, int32_t y) const override;
    int32_t LayerTileTagAt(int32_t x, int32_t y, int32_t layer) const override;
    bool IsTilePassable(int32_t x, int32_t y) const override;
    bool IsCellPassable(int32_t x, int32_t y) const override;
    void GatherParty() override;
};

} // namespace tarn
