// The picture list: index, search, insertion by number, range operations, queries and the image reload.
#include "presentation/picture_manager.h"

#include <cstdlib>

#include "data/error_location.h"
#include "data/error_report.h"
#include "data/translation.h"
#include "data/translation_keys.h"
#include "presentation/picture_image_store.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// Also when the change was only queued.
void MarkChanged(Picture& picture, const PictureCommandPlace& place) {
    // Each call overwrites the place kept from the previous change, so only the latest changing
    // command is remembered.
    picture.changedMap = place.map;
    picture.changedEvent = place.event;
    picture.changedCommon = place.common;
    picture.changedLine = place.line;
}

} // namespace

// Zeroing count is what empties the index: with count 0 every bucket position computes to 0, so a
// later search starts at the front whatever bucketStart still holds.
void PictureManager::Reset(bool releaseImages) {
    pictures.clear();
    count = 0;
    bucketStart.fill(0);
    searchPosition = 0;
    if (releaseImages) CurrentRuntime().pictureImageStore.Clear();
}

// Relies on pictures being sorted by number. Bucket i holds the number at position (i + 1) * count
// / 32; with 64 pictures bucket 0 reads position 2 and bucket 30 position 62, so the position
// stays below count. An empty list returns early and leaves the old bucket values.
void PictureManager::RebuildIndex() {
    count = static_cast<int32_t>(pictures.size());
    if (count <= 0) return;
    for (int32_t i = 0; i < 31; ++i) {
        const int64_t position = (static_cast<int64_t>(i) + 1) * count / 32;
        bucketStart[static_cast<size_t>(i)] = pictures[static_cast<size_t>(position)].number;
    }
}

// Skips whole buckets while their start is below n; after skipping bucket i - 1 the position is i
// * count / 32, where the number is known to be below n. With 64 pictures, n = 50 and buckets 0 to
// 4 below 50, the loop stops at i = 5 and position 10.
int32_t PictureManager::FindFirstAtOrAbove(int32_t n) const {
    const int32_t length = static_cast<int32_t>(pictures.size());
    int32_t position = 0;
    for (int32_t i = 0; i < 31 && bucketStart[static_cast<size_t>(i)] < n;) {
        ++i;
        position = static_cast<int32_t>(static_cast<int64_t>(i) * count / 32);
    }
    // The index is a hint: one built for a longer list may point past the end, or past the answer.
    if (position > length) position = length;
    // Steps back while the previous picture already qualifies, so the result is the first one at
    // or above n even when the hint overshoots.
    while (position > 0 && pictures[static_cast<size_t>(position - 1)].number >= n)
        --position;
    // Steps forward over pictures still below n; on an empty list both loops are skipped and 0 is
    // returned.
    while (position < length && pictures[static_cast<size_t>(position)].number < n)
        ++position;
    return position;
}

Picture* PictureManager::Find(int32_t number) {
    const int32_t position = FindFirstAtOrAbove(number);
    if (position < static_cast<int32_t>(pictures.size()) && pictures[static_cast<size_t>(position)].number == number)
        return &pictures[static_cast<size_t>(position)];
    return nullptr;
}

template <class ShowOne>
void PictureManager::ShowRange(int32_t first, int32_t last, const PictureCommandPlace& place, ShowOne&& show) {
    // Computed in 64 bits so that far-apart ends cannot overflow. A last below first within the
    // limit gives a negative span: the loop runs zero times and only the index is rebuilt.
    const int64_t span = static_cast<int64_t>(last) - first;
    if (std::llabs(span) >= kPictureRangeLimit) {
        // Reported as the original does; then refused: tens of thousands of records (two billion for a
        // variable gone wrong) would only exhaust memory.
        ReportError(Translate(kMsgPictureCountOverLimit), std::to_string(first) + " - " + std::to_string(last),
                    FormatErrorLocation());
        return;
    }
    // Searched once: each missing number is inserted at its own slot, so picture first + k always
    // sits at position + k. With pictures 3, 6, 9 and range 5 to 7, position is 1; 5 is inserted
    // there, 6 is found at 2, 7 is inserted at 3.
    const int32_t position = FindFirstAtOrAbove(first);
    for (int64_t k = 0; k <= span; ++k) {
        const int32_t n = static_cast<int32_t>(first + k);
        const size_t p = static_cast<size_t>(position + k);
        if (p >= pictures.size() || pictures[p].number != n) {
            pictures.insert(pictures.begin() + static_cast<std::ptrdiff_t>(p), Picture(-1));
            pictures[p].number = n;
        }
        Picture& picture = pictures[p];
        show(picture);
        picture.shownMap = place.map;
        picture.shownEvent = place.event;
        picture.shownCommon = place.common;
        picture.shownLine = place.line;
    }
    // Insertions shift positions, so the index is rebuilt once after the whole range.
    RebuildIndex();
}

