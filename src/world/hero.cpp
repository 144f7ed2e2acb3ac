// Hero: its defaults, its party, its refresh and the record of its steps.
#include "world/hero.h"

#include "shell/runtime.h"

namespace tarn {

Hero::Hero() : Hero(CurrentRuntime().gameBasicInfo, CurrentRuntime().systemState.heroShadow) {}

Hero::Hero(const GameBasicInfo& info, int16_t heroShadow) : Character(info) {
    ApplyGameSettings(info);
    SetGraphic("");
    isHero = true;
    slideAlways = true;
    extraBytes[0] = static_cast<uint8_t>(heroShadow);
    loadedShadow = -1;
    movedThisFrame = false;
    trail.clear();
    route.commands.clear();
    party.reserve(kPartySize);
    for (int32_t i = 0; i < kPartySize; ++i) {
        Character& member = party.emplace_back(info);
        member.passThrough = true;
        member.isPartyMember = true;
        member.id = -3 - i;
    }
}

void Hero::Refresh() {
    opacity = 255;
    blendMode = 0;
}

void Hero::RecordStep(int32_t d) {
    if (lockstep)
        lastHeroStep = d;
    else
        trail.insert(trail.begin(), d);
    movedThisFrame = true;
}

} // namespace tarn
