// The picture image store: loading, cutting, releasing and reloading the shared picture images.
#include "presentation/picture_image_store.h"

#include <algorithm>
#include <climits>

#include "data/database.h"
#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "platform/files/file_stream.h"
#include "platform/graphics/gfx.h"

namespace tarn {

namespace {

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const FileHandle file = FileOpenRead(path, false);
    if (file == 0) return false;
    const int64_t size = FileGetSize(path);
    bool ok = size > 0 && size <= INT_MAX;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = FileRead(bytes.data(), size, file) == size;
    }
    FileClose(file);
    return ok;
}

bool ReportsMissing(const std::string& name) {
    return !name.empty() && name != "<<ERROR>>";
}

// Cuts the entry's pieces from its whole image. A split larger than the image cuts one whole piece
// (1 x 1), while the entry keeps the requested split as its key; `report` says so once, at the first load.
void CutPieces(PictureImageEntry& entry, bool report) {
    int w = 0, h = 0;
    GfxGetSize(entry.whole, &w, &h);
    entry.cutX = entry.splitX;
    entry.cutY = entry.splitY;
    if (entry.splitX > w || entry.splitY > h) {
        if (report)
            ReportError(FormatText(Translate(kMsgPictureDivisionTooLarge), entry.splitX, entry.splitY, w, h),
                        FormatErrorLocation(), "");
        entry.cutX = 1;
        entry.cutY = 1;
    }
    entry.cutX = std::max(1, entry.cutX);
    entry.cutY = std::max(1, entry.cutY);
    entry.pieceWidth = w / entry.cutX;
    entry.pieceHeight = h / entry.cutY;
    entry.pieces.clear();
    entry.pieces.reserve(static_cast<size_t>(entry.cutX) * static_cast<size_t>(entry.cutY));
    for (int32_t j = 0; j < entry.cutY; ++j)
        for (int32_t i = 0; i < entry.cutX; ++i)
            entry.pieces.push_back(GfxDeriveImage(i * entry.pieceWidth, j * entry.pieceHeight, entry.pieceWidth,
                                                  entry.pieceHeight, entry.whole));
}

void DeleteHandles(PictureImageEntry& entry) {
    for (GraphicHandle piece : entry.pieces)
        if (piece > 0) HandleDelete(piece, 0);
    if (entry.whole > 0) HandleDelete(entry.whole, 0);
    entry.pieces.clear();
}

} // namespace

std::string PictureFilePath(const std::string& name) {
    return DataFolder + name;
}

int32_t PictureImageStore::Find(const std::string& name, int32_t splitX, int32_t splitY) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name && entries_[i].splitX == splitX && entries_[i].splitY == splitY)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PictureImageStore::Load(const std::string& name, int32_t splitX, int32_t splitY) {
    const std::string path = PictureFilePath(name);
    std::vector<uint8_t> bytes;
    GraphicHandle whole = -1;
    if (ReadWholeFile(path, bytes)) whole = GfxCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
    // A file that opens but does not decode fails as a missing one does: an entry without an image would
    // cut pieces from a size that no image gave.
    if (whole <= 0) {
        if (ReportsMissing(name))
            ReportError(Translate(kMsgPictureFileReadError), FormatText(Translate(kMsgNamedFileNotFound), path.c_str()),
                        FormatErrorLocation());
        return -1;
    }
    PictureImageEntry entry;
    entry.name = name;
    entry.whole = whole;
    entry.splitX = splitX;
    entry.splitY = splitY;
    CutPieces(entry, true);
    entries_.push_back(std::move(entry));
    return static_cast<int32_t>(entries_.size() - 1);
}

void PictureImageStore::ReleaseName(const std::string& name) {
    for (size_t i = entries_.size(); i-- > 0;) {
        if (entries_[i].name != name) continue;
        DeleteHandles(entries_[i]);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void PictureImageStore::Clear() {
    for (PictureImageEntry& entry : entries_)
        DeleteHandles(entry);
    entries_.clear();
}

void PictureImageStore::Reload(int32_t mode) {
    for (PictureImageEntry& entry : entries_) {
        const std::string path = PictureFilePath(entry.name);
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(path, bytes)) {
            const std::string message = FormatText(Translate(kMsgRePictureFileMissing), path.c_str());
            if (ReportsMissing(entry.name)) ReportError(message, Translate(kMsgFileReadError), "");
            continue; // the entry keeps its handles
        }
        if (mode == 0) {
            GfxRecreateFromMemory(bytes.data(), static_cast<int>(bytes.size()), entry.whole);
            continue;
        }
        const GraphicHandle whole = GfxCreateFromMemory(bytes.data(), static_cast<int>(bytes.size()));
        // An image that no longer decodes keeps its old handles, as an unreadable file does.
        if (whole <= 0) continue;
        DeleteHandles(entry);
        entry.whole = whole;
        CutPieces(entry, false);
    }
}

} // namespace tarn
