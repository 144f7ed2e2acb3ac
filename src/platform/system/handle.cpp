// Kit handles: packing, and deletion routed to the kind that made the handle.
#include "platform/system/handle.h"

#include <array>
#include <utility>

namespace tarn {

namespace {
// Packs a kind, an 8-bit generation and a 20-bit index into one positive int, and routes deletion
// by the kind bits to a table of deleters. HandleSlots owns the slots of one kind. Acquire reuses
// a freed index or appends a new one. Release bumps the slot's generation so the old value stops
// matching. Split accepts a handle only when its kind, index, liveness and the low byte of the
// generation all match.
constexpr int kKindShift = 28;
constexpr int kGenerationShift = 20;

std::array<HandleDeleter, 8>& Deleters() {
    static std::array<HandleDeleter, 8> deleters;
    return deleters;
}
} // namespace

// Example: Sound (2), generation 3 and index 5 give 0x20000000 | 0x300000 | 5 = 540016645. Kinds
// up to 4 keep bit 31 clear, so the int stays positive.
int MakeHandle(HandleKind kind, uint32_t generation, uint32_t index) {
    uint32_t value = (static_cast<uint32_t>(kind) << kKindShift) | ((generation & 0xFFu) << kGenerationShift) |
                     (index & kMaxHandleIndex);
    return static_cast<int>(value);
}

bool SplitHandle(int handle, HandleParts& parts) {
    if (handle <= 0) return false;
    uint32_t value = static_cast<uint32_t>(handle);
    uint32_t kind = value >> kKindShift;
    // A positive int has bit 31 clear, so the kind field reads 0..7, and only 1..4 name a kind.
    if (kind < 1 || kind > 4) return false;
    parts.kind = static_cast<HandleKind>(kind);
    parts.generation = (value >> kGenerationShift) & 0xFFu;
    parts.index = value & kMaxHandleIndex;
    return true;
}

void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter) {
    Deleters()[static_cast<size_t>(kind)] = std::move(deleter);
}

int HandleDelete(int handle, int /*unused*/) {
    HandleParts parts;
    if (!SplitHandle(handle, parts)) return -1;
    auto& deleter = Deleters()[static_cast<size_t>(parts.kind)];
    return deleter ? deleter(handle) : -1;
}

int HandleSlots::Acquire() {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else if (generations_.size() <= kMaxHandleIndex) {
        index = static_cast<uint32_t>(generations_.size());
        generations_.push_back(0);
        live_.push_back(false);
    } else {
        return -1;
    }
    live_[index] = true;
    return MakeHandle(kind_, generations_[index], index);
}

bool HandleSlots::Split(int handle, HandleParts& parts) const {
    return SplitHandle(handle, parts) && parts.kind == kind_ && parts.index < generations_.size() &&
           live_[parts.index] && (generations_[parts.index] & 0xFFu) == parts.generation;
}

bool HandleSlots::Live(int handle) const {
    HandleParts parts;
    return Split(handle, parts);
}

bool HandleSlots::Release(int handle) {
    HandleParts parts;
    if (!Split(handle, parts)) return false;
    live_[parts.index] = false;
    ++generations_[parts.index];
    free_.push_back(parts.index);
    return true;
}

void HandleSlots::ReleaseAll() {
    free_.clear();
    // Walking down pushes index 0 last, so Acquire, which takes from the back, hands out the
    // lowest slots first. Only live slots change generation.
    for (size_t i = generations_.size(); i-- > 0;) {
        if (live_[i]) ++generations_[i];
        live_[i] = false;
        free_.push_back(static_cast<uint32_t>(i));
    }
}

} // namespace tarn
