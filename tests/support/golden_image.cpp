// Golden-image comparison: decode the committed PNG and compare within the stated tolerance.
#include "golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "image_writer.h"
#include "platform/graphics/image_codec.h"
#include "platform/graphics/image_save.h"

namespace tarn::test {

// A pixel's difference is the largest of its four channel differences. For example, RGBA (10, 20,
// 30, 255) against (12, 20, 26, 255) differs by 4.
std::string CompareWithGolden(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height,
                              int channelTolerance, double outlierShare) {
    // A name without '/' lies under graphics: "tiles" gives DATA/graphics/tiles.png, while
    // "ui/menu" gives DATA/ui/menu.png.
    std::string path = std::string(TARN_TEST_DATA_DIR) + "/" +
                       (name.find('/') == std::string::npos ? "graphics/" + name : name) + ".png";
    const char* update = std::getenv("TARN_UPDATE_GOLDEN");
    // Only the exact value "1" switches to rewriting; the golden is then replaced from these
    // pixels and no comparison is made.
    if (update && std::strcmp(update, "1") == 0) {
        if (!SavePngFile(path, rgba.data(), width, height, true, 9)) return "cannot write " + path;
        return {};
    }
    // A missing file reads as no bytes and is reported with the same message as a file that fails
    // to decode.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    RgbaImage golden;
    if (!DecodeImage(bytes.data(), bytes.size(), golden)) return "missing or damaged golden " + path;
    if (golden.width != width || golden.height != height) return "golden size differs: " + path;
    int outliers = 0, worst = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < width * height; ++i) {
        int diff = 0;
        for (int c = 0; c < 4; ++c)
            diff = std::max(diff, std::abs(int(rgba[i * 4 + c]) - int(golden.pixels[i * 4 + c])));
        if (diff > channelTolerance) {
            // Pixels are visited in row-major order, so the first outlier is the topmost, then
            // leftmost, one.
            if (outliers++ == 0) firstX = i % width, firstY = i / width;
            worst = std::max(worst, diff);
        }
    }
    // The share is of all pixels: at 100 x 100 with 0.01, up to 100 pixels may exceed the
    // tolerance.
    if (outliers > outlierShare * width * height) {
        std::string actual = name;
        // Slashes become underscores, so "ui/menu" writes ui_menu.actual.png in the working
        // directory.
        std::replace(actual.begin(), actual.end(), '/', '_');
        actual += ".actual.png";
        SavePngFile(actual, rgba.data(), width, height, true, 9);
        return name + ": " + std::to_string(outliers) + " pixels differ (worst " + std::to_string(worst) +
               ", first at " + std::to_string(firstX) + "," + std::to_string(firstY) + "); actual image in " + actual;
    }
    return {};
}

} // namespace tarn::test
