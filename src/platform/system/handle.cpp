// Kit handles: packing, and deletion routed to the kind that made the handle.
#include "platform/system/handle.h"

#include <array>
#include <utility>

namespace tarn {

namespace {
constexpr int kKindShift = 28;
constexpr int kGenerationShift = 20;

std::array<HandleDeleter, 8>& Deleters() {
    static std::array<HandleDeleter, 8> deleters;
    return deleters;
}
} // namespace

int MakeHandle(HandleKind kind, uint32_t generation, uint32_t index) {
    uint32_t value = (static_cast<uint32_t>(kind) << kKindShift) | ((generation & 0xFFu) << kGenerationShift) |
                     (index & kMaxHandleIndex);
    return static_cast<int>(value);
}

bool SplitHandle(int handle, HandleParts& parts) {
    if (handle <= 0) return false;
    uint32_t value = static_cast<uint32_t>(handle);
    uint32_t kind = value >> kKindShift;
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

} // namespace tarn
