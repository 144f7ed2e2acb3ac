// The glyph atlas: fixed-size coverage pages packed in shelves, whole pages recycled least recently
// used first, with the changed area of each page kept for upload to a texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// A place in the atlas. `epoch` is the page's epoch when it was placed: a page that is recycled
// gets a new epoch, so an old place is recognisably gone.
struct AtlasSlot {
    int page = -1;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    uint64_t epoch = 0;
};

struct AtlasRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

class GlyphAtlas {
public:
    GlyphAtlas(int pageSize, int maxPages);

    int PageSize() const { return pageSize_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    int MaxPages() const { return maxPages_; }

    // Starts a new use (one draw call): pages touched from here on count as used most recently.
    void BeginUse() { ++tick_; }

    // Finds room for a width x height image (one pixel of padding is kept around it). Opens a page
    // while fewer than the maximum exist, else recycles the least recently used page. Fails (page -1)
    // only for an image larger than a page.
    AtlasSlot Allocate(int width, int height);

    // Copies `pixels` (width x height of the slot) into the slot and marks the area changed.
    void Write(const AtlasSlot& slot, const uint8_t* pixels);

    // Whether the slot still holds what was written (its page was not recycled since); marks the
    // page as used now.
    bool Valid(const AtlasSlot& slot);

    const uint8_t* PagePixels(int page) const { return pages_[static_cast<size_t>(page)].pixels.data(); }
    uint64_t PageEpoch(int page) const { return pages_[static_cast<size_t>(page)].epoch; }

    // The area of `page` changed since the last call (empty when none); clears it.
    AtlasRect TakeChanged(int page);
    // Marks every page wholly changed (a new drawing back end has none of them).
    void MarkAllChanged();
    void MarkPageChanged(int page);

    // Recycles every page (the glyphs are rasterised again on demand).
    void Clear();

    int RecycledPages() const { return recycled_; }

private:
    struct Shelf {
        int y = 0;
        int height = 0;
        int x = 0; // next free column
    };
    struct Page {
        std::vector<uint8_t> pixels;
        std::vector<Shelf> shelves;
        int nextY = 0; // first row below the last shelf
        uint64_t epoch = 0;
        uint64_t lastUse = 0;
        AtlasRect changed;
    };
    bool PlaceIn(Page& page, int width, int height, int& x, int& y);
    void Recycle(Page& page);

    int pageSize_;
    int maxPages_;
    std::vector<Page> pages_;
    uint64_t tick_ = 1;
    uint64_t nextEpoch_ = 1;
    int recycled_ = 0;
};

} // namespace tarn
