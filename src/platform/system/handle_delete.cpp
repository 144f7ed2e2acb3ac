// `HandleDelete`, dispatched by the handle's kind bits.
#include "platform/system/handle_delete.h"

#include <array>
#include <cstddef>

namespace tarn {

namespace {
// Keeps a 16-entry table of function-pointer deleters, indexed by the handle's four kind bits.
// HandleDelete rejects handles that are not above 0, and returns -1 when no deleter is registered
// for the kind.
std::array<HandleDeleter, 16>& Deleters() {
    static std::array<HandleDeleter, 16> deleters{};
    return deleters;
}
} // namespace

void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter) {
    Deleters()[static_cast<size_t>(kind) & 15] = deleter;
}

int HandleDelete(int32_t handle) {
    if (handle <= 0) return -1;
    HandleDeleter deleter = Deleters()[static_cast<size_t>(KindOfHandle(handle)) & 15];
    return deleter != nullptr ? deleter(handle) : -1;
}

} // namespace tarn
