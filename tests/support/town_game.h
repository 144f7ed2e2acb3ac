// A small map-drawing game for whole runs: a town map drawn from built images.
#pragma once

#include <string>

namespace tarn::test {

struct TownGameOptions {
    bool images = true;   // false leaves every image file out: the same game draws nothing but the clear
    bool walking = false; // the townsfolk walk at random (else they stand still, for screenshots)
    int folk = 40;        // townsfolk events
};

// The game's spec (the tarn-build format): a 40 x 30 town map on a tileset with
// water and road autotiles and priority trees, a panorama from the map list, a multiply fog and the four
// followers' sheets set by an autorun common event, and townsfolk with sheets, shadows, opacity 160 and
// add blend mixed. The hero starts at tile (20, 15).
std::string TownGameSpec(const TownGameOptions& options = {});

} // namespace tarn::test
