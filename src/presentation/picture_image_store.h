// PictureImageStore: the picture images by file name and split, shared by every picture that shows them.
#pragma once

// Ownership. The store owns every whole-image and piece handle it holds and is the only place that
// deletes them (`Release`, `Clear`). Pictures keep copies of the handles; once the store deletes an entry
// those copies are stale kit handles, which draw nothing and are never handed out again.

#include <cstdint>
#include <string>
#include <vector>

#include "presentation/picture.h"

namespace tarn {

struct PictureImageEntry {
    std::string name; // as the command gave it, relative to the data folder
    GraphicHandle whole = -1;
    int32_t splitX = 1; // as requested: the look-up key
    int32_t splitY = 1;
    std::vector<GraphicHandle> pieces; // row by row, left to right
    int32_t pieceWidth = 0;
    int32_t pieceHeight = 0;
    int32_t cutX = 1; // as cut: 1 x 1 when the requested split was larger than the image
    int32_t cutY = 1;
};

class PictureImageStore {
public:
    // The first entry of that name and requested split, or -1.
    int32_t Find(const std::string& name, int32_t splitX, int32_t splitY) const;
    // Reads the file through the kit's file layer and appends an entry; -1 (after its report) when the file
    // cannot be opened or does not decode.
    int32_t Load(const std::string& name, int32_t splitX, int32_t splitY);
    // Deletes every entry of that name (all its splits) with their handles.
    void ReleaseName(const std::string& name);
    // Deletes every handle and empties the store.
    void Clear();
    // Reloads every entry from its file: mode 0 into the same handles, mode 1 into new ones, cut again.
    void Reload(int32_t mode);

    const std::vector<PictureImageEntry>& entries() const { return entries_; }
    const PictureImageEntry& entry(int32_t index) const { return entries_[static_cast<size_t>(index)]; }

private:
    std::vector<PictureImageEntry> entries_;
};

// The data folder path of a picture file, as the kit's file layer takes it.
std::string PictureFilePath(const std::string& name);

} // namespace tarn
