// FontIconCache: the kit font handles of rich text by slot, edge, anti-aliasing and pixel size, the game's
// font faces, and the text icons.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// One instance lives in the Runtime for the whole run; the reset point sets it up again. It owns the font
// handles it created (all dropped together by ResetFonts through the kit) and the icon images.
class FontIconCache {
public:
    static constexpr int kSlots = 5;
    static constexpr int kEdges = 6;
    static constexpr int kMaxSize = 400;

    // Faces and character sets from "Game.dat", the default face chain, the font mode.
    void Setup();
    // Makes sure fontHandles[slot][edge][antiAlias][size] holds a handle and answers it (antiAlias -1:
    // the default). Slot, edge and size are clamped to the table.
    int GetFont(int32_t slot, int32_t size, int32_t weight, int32_t edge, int32_t antiAlias);
    // The handle for a resolved anti-alias flag (0 or 1), 0 when none was made.
    int Handle(int32_t slot, int32_t edge, int32_t antiAlias, int32_t size) const;
    void ResetFonts();
    // (Re)loads the text icons from the list file, else from the icon files of "BasicData".
    void LoadIcons();
    // Icon n's handle, or 0 when there is none.
    int IconHandle(int32_t n) const;
    // Deletes the icon images (shut-down of a test's kit).
    void ReleaseIcons();

    std::array<std::array<std::array<std::vector<int>, 2>, kEdges>, kSlots> fontHandles;
    int32_t plainFontType = 0;
    int32_t edgeFontType = 0;
    int32_t createdCount = 0;
    std::array<int32_t, 4> charsets{};
    int32_t defaultAntiAlias = 0;
    std::string defaultFace;
    std::array<std::string, 4> faces;
    std::vector<int> iconHandles;
    std::vector<int32_t> iconWidths;
    std::vector<int32_t> iconHeights;
    int32_t fontPercent = 100;
};

// The icon files of a folder listing, in the order they load: "icon" and up to three characters before
// ".png", then "icon" and up to four (kept only from 1000), each group in byte order of the names;
// names compare without regard to case. The numbers are read by atoi rules.
std::vector<std::pair<std::string, int32_t>> MatchIconFiles(std::vector<std::string> names);

} // namespace tarn
