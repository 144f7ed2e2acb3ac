// The pictures' save section: the stored part of every picture, and the images loaded again on a live load.
#include <algorithm>
#include <utility>

#include "platform/graphics/gfx.h"
#include "presentation/picture_manager.h"
#include "presentation/stored_byte_codes.h"
#include "save/save_fields.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The count is an i16: a longer list keeps its lowest numbers rather than wrap the count.
constexpr size_t kMaxSavedPictures = 32767;
// The fewest bytes a picture entry of any version takes, so that a count cannot size the list beyond
// what the file holds.
constexpr size_t kMinPictureEntryBytes = 4 + 1 + 1 + 2 + 1 + 1 + 2 + 4 * 4 + 8 * 4 + 6 * 4;

// Right after the split: the live game shows the picture again from its file, its shape or its text.
void LoadPictureImage(Picture& p) {
    if (p.isString) {
        p.hidden = false;
        p.text.speed = static_cast<double>(CurrentRuntime().systemState.stringPictureSpeed);
        p.text.Measure(p.cellWidth, p.cellHeight);
        p.cellWidthStart = p.cellWidth;
        p.cellHeightStart = p.cellHeight;
        return;
    }
    if (p.fileName.empty()) return;
    if (p.isShape) {
        // A shape or window keeps its size in the split fields.
        const int32_t sizeX = p.splitX, sizeY = p.splitY;
        if (p.fileName.front() == '<' || p.PictureControl(p.fileName, 3, 3)) p.hidden = false;
        p.splitX = sizeX;
        p.splitY = sizeY;
        return;
    }
    if (p.PictureControl(p.fileName, p.splitX, p.splitY)) {
        p.hidden = false;
        int width = 0, height = 0;
        GfxGetSize(p.image, &width, &height);
        p.cellWidthStart = width;
        p.cellHeightStart = height;
    }
}

// An entry in file order up to the tail, which follows it. `P` is const for the writer.
template <class IO, class P> void PictureHead(IO& io, P& p, bool loadImages) {
    io.I32(p.number);
    io.Bool(p.erasing);
    io.Bool(p.erased);
    io.I16(p.anchor);
    io.Bool(p.isString);
    io.Bool(p.isShape);
    if constexpr (IO::kReading) {
        std::string text;
        io.Text16(text);
        if (io.Ok()) {
            if (p.isString)
                p.SetText(SaveFileVersion() < 125 ? WidenMessageCodes(std::move(text)) : std::move(text));
            else
                p.fileName = std::move(text);
        }
    } else {
        io.Text16(p.isString ? p.text.source : p.fileName);
    }
    for (auto* field : {&p.x, &p.y, &p.splitX, &p.splitY})
        io.I32(*field);
    if constexpr (IO::kReading)
        if (loadImages && io.Ok()) LoadPictureImage(p);
}

// The rest of an entry: fixed-size fields only, so that a reader can check their size once.
template <class IO, class P> void PictureTail(IO& io, P& p) {
    for (auto* field : {&p.pattern, &p.opacity, &p.blend, &p.remaining, &p.total, &p.zoomX, &p.zoomY, &p.angle})
        io.I32(*field);
    for (auto& value : p.tone)
        io.I32(value);
    for (auto& value : p.toneStart)
        io.I32(value);
    if (io.From(105)) {
        for (auto* field : {&p.toneColor, &p.toneColorStart, &p.toneRemaining, &p.toneTotal, &p.offsetX, &p.offsetY,
                            &p.offsetXStart, &p.offsetYStart, &p.offsetRemaining, &p.offsetTotal, &p.focusX,
                            &p.focusXStart, &p.focusY, &p.focusYStart, &p.focusRemaining, &p.focusTotal, &p.focusZoom,
                            &p.focusZoomStart})
            io.I32(*field);
    }
    if (io.From(107)) io.Bool(p.scrollLinked);
    if (io.From(114)) {
        io.Bool(p.tiledEdges);
        io.Bool(p.freeTransform);
        for (auto& value : p.cornerX)
            io.I32(value);
        for (auto& value : p.cornerY)
            io.I32(value);
    }
    if (io.From(115))
        for (auto* field : {&p.blinkColor, &p.blinkPeriod, &p.blinkCounter, &p.blinkMode})
            io.I32(*field);
    if (io.From(116))
        for (auto* field : {&p.pulseX, &p.pulseY, &p.pulsePhase, &p.pulseHalfPeriod, &p.pulsePause})
            io.I32(*field);
    if (io.From(117))
        for (auto* field : {&p.animFirst, &p.animLast, &p.animCountdown, &p.animStep, &p.animMode, &p.animCurrent})
            io.I32(*field);
    if (io.From(115))
        for (auto* field :
             {&p.shownEvent, &p.shownCommon, &p.shownLine, &p.changedEvent, &p.changedCommon, &p.changedLine})
            io.I32(*field);
    if (io.From(118))
        for (auto* field : {&p.shapeCode, &p.shapeParam, &p.filled})
            io.I32(*field);
}

} // namespace

bool PictureManager::WriteSave(SaveBuffer& buffer) const {
    const size_t count = std::min(pictures.size(), kMaxSavedPictures);
    buffer.WriteI16(static_cast<int16_t>(count));
    SaveFieldWriter writer(buffer);
    for (size_t i = 0; i < count; ++i) {
        PictureHead(writer, pictures[i], false);
        PictureTail(writer, pictures[i]);
    }
    return true;
}

void PictureManager::ResetKeepingStorage() {
    keptPictures_.Keep(std::move(pictures));
    Reset(false);
}

bool PictureManager::ReadSave(SaveBuffer& buffer, bool loadImages) {
    const int16_t count = buffer.ReadI16();
    if (buffer.ShortRead() || count < 0) {
        RebuildIndex();
        return false;
    }
    if (static_cast<uint64_t>(count) * kMinPictureEntryBytes > buffer.Remaining()) {
        buffer.MarkShortRead();
        RebuildIndex();
        return false;
    }
    // Pictures kept from an earlier read become copies of a new one (number -1 until read), which reuse their
    // storage; the others are made in place.
    if (pictures.empty() && count > 0) {
        keptPictures_.GiveTo(pictures);
        if (pictures.size() > static_cast<size_t>(count))
            pictures.erase(pictures.begin() + count, pictures.end());
        if (!pictures.empty()) {
            const Picture blank;
            for (Picture& picture : pictures)
                picture = blank;
        }
    }
    pictures.resize(static_cast<size_t>(count));
    SaveFieldReader reader(buffer);
    SaveFieldSizer tail;
    if (!pictures.empty()) PictureTail(tail, std::as_const(pictures.front()));
    for (Picture& picture : pictures) {
        if (!reader.Ok()) break;
        PictureHead(reader, picture, loadImages);
        // A tail that lies whole in the bytes left is read without a check per field.
        if (reader.Ok() && buffer.Remaining() >= tail.bytes()) {
            SaveFieldUncheckedReader whole(buffer);
            PictureTail(whole, picture);
            whole.Finish();
        } else {
            PictureTail(reader, picture);
        }
    }
    RebuildIndex();
    return true;
}

} // namespace tarn
