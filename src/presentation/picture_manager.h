// PictureManager: every picture in a list sorted by number, its 32-bucket index and the range operations.
#pragma once

// Ownership. The manager owns its pictures by value; a position into `pictures` is valid only until the
// next insertion or removal. It is a plain value (the reset point and saves copy it whole). The image
// store is a separate record of the Runtime (`pictureImageStore`); `Reset(true)` empties it.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_buffer.h"
#include "data/kept_storage.h"
#include "presentation/picture.h"

namespace tarn {

// The map, map event, common event and line of the command that shows or changes pictures.
struct PictureCommandPlace {
    int32_t map = -1, event = -1, common = -1, line = -1;
};

// The widest range a show accepts: a wider one is reported and refused (nothing is created).
inline constexpr int64_t kPictureRangeLimit = 10000;

class PictureManager {
public:
    explicit PictureManager(bool releaseImages = false) { Reset(releaseImages); }

    std::vector<Picture> pictures;
    int32_t count = 0;
    std::array<int32_t, 32> bucketStart{};
    int32_t searchPosition = 0;

    // Empties the list and the index; with `releaseImages` also deletes every image of the image store.
    void Reset(bool releaseImages);
    // Reset(false), keeping the pictures' storage for the next ReadSave (a save snapshot emptied to be read again).
    void ResetKeepingStorage();
    // The position of the first picture numbered at least n, or the list length; never beyond the list.
    int32_t FindFirstAtOrAbove(int32_t n) const;
    void RebuildIndex();

    // The range operations of the picture command. `args.delay` etc. as the command gives them.
    void ShowPictures(int32_t first, int32_t last, const PictureShowArgs& args, bool shapeKind,
                      const PictureCommandPlace& place);
    void ShowPicturesFreeTransform(int32_t first, int32_t last, const PictureShowArgs& args,
                                   const PictureCommandPlace& place);
    void ShowStringPictures(int32_t first, int32_t last, const PictureShowArgs& args, const PictureCommandPlace& place);
    void ChangePictures(int32_t first, int32_t last, const PictureShowArgs& args, const PictureCommandPlace& place);
    void ChangePicturesFreeTransform(int32_t first, int32_t last, const PictureShowArgs& args,
                                     const PictureCommandPlace& place);
    void ErasePictures(int32_t first, int32_t last, int32_t frames, int32_t delay, int32_t colour);
    void CancelPending(int32_t first, int32_t last);
    void SetEffect(int32_t first, int32_t last, int32_t type, int32_t a, int32_t b, int32_t c, int32_t frames);
    int32_t GetPictureInfo(int32_t number, int32_t code);

    // `ReleasePictureImage`: deletes the store's entries of `name` unless a picture still shows that file
    // (with `countAll` false the picture numbered `number` does not count).
    void ReleasePictureImage(const std::string& name, bool countAll, int32_t number);
    // `RePictureControl`: mode 0 after a device loss (same handles), mode 1 after a full graphics reload.
    void RePictureControl(int32_t mode);

    // Every picture's frame; erased pictures with nothing queued leave the list.
    void UpdateAll();
    // Draws the pictures of one layer: -2 (numbers to -100000), -1 (to -1), 0 (to 99999), 1 (the rest).
    void DrawLayer(int32_t layer);

    // The pictures' save section (picture_manager_save.cpp), on the save buffer. `loadImages` (a live
    // load) loads the images again and lays out string pictures; a snapshot's pictures stay hidden.
    // Every read ends with the index rebuilt.
    bool WriteSave(SaveBuffer& buffer) const;
    bool ReadSave(SaveBuffer& buffer, bool loadImages);

    // The picture of that number, or null (tests and tools).
    Picture* Find(int32_t number);

private:
    template <class ShowOne>
    void ShowRange(int32_t first, int32_t last, const PictureCommandPlace& place, ShowOne&& show);
    template <class ChangeOne> void ForEachInRange(int32_t first, int32_t last, ChangeOne&& change);

    // Pictures kept from an earlier read, for ReadSave to fill in place.
    KeptStorage<std::vector<Picture>> keptPictures_;
};

} // namespace tarn
