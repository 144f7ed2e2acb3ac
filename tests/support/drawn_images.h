// Images drawn by code for built games: tilesets, autotiles, character sheets, window pieces, faces,
// icons, panoramas, fogs and title backdrops, each in the layout the player cuts it by.
#pragma once

#include "image_writer.h"
#include "json.h"

namespace tarn::test {

// The image that a builder entry with "draw" describes (the kinds and their members are listed in
// tests/support/README.md). The same entry always gives the same pixels. Throws JsonError on an unknown
// kind or a size out of range.
TestImage DrawImage(const Json& spec);

} // namespace tarn::test
