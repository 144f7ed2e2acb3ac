// Picture::Update and Release, and the manager's frame of all pictures and its four drawing layers.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "data/script_arithmetic.h"
#include "presentation/picture.h"
#include "presentation/picture_manager.h"
#include "shell/runtime.h"

namespace tarn {

namespace {

// The length each queued kind stores (delay and kind included); a shorter entry is dropped.
size_t PendingLength(int32_t kind) {
    // Each length counts the delay and kind plus what Update reads for that kind. A file or shape
    // show is 2 + split x and y + x and y + 7 common + anchor, colour and relative = 16; a change
    // drops the split pair and the anchor, so 2 + 2 + 7 + 2 = 13. The maximum returned for an
    // unknown kind makes every such entry too short, so it is dropped.
    switch (kind) {
    case kPendingShowFile:
    case kPendingShowShape:
        return 16;
    case kPendingShowText:
        return 14;
    case kPendingChange:
        return 13;
    case kPendingErase:
        return 4;
    case kPendingShowFree:
        return 22;
    case kPendingChangeFree:
        return 19;
    default:
        return std::numeric_limits<size_t>::max();
    }
}

// Reads a queued entry's integers in stored order.
class EntryReader {
public:
    // Next has no bounds check. Update builds a reader only after the entry passed the
    // PendingLength test, so every read for that kind stays inside the vector. The reader keeps a
    // reference, so the entry must outlive it.
    explicit EntryReader(const std::vector<int32_t>& entry) : entry_(entry) {}
    int32_t Next() { return entry_[position_++]; }
    void Corners(std::array<int32_t, 8>& corners) {
        for (int32_t& value : corners)
            value = Next();
    }
    // pattern, opacity, blend, frames, zoom x and y, angle
    void Common(PictureShowArgs& args) {
        args.pattern = Next();
        args.opacity = Next();
        args.blend = Next();
        args.frames = Next();
        args.zoomX = Next();
        args.zoomY = Next();
        args.angle = Next();
    }
    // The anchor (shows only), colour and relative flag that close an entry.
    void Closing(PictureShowArgs& args, bool withAnchor) {
        if (withAnchor) args.anchor = Next();
        args.colour = Next();
        args.relative = Next() != 0;
    }

private:
    const std::vector<int32_t>& entry_;
    size_t position_ = 2; // past the delay and the kind
};

// The frame of a pattern animation whose countdown ran out.
void StepAnimation(Picture& p) {
    // step is the sign of the span. First 3 and last 7 give 4 / 4 = 1; first 7 and last 3 give -1;
    // equal ends give 0 / 1 = 0, so the frame stays where it is.
    const int64_t span = int64_t{p.animLast} - p.animFirst;
    const int32_t step = static_cast<int32_t>(span / std::max<int64_t>(1, std::llabs(span)));
    switch (p.animMode) {
    // Mode 0 plays once. At the last frame it clears animStep, which stops Update counting down,
    // and returns before the countdown reload. It is the only mode that writes pattern.
    case 0:
        if (p.animCurrent == p.animLast) {
            p.animStep = 0;
            return;
        }
        p.animCurrent = WrapAdd(p.animCurrent, step);
        p.pattern = p.animCurrent;
        break;
    // Mode 1 loops, jumping back to the first frame after the last.
    case 1:
        p.animCurrent = p.animCurrent == p.animLast ? p.animFirst : WrapAdd(p.animCurrent, step);
        break;
    // Modes 2 and -2 bounce: on reaching an end the frame steps back inward and the mode flips.
    // First 3 and last 7 give 3,4,5,6,7,6,5,4,3,4 and so on.
    case 2:
        if (p.animCurrent == p.animLast) {
            p.animCurrent = WrapSub(p.animCurrent, step);
            p.animMode = -2;
        } else {
            p.animCurrent = WrapAdd(p.animCurrent, step);
        }
        break;
    case -2:
        if (p.animCurrent == p.animFirst) {
            p.animCurrent = WrapAdd(p.animCurrent, step);
            p.animMode = 2;
        } else {
            p.animCurrent = WrapSub(p.animCurrent, step);
        }
        break;
    default:
        break;
    }
    // Every path except a finished mode 0 reloads the countdown, so the next frame change comes
    // animStep frames later.
    p.animCountdown = p.animStep;
}

} // namespace

// The erased flag set here is what UpdateAll tests to drop the picture, once its queue is also
// empty.
void Picture::Release() {
    CurrentRuntime().pictureManager.ReleasePictureImage(fileName, false, number);
    erased = hidden = true;
    image = previousImage = 0;
}

void Picture::Update() {
    // Delays and the erase countdown fall by the frame step factor. It is floored at 1 so a zero
    // or negative factor still counts down. The effect counters below fall by 1 per frame whatever
    // the factor.
    const int32_t step = std::max(1, CurrentRuntime().FrameStepFactor);
    for (size_t n = 0; n < pendingArgs.size();) {
        // An entry with a positive delay only counts down. Delay 5 at step 2 goes 5, 3, 1, -1 and
        // runs on the fourth frame. An empty entry counts as due.
        if (pendingArgs[n].size() >= 1 && pendingArgs[n][0] > 0) {
            pendingArgs[n][0] = WrapSub(pendingArgs[n][0], step);
            ++n;
            continue;
        }
        // Due: taken out of the queue first, then carried out with no delay.
        const std::vector<int32_t> entry = std::move(pendingArgs[n]);
        // pendingTexts may be shorter than pendingArgs; an entry with no text gets an empty name.
        std::string text = n < pendingTexts.size() ? std::move(pendingTexts[n]) : std::string();
        // After the erase the next entry sits at n, which is why n is not advanced on this path.
        pendingArgs.erase(pendingArgs.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < pendingTexts.size()) pendingTexts.erase(pendingTexts.begin() + static_cast<std::ptrdiff_t>(n));
        // A dropped entry is already out of the queue, so it never comes back.
        if (entry.size() < 2 || entry.size() < PendingLength(entry[1])) continue; // unknown or too short
        const int32_t kind = entry[1];
        EntryReader read(entry);
        PictureShowArgs args;
        args.name = std::move(text);
        args.delay = 0;
        switch (kind) {
        case kPendingShowFile:
        case kPendingShowShape:
            args.splitX = read.Next();
            args.splitY = read.Next();
            args.x = read.Next();
            args.y = read.Next();
            read.Common(args);
            read.Closing(args, true);
            Show(args, kind);
            break;
        case kPendingShowText:
            args.x = read.Next();
            args.y = read.Next();
            read.Common(args);
            read.Closing(args, true);
            ShowString(args);
            break;
        case kPendingChange:
            args.x = read.Next();
            args.y = read.Next();
            read.Common(args);
            read.Closing(args, false);
            Change(args);
            break;
        case kPendingErase: {
            // The two reads are separate statements because the order in which function arguments
            // are evaluated is unspecified, and frames must be read first.
            const int32_t frames = read.Next();
            Erase(frames, 0, read.Next());
            break;
        }
        case kPendingShowFree:
            args.splitX = read.Next();
            args.splitY = read.Next();
            read.Corners(args.corners);
            read.Common(args);
            read.Closing(args, true);
            ShowFreeTransform(args, kind);
            break;
        case kPendingChangeFree:
            read.Corners(args.corners);
            read.Common(args);
            read.Closing(args, false);
            ChangeFreeTransform(args);
            break;
        default:
            break;
        }
    }

    if (isString) text.AdvanceTyping();

    if (flashRemaining > 0) --flashRemaining;
    if (toneRemaining > 0) --toneRemaining;
    if (offsetRemaining > 0) --offsetRemaining;
    // A shake swing ends when its phase reaches 0; the phase then reloads to a full period, twice
    // the half period.
    if (shakeSwings > 0) {
        --shakePhase;
        if (shakePhase <= 0) {
            --shakeSwings;
            shakePhase = WrapMul(2, shakeHalfPeriod);
        }
    }
    // When the focus ends, the zoom it reached becomes the start of the next one.
    if (focusRemaining > 0) {
        --focusRemaining;
        if (focusRemaining == 0) focusZoomStart = focusZoom;
    }
    // Mode 0's cycle is twice the period, so period 10 gives a counter cycling 0..19. Mode 1
    // cycles 0..period-1, and other modes leave the counter alone.
    if (blinkPeriod > 0) {
        const int64_t period = blinkMode == 0 ? 2 * int64_t{blinkPeriod} : blinkPeriod;
        if (blinkMode == 0 || blinkMode == 1) blinkCounter = static_cast<int32_t>((int64_t{blinkCounter} + 1) % period);
    }
    // The pulse phase runs down past zero through the pause, then reloads. Half period 15 with
    // pause 5 runs from 30 down to -5, then back to 30.
    if (pulseHalfPeriod > 0) {
        pulsePhase = WrapSub(pulsePhase, 1);
        if (pulsePhase <= -static_cast<int64_t>(pulsePause)) pulsePhase = WrapMul(2, pulseHalfPeriod);
    }
    if (animStep > 0) {
        animCountdown = WrapSub(animCountdown, 1);
        if (animCountdown == 0) StepAnimation(*this);
    }

    // While erasing, the timer is not ticked. The countdown falls by the frame step, and Release
    // runs once it is at or below 0.
    if (erasing) {
        remaining = WrapSub(remaining, step);
        if (remaining <= 0) Release();
    } else {
        TickTimer();
    }
}

void PictureManager::UpdateAll() {
    // A picture is removed only when it is erased and has no queued entries left, so an erased
    // picture with a pending show stays and runs it later. i advances only when nothing was
    // removed.
    for (size_t i = 0; i < pictures.size();) {
        pictures[i].Update();
        if (pictures[i].erased && pictures[i].pendingArgs.empty())
            pictures.erase(pictures.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // The removals shift positions, so the index is rebuilt after the pass.
    RebuildIndex();
}

void PictureManager::DrawLayer(int32_t layer) {
    // Layers -2, -1, 0 and 1 cover picture numbers up to -100000, -99999..-1, 0..99999, and from
    // 100000 up. The walk starts at the first picture at or above the range's low end and stops at
    // the first number past its high end, so it relies on pictures being in ascending number
    // order.
    static constexpr int32_t kFirst[4] = {std::numeric_limits<int32_t>::min(), -99999, 0, 100000};
    static constexpr int32_t kLast[4] = {-100000, -1, 99999, std::numeric_limits<int32_t>::max()};
    if (layer < -2 || layer > 1) return;
    const size_t k = static_cast<size_t>(layer + 2);
    for (size_t p = static_cast<size_t>(FindFirstAtOrAbove(kFirst[k])); p < pictures.size(); ++p) {
        if (pictures[p].number > kLast[k]) break;
        pictures[p].Draw(true);
    }
}

} // namespace tarn
