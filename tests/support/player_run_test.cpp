// The comparisons of whole runs: every changed, added or missing value of a dump is named, and the part of a
// screen kept as a golden is the one asked for.
#include <gtest/gtest.h>

#include "support/player_run.h"

namespace tarn::test {
namespace {

// Each case compares `before` with its `after` dump and expects the exact text: one line per
// difference, indented by two spaces, with ints shown as numbers and strings as "hex:" followed by
// their hex. An empty string therefore shows as "hex:" with nothing after it.
TEST(PlayerRunComparison, EveryChangedAddedOrMissingValueIsNamed) {
    const VariableDump before = ParseVariableDump(
        R"({"ints": {"2000000": 5, "2000001": -7, "9000028": 12}, "strings": {"3000000": {"hex": "6b657074"}}})");
    struct Case {
        const char* name;
        const char* after;
        const char* lines;
    } const cases[] = {
        {"the same", R"({"ints": {"2000000": 5, "2000001": -7, "9000028": 12}, "strings": {"3000000": {"hex": "6b657074"}}})",
         ""},
        {"an int changed and one gone",
         R"({"ints": {"2000000": 6, "9000028": 12}, "strings": {"3000000": {"hex": "6b657074"}}})",
         "  2000000: 5 -> 6\n  2000001: -7 -> none\n"},
        {"a string changed and one added",
         R"({"ints": {"2000000": 5, "2000001": -7, "9000028": 12}, "strings": {"3000000": {"hex": ""}, "3000001": {"hex": "41"}}})",
         "  3000000: hex:6b657074 -> hex:\n  3000001: none -> hex:41\n"},
        {"a skipped value", R"({"ints": {"2000000": 5, "2000001": -7, "9000028": 99}, "strings": {"3000000": {"hex": "6b657074"}}})",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The skip answers true for 9000028 alone. So the change of that id from 12 to 99 in "a
        // skipped value" yields the empty text.
        EXPECT_EQ(DumpDifferences(before, ParseVariableDump(c.after), [](int32_t id) { return id == 9000028; }),
                  c.lines);
    }
    // Without a skip, the same dump as the skipped case must name its one change.
    EXPECT_EQ(DumpDifferences(before, ParseVariableDump(cases[3].after)), "  9000028: 12 -> 99\n");
}

TEST(PlayerRunComparison, AGoldenAreaKeepsItsRectangleAtItsStep) {
    RgbaImage image;
    image.width = 5;
    image.height = 4;
    // Pixel i gets red value i, so with width 5 the pixel at (x, y) has red 5*y + x. The reds of a
    // crop then tell exactly which pixels it kept.
    for (int i = 0; i < 20; ++i)
        image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(i), 0, 0, 255});
    auto reds = [](const RgbaImage& part) {
        std::vector<int> values;
        for (size_t i = 0; i < part.pixels.size(); i += 4)
            values.push_back(part.pixels[i]);
        return values;
    };
    // Traced examples: step 2 over the whole image takes x 0, 2, 4 of rows 0 and 2, giving reds 0,
    // 2, 4, 10, 12, 14 in a 3 by 2 image. The area at (3, 2) sized 9 by 9 is cut to the 2 by 2
    // left before the edges. A width of 0 with a height of 3 keeps full rows 0 to 2.
    struct Case {
        GoldenArea area;
        int width, height;
        std::vector<int> reds;
    } const cases[] = {
        {{}, 5, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {{1, 1, 3, 2, 1}, 3, 2, {6, 7, 8, 11, 12, 13}},
        {{0, 0, 0, 0, 2}, 3, 2, {0, 2, 4, 10, 12, 14}},
        {{3, 2, 9, 9, 1}, 2, 2, {13, 14, 18, 19}}, // clipped at the edges
        {{0, 0, 0, 3, 1}, 5, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        const RgbaImage part = CropImage(image, c.area);
        EXPECT_EQ(part.width, c.width);
        EXPECT_EQ(part.height, c.height);
        EXPECT_EQ(reds(part), c.reds);
    }
}

} // namespace
} // namespace tarn::test
