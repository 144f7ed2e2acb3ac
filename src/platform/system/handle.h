// Kit handles: one integer space shared by every kind of kit object, with a generation per slot.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tarn {

// The kinds that share the handle space; HandleDelete routes a handle to the kind that made it.
enum class HandleKind : int { Image = 1, Sound = 2, Font = 3, TextInput = 4 };

// A handle packs its kind, the generation of its slot and the slot index, and is always above 0,
// so -1 and 0 can both mean "none" for the callers. The generation makes a deleted handle stale
// even after its slot is reused.
struct HandleParts {
    HandleKind kind;
    uint32_t generation; // 0..255
    uint32_t index;      // 0..kMaxHandleIndex
};
inline constexpr uint32_t kMaxHandleIndex = (1u << 20) - 1;

int MakeHandle(HandleKind kind, uint32_t generation, uint32_t index);
// False for 0, negative values and values that no kind could have made.
bool SplitHandle(int handle, HandleParts& parts);

// Each kind registers how to delete one of its handles (returns 0, or -1 for a stale handle).
using HandleDeleter = std::function<int(int handle)>;
void RegisterHandleDeleter(HandleKind kind, HandleDeleter deleter);

// Deletes any kit handle; -1 when it is not live. The second argument is kept for the callers'
// form and ignored.
int HandleDelete(int handle, int unused = 0);

// The slots of one kind: hands out its handles and makes a released one stale, so its value is not
// handed out again until the slot's generation wraps.
class HandleSlots {
public:
    explicit HandleSlots(HandleKind kind) : kind_(kind) {}
    // A new handle, or -1 when every slot is taken.
    int Acquire();
    bool Live(int handle) const;
    // False for a handle that is not live.
    bool Release(int handle);
    void ReleaseAll();

private:
    bool Split(int handle, HandleParts& parts) const;
    HandleKind kind_;
    std::vector<uint32_t> generations_;
    std::vector<bool> live_;
    std::vector<uint32_t> free_;
};

} // namespace tarn