void PictureManager::ShowPictures(int32_t first, int32_t last, const PictureShowArgs& args, bool shapeKind,
                                  const PictureCommandPlace& place) {
    ShowRange(first, last, place, [&](Picture& picture) { picture.Show(args, shapeKind ? kPendingShowShape : 0); });
}

void PictureManager::ShowPicturesFreeTransform(int32_t first, int32_t last, const PictureShowArgs& args,
                                               const PictureCommandPlace& place) {
    ShowRange(first, last, place, [&](Picture& picture) { picture.ShowFreeTransform(args, kPendingShowFree); });
}

void PictureManager::ShowStringPictures(int32_t first, int32_t last, const PictureShowArgs& args,
                                        const PictureCommandPlace& place) {
    ShowRange(first, last, place, [&](Picture& picture) { picture.ShowString(args); });
}

// Only existing pictures are visited, none are created; the walk stops at the first number above
// last, so a range with last below first visits nothing.
template <class ChangeOne> void PictureManager::ForEachInRange(int32_t first, int32_t last, ChangeOne&& change) {
    searchPosition = FindFirstAtOrAbove(first);
    for (size_t p = static_cast<size_t>(searchPosition); p < pictures.size() && pictures[p].number <= last; ++p)
        change(pictures[p]);
}

void PictureManager::ChangePictures(int32_t first, int32_t last, const PictureShowArgs& args,
                                    const PictureCommandPlace& place) {
    ForEachInRange(first, last, [&](Picture& picture) {
        picture.Change(args);
        MarkChanged(picture, place);
    });
}

void PictureManager::ChangePicturesFreeTransform(int32_t first, int32_t last, const PictureShowArgs& args,
                                                 const PictureCommandPlace& place) {
    ForEachInRange(first, last, [&](Picture& picture) {
        picture.ChangeFreeTransform(args);
        MarkChanged(picture, place);
    });
}

void PictureManager::ErasePictures(int32_t first, int32_t last, int32_t frames, int32_t delay, int32_t colour) {
    ForEachInRange(first, last, [&](Picture& picture) { picture.Erase(frames, delay, colour); });
}

void PictureManager::CancelPending(int32_t first, int32_t last) {
    ForEachInRange(first, last, [](Picture& picture) {
        picture.pendingArgs.clear();
        picture.pendingTexts.clear();
    });
}

void PictureManager::SetEffect(int32_t first, int32_t last, int32_t type, int32_t a, int32_t b, int32_t c,
                               int32_t frames) {
    ForEachInRange(first, last, [&](Picture& picture) { picture.SetEffect(type, a, b, c, frames); });
}

int32_t PictureManager::GetPictureInfo(int32_t number, int32_t code) {
    // Property code 9 answers 0 for a missing picture, every other code -1.
    const int32_t notFound = code == 9 ? 0 : -1;
    searchPosition = FindFirstAtOrAbove(number);
    if (pictures.empty()) return notFound;
    const size_t position = static_cast<size_t>(searchPosition);
    if (position >= pictures.size() || pictures[position].number != number) return notFound;
    return pictures[position].GetProperty(code);
}

// Any other picture showing the same file keeps the images: releasing for picture 1 with countAll
// false while picture 2 shows that file deletes nothing.
void PictureManager::ReleasePictureImage(const std::string& name, bool countAll, int32_t number) {
    if (name.empty()) return;
    for (const Picture& picture : pictures) {
        if (!countAll && picture.number == number) continue;
        if (picture.fileName == name) return;
    }
    CurrentRuntime().pictureImageStore.ReleaseName(name);
}

void PictureManager::RePictureControl(int32_t mode) {
    // The store reloads first. Mode 0 refills the same handles, so the pictures' copies stay
    // valid; in mode 1 the store may have deleted and recut an entry's handles, so each picture
    // fetches them again. Empty names and names starting with '<' are skipped.
    CurrentRuntime().pictureImageStore.Reload(mode);
    if (mode != 1) return;
    for (Picture& picture : pictures) {
        if (picture.fileName.empty() || picture.fileName[0] == '<') continue;
        // The picture keeps its requested split (the store's key), whatever was cut; a window picture its size.
        const int32_t keepX = picture.splitX, keepY = picture.splitY;
        // The split fields are saved before and restored after, so the picture keeps its values
        // whatever the call writes; a shape asks for the 3 x 3 split.
        picture.PictureControl(picture.fileName, picture.isShape ? 3 : keepX, picture.isShape ? 3 : keepY);
        picture.splitX = keepX;
        picture.splitY = keepY;
    }
}

} // namespace tarn
