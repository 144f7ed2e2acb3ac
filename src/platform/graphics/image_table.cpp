// The image table: slot reuse with generations, shared storage counted by reference.
#include "platform/graphics/image_table.h"

#include "platform/system/handle.h"

namespace tarn {

// One table for the process, made on first use.
ImageTable& Images() {
    static ImageTable table;
    return table;
}

// Reuses the most recently freed slot and keeps its generation, so the new handle differs from its
// earlier occupants' handles. Returns -1 when no index is left. Each entry adds one reference to
// its storage.
int ImageTable::Insert(const ImageEntry& entry) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (slots_.size() > kMaxHandleIndex) return -1;
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.live = true;
    slot.entry = entry;
    ++storage_[static_cast<size_t>(entry.storage)].refs;
    ++live_;
    return MakeHandle(HandleKind::Image, slot.generation, index);
}

// A fresh storage starts at 0 references and Insert raises it to 1. If Insert fails, the storage
// index goes back on the free list.
int ImageTable::AddImage(int texture, int width, int height) {
    int s;
    if (!freeStorage_.empty()) {
        s = freeStorage_.back();
        freeStorage_.pop_back();
    } else {
        s = static_cast<int>(storage_.size());
        storage_.emplace_back();
    }
    storage_[static_cast<size_t>(s)] = ImageStorage{texture, width, height, 0};
    int handle = Insert(ImageEntry{s, 0, 0, width, height, false});
    if (handle < 0) freeStorage_.push_back(s);
    return handle;
}

// x and y are relative to the parent's rectangle and are stored relative to the storage. The view
// shares that storage as one more reference.
int ImageTable::AddView(const ImageEntry& parent, int x, int y, int width, int height) {
    return Insert(ImageEntry{parent.storage, parent.x + x, parent.y + y, width, height, true});
}

ImageEntry* ImageTable::Find(int handle) {
    HandleParts parts;
    if (!SplitHandle(handle, parts) || parts.kind != HandleKind::Image || parts.index >= slots_.size()) return nullptr;
    Slot& slot = slots_[parts.index];
    // Only the low 8 bits of the slot's generation are compared with the handle's.
    if (!slot.live || (slot.generation & 0xFFu) != parts.generation) return nullptr;
    return &slot.entry;
}

int ImageTable::Remove(int handle) {
    ImageEntry* entry = Find(handle);
    if (!entry) return -1;
    HandleParts parts;
    SplitHandle(handle, parts);
    Slot& slot = slots_[parts.index];
    ImageStorage& storage = storage_[static_cast<size_t>(entry->storage)];
    int release = 0;
    // The last reference frees the storage index and hands its texture back to the caller;
    // otherwise 0 is returned. The slot's generation moves on, so the removed handle no longer
    // resolves.
    if (--storage.refs == 0) {
        release = storage.texture;
        freeStorage_.push_back(entry->storage);
        storage = ImageStorage{};
    }
    slot.live = false;
    ++slot.generation;
    freeSlots_.push_back(parts.index);
    --live_;
    return release;
}

std::vector<int> ImageTable::RemoveAll() {
    std::vector<int> textures;
    for (auto& s : storage_)
        if (s.refs > 0) textures.push_back(s.texture);
    // Generations run on, so handles from before stay stale after the slots are reused.
    freeSlots_.clear();
    // Indices are pushed highest first, so back() yields slot 0 first and slots are reused in
    // ascending order.
    for (uint32_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].live) ++slots_[i].generation;
        slots_[i].live = false;
        freeSlots_.push_back(static_cast<uint32_t>(slots_.size() - 1 - i));
    }
    storage_.clear();
    freeStorage_.clear();
    live_ = 0;
    return textures;
}

} // namespace tarn
