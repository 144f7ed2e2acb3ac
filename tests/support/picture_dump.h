// DumpPictures: the picture list as JSON, each picture's fields in the record's order (tests and tarn-script).
#pragma once

#include "presentation/picture_manager.h"
#include "support/json.h"

namespace tarn::test {

// `{"count": n, "pictures": [{"image": 0, ...}, ...]}`. Texts are strings when they are printable ASCII,
// else `{"hex": "..."}` of their bytes, as the game builder takes them.
Json DumpPictures(const PictureManager& manager);

} // namespace tarn::test
