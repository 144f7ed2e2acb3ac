// The table of live images: handles with generations, and views that share a parent's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarn {

// Pixels of one decoded or made image: a back-end texture, shared by the image and its views.
struct ImageStorage {
    int texture = 0;
    int width = 0, height = 0;
    int refs = 0;
};

struct ImageEntry {
    int storage = -1;
    int x = 0, y = 0, width = 0, height = 0; // the rectangle of the storage this image shows
    bool view = false;
};

class ImageTable {
public:
    // A new image on fresh storage holding `texture`.
    int AddImage(int texture, int width, int height);
    // A new view of the rectangle of an existing entry's storage (O(1)).
    int AddView(const ImageEntry& parent, int x, int y, int width, int height);
    // Null for a stale or foreign handle.
    ImageEntry* Find(int handle);
    ImageStorage& StorageOf(const ImageEntry& entry) { return storage_[static_cast<size_t>(entry.storage)]; }
    // Removes the entry; answers the texture to release when no entry uses its storage any more (else 0).
    int Remove(int handle);
    // Removes every entry; answers the textures to release.
    std::vector<int> RemoveAll();
    int Count() const { return live_; }

private:
    struct Slot {
        uint32_t generation = 0;
        bool live = false;
        ImageEntry entry;
    };
    int Insert(const ImageEntry& entry);
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<ImageStorage> storage_;
    std::vector<int> freeStorage_;
    int live_ = 0;
};

ImageTable& Images();

} // namespace tarn
