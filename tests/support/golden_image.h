// Comparison of rendered pixels with committed golden PNGs (under tests/data).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

// Every channel of every pixel may differ by at most `channelTolerance`, except that up to
// `outlierShare` of the pixels (edge pixels that a rasteriser may place differently) may differ
// more. With TARN_UPDATE_GOLDEN=1 the golden file is (re)written from the pixels instead and the
// comparison passes. `name` is a path under tests/data without ".png"; a bare name lies in
// tests/data/graphics. On a mismatch the pixels are written beside the build as NAME.actual.png.
// Answers an empty string on success, else what differs.
std::string CompareWithGolden(const std::string& name, const std::vector<uint8_t>& rgba, int width, int height,
                              int channelTolerance = 3, double outlierShare = 0.01);

} // namespace tarn::test
