// `HandleDelete`: one delete for every kind of kit handle, which carries its kind in bits 26..29.
#pragma once

#include <cstdint>

namespace tarn {

constexpr int kHandleKindShift = 26;
constexpr int32_t kHandleKindMask = 0xF << kHandleKindShift;
// Kinds of kit handles; each kind's module registers its deleter.
enum class HandleKind : int32_t { Graphic = 1, Font = 2, Sound = 3 };

inline HandleKind KindOfHandle(int32_t handle) {
    return static_cast<HandleKind>((handle & kHandleKindMask) >> kHandleKindShift);
}

using HandleDeleter = int (*)(int32_t handle);
void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter);

// Deletes whatever the handle names; -1 for a handle that names nothing (-1 and 0 never do), else 0.
int HandleDelete(int32_t handle);

} // namespace tarn
