// GraphicCache: the system images the map scene and rich text draw, by file name, each cut into pieces
// once; the loader of divided images outside the cache; and the device-restore sequences.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tarn {

// One instance lives in the Runtime. It owns every handle in it: entry 0 of an image is the whole image,
// entries 1.. its pieces row by row (views sharing its pixels). Other records keep image numbers, which
// stay valid until ReleaseAllGraphics; they reach handles only through Handle(), which is bounds-checked.
// An image's list may hold the whole image alone (a split below 1 or pieces of 0 pixels) or nothing (an
// image that no longer decodes after a reload): callers check PieceCount before reading a piece.
class GraphicCache {
public:
    // Mode 1: a and b are the piece width and height in pixels; otherwise the pieces across and down.
    // True when the image is in the cache afterwards (also when it already was, and for an empty name).
    bool LoadGraphic(const std::string& name, int32_t a, int32_t b, int32_t mode);
    // Reloads every image from its file: mode 0 into its handles, mode 1 made and cut again.
    bool ReLoadGraphic(int32_t mode);
    // Deletes every handle and forgets every image. Always true.
    bool ReleaseAllGraphics();

    // The image number of a name, -1 when it is not held.
    int32_t ImageNumber(const std::string& name) const;
    // Entry `entry` of image `image`, -1 when either is out of range.
    int Handle(int32_t image, int32_t entry) const;
    // The whole image's handle of a name, -1 when it is not held.
    int WholeImageHandle(const std::string& name) const;
    // Entries in an image's list (the whole image and its pieces), 0 for a bad number.
    int32_t PieceCount(int32_t image) const;
    int32_t ImageCount() const { return static_cast<int32_t>(handles.size()); }

    std::map<std::string, int32_t> nameIndex;
    std::vector<std::vector<int>> handles;
    std::vector<int32_t> piecesAcross;
    std::vector<int32_t> piecesDown;
};

// Loads an image outside the cache; the caller owns the handles. With a piece list and nx or ny above 1
// the list becomes the whole image followed by the pieces. Answers the whole image's handle or -1.
int LoadDividedGraphic(const std::string& name, int32_t nx, int32_t ny, std::vector<int>* pieces, bool quiet);

// What the kit calls after the graphics device was made again, and the full reload after a window-mode
// or scale change. Each runs the restore steps whose records exist.
void OnGraphicsRestored();
void ReloadAllGraphics();

} // namespace tarn
