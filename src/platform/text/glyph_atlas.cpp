// Shelf packing and least-recently-used page recycling of the glyph atlas.
#include "platform/text/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace tarn {

namespace {

AtlasRect Unite(const AtlasRect& a, const AtlasRect& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    int left = std::min(a.x, b.x);
    int top = std::min(a.y, b.y);
    int right = std::max(a.x + a.width, b.x + b.width);
    int bottom = std::max(a.y + a.height, b.y + b.height);
    return {left, top, right - left, bottom - top};
}

} // namespace

GlyphAtlas::GlyphAtlas(int pageSize, int maxPages)
    : pageSize_(std::max(16, pageSize)), maxPages_(std::max(1, maxPages)) {}

bool GlyphAtlas::PlaceIn(Page& page, int width, int height, int& x, int& y) {
    // Shelf heights are rounded up so glyphs of nearby sizes share shelves.
    int shelfHeight = std::min(pageSize_, (height + 3) & ~3);
    Shelf* best = nullptr;
    for (Shelf& shelf : page.shelves) {
        if (shelf.height < height || shelf.x + width > pageSize_) continue;
        if (shelf.height > shelfHeight + shelfHeight / 2 + 4) continue; // too tall: would waste the shelf
        if (!best || shelf.height < best->height) best = &shelf;
    }
    if (!best) {
        if (page.nextY + shelfHeight > pageSize_ || width > pageSize_) return false;
        page.shelves.push_back({page.nextY, shelfHeight, 0});
        page.nextY += shelfHeight;
        best = &page.shelves.back();
    }
    x = best->x;
    y = best->y;
    best->x += width;
    return true;
}

void GlyphAtlas::Recycle(Page& page) {
    page.shelves.clear();
    page.nextY = 0;
    page.epoch = nextEpoch_++;
    // The old pixels stay until overwritten: a slot is only read after it was written again.
    ++recycled_;
}

AtlasSlot GlyphAtlas::Allocate(int width, int height) {
    AtlasSlot slot;
    int paddedWidth = width + 1;
    int paddedHeight = height + 1;
    if (width <= 0 || height <= 0 || paddedWidth > pageSize_ || paddedHeight > pageSize_) return slot;
    int chosen = -1;
    int x = 0;
    int y = 0;
    // Most recently used pages first: they are the likeliest to have room and to stay.
    std::vector<int> order(pages_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<int>(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return pages_[static_cast<size_t>(a)].lastUse > pages_[static_cast<size_t>(b)].lastUse;
    });
    for (int index : order) {
        if (PlaceIn(pages_[static_cast<size_t>(index)], paddedWidth, paddedHeight, x, y)) {
            chosen = index;
            break;
        }
    }
    if (chosen < 0 && static_cast<int>(pages_.size()) < maxPages_) {
        Page page;
        page.pixels.assign(static_cast<size_t>(pageSize_) * static_cast<size_t>(pageSize_), 0);
        page.epoch = nextEpoch_++;
        pages_.push_back(std::move(page));
        chosen = static_cast<int>(pages_.size()) - 1;
        PlaceIn(pages_.back(), paddedWidth, paddedHeight, x, y);
    }
    if (chosen < 0) {
        // Recycle the least recently used page; pages used in this draw are the most recent, so they
        // go only when every page was used in it.
        chosen = order.back();
        Recycle(pages_[static_cast<size_t>(chosen)]);
        PlaceIn(pages_[static_cast<size_t>(chosen)], paddedWidth, paddedHeight, x, y);
    }
    Page& page = pages_[static_cast<size_t>(chosen)];
    page.lastUse = tick_;
    slot.page = chosen;
    slot.x = x;
    slot.y = y;
    slot.width = width;
    slot.height = height;
    slot.epoch = page.epoch;
    return slot;
}

void GlyphAtlas::Write(const AtlasSlot& slot, const uint8_t* pixels) {
    if (slot.page < 0 || slot.page >= PageCount()) return;
    Page& page = pages_[static_cast<size_t>(slot.page)];
    if (page.epoch != slot.epoch) return;
    // The padding row and column are cleared too, so nothing of an older glyph bleeds in.
    for (int row = 0; row <= slot.height && slot.y + row < pageSize_; ++row) {
        uint8_t* out = page.pixels.data() + static_cast<size_t>(slot.y + row) * static_cast<size_t>(pageSize_) +
                       static_cast<size_t>(slot.x);
        int columns = std::min(slot.width + 1, pageSize_ - slot.x);
        if (row < slot.height) {
            std::memcpy(out, pixels + static_cast<size_t>(row) * static_cast<size_t>(slot.width),
                        static_cast<size_t>(slot.width));
            if (columns > slot.width) out[slot.width] = 0;
        } else {
            std::memset(out, 0, static_cast<size_t>(columns));
        }
    }
    page.changed = Unite(page.changed, {slot.x, slot.y, std::min(slot.width + 1, pageSize_ - slot.x),
                                        std::min(slot.height + 1, pageSize_ - slot.y)});
}

bool GlyphAtlas::Valid(const AtlasSlot& slot) {
    if (slot.page < 0 || slot.page >= PageCount()) return false;
    Page& page = pages_[static_cast<size_t>(slot.page)];
    if (page.epoch != slot.epoch) return false;
    page.lastUse = tick_;
    return true;
}

AtlasRect GlyphAtlas::TakeChanged(int page) {
    if (page < 0 || page >= PageCount()) return {};
    AtlasRect changed = pages_[static_cast<size_t>(page)].changed;
    pages_[static_cast<size_t>(page)].changed = {};
    return changed;
}

void GlyphAtlas::MarkAllChanged() {
    for (Page& page : pages_)
        page.changed = {0, 0, pageSize_, pageSize_};
}

void GlyphAtlas::MarkPageChanged(int page) {
    if (page >= 0 && page < PageCount()) pages_[static_cast<size_t>(page)].changed = {0, 0, pageSize_, pageSize_};
}

void GlyphAtlas::Clear() {
    for (Page& page : pages_)
        Recycle(page);
}

} // namespace tarn
