// The map scene's drawing side: its sprites, tile view and scroll layers rebuilt, the map drawn with its
// characters in depth order, and the per-frame steps that feed the draw.
#include <algorithm>

#include "platform/graphics/gfx.h"
#include "shell/runtime.h"
#include "world/map_scene.h"

namespace tarn {

// Each call makes new sprites for the hero, one per party slot and one per map event, then
// re-initialises the map view, panorama and fog. Event sprite i is bound to index i of the events
// list as it stands now, so a later change in the event count leaves the two lists apart until the
// next rebuild.
void MapScene::RebuildSprites() {
    const Runtime& runtime = runtime_;
    heroSprite = CharacterSprite(SpriteSubject{SpriteSubject::Hero, 0});
    partySprites.clear();
    // One sprite per slot up to kPartySize, whether or not a member fills that slot.
    for (int32_t i = 0; i < Hero::kPartySize; ++i)
        partySprites.emplace_back(SpriteSubject{SpriteSubject::Party, i});
    eventSprites.clear();
    for (size_t i = 0; i < runtime.mapState.events.size(); ++i)
        eventSprites.emplace_back(SpriteSubject{SpriteSubject::Event, static_cast<int32_t>(i)});
    mapView.Init();
    panorama.InitPanorama();
    fog.InitFog();
}

void MapScene::UpdateScrollLayers() {
    panorama.ScrollPanorama();
    fog.ScrollFog();
}

void MapScene::TakeViewScroll() {
    // Whole pixels toward zero, as the frame hands them to the view.
    mapView.viewScrollX = runtime_.mapState.ScrollX / 4;
    mapView.viewScrollY = runtime_.mapState.ScrollY / 4;
}

void MapScene::ReloadEventSheets() {
    // The sprite list and the events list can differ in length, so only the indices present in
    // both are reloaded.
    const size_t count = std::min(eventSprites.size(), runtime_.mapState.events.size());
    for (size_t i = 0; i < count; ++i)
        eventSprites[i].LoadCharacterSheet();
}

void MapScene::DrawMapScene() {
    Runtime& runtime = runtime_;
    const SystemState& state = runtime.systemState;
    state.ApplyTone(false, false, nullptr);
    panorama.DrawPanorama();
    runtime.pictureManager.DrawLayer(-2);
    state.ApplyTone(false, false, nullptr);
    mapView.DrawTiles(0, -1);
    // Only picture layer -1 uses the filtering option; the mode goes back to 0 before the
    // characters and the later tile passes.
    GfxSetFilterMode(runtime.gameBasicInfo.option(ImageFiltering));
    runtime.pictureManager.DrawLayer(-1);
    GfxSetFilterMode(0);
    state.ApplyTone(false, false, nullptr);
    drawOrder.BuildRowBuckets();
    // ApplyTone may write into these three values; the same brightness is then set before every
    // draw item.
    std::array<int32_t, 3> brightness{255, 255, 255};
    state.ApplyTone(false, false, &brightness);
    for (;;) {
        GfxSetBrightness(brightness[0], brightness[1], brightness[2]);
        // Ids of 0 or more are event indices, kDrawHero is the hero, the nine ids from
        // kDrawFirstParty downward are party slots, and ids at or below kDrawLastMarker start a
        // middle tile pass. Any other id draws nothing.
        const int32_t id = drawOrder.NextDrawItem(mapView.viewScrollY);
        if (id == kDrawEnd) break;
        if (id >= 0) {
            // An event index with no sprite is skipped.
            if (static_cast<size_t>(id) < eventSprites.size()) eventSprites[static_cast<size_t>(id)].DrawCharacterSprite();
        } else if (id == kDrawHero) {
            heroSprite.DrawCharacterSprite();
        } else if (id <= kDrawFirstParty && id > kDrawFirstParty - 9) {
            // kDrawFirstParty gives slot 0 and kDrawFirstParty - 1 gives slot 1; slots beyond the
            // built sprites are skipped.
            const size_t slot = static_cast<size_t>(kDrawFirstParty - id);
            if (slot < partySprites.size()) partySprites[slot].DrawCharacterSprite();
        } else if (id <= kDrawLastMarker) {
            // The pass argument is -id - 1000, so id -1003 passes 3. The negation is done in 64
            // bits so that INT32_MIN cannot overflow.
            mapView.DrawTiles(1, static_cast<int32_t>(-int64_t{id} - 1000));
        }
    }
    // The top tile pass follows all characters, and the fog is drawn last, over everything.
    mapView.DrawTiles(2, -1);
    fog.DrawFog();
}

} // namespace tarn
