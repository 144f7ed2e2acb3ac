// Fuzz target: the image decoders' entry point (PNG, JPEG, TIFF, BMP) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graphics/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A smaller limit than the player's keeps each run fast; the bound checks are the same.
    static bool limited = (tarn::SetImageSizeLimit({512, 64 * 1024}), true);
    (void)limited;
    tarn::RgbaImage image;
    std::string error;
    if (tarn::DecodeImage(data, size, image, &error)) {
        // A decoded image always fills its size exactly.
        if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) __builtin_trap();
    }
    return 0;
}
