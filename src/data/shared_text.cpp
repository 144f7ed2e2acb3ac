// SharedText's blocks and the pool's table of distinct texts.
#include "data/shared_text.h"

#include <cstring>
#include <functional>
#include <new>

namespace tarn {

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    void* memory = ::operator new(sizeof(Block) + text.size() + 1);
    block_ = new (memory) Block{1, static_cast<uint32_t>(text.size())};
    char* bytes = reinterpret_cast<char*>(block_ + 1);
    std::memcpy(bytes, text.data(), text.size());
    bytes[text.size()] = '\0';
}

void SharedText::Free(Block* block) {
    block->~Block();
    ::operator delete(block);
}

SharedText SharedTextPool::Intern(std::string_view text) {
    if (text.empty()) return {};
    // Growing before the insert keeps the table at most half full, so the probe below always
    // reaches an empty slot; the first call grows from 0 to 16 slots, and 8 used of 16 gives 9 * 2
    // = 18 > 16, so it grows to 32.
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    // Linear probing; masking wraps the index because the size is a power of two.
    for (size_t i = std::hash<std::string_view>{}(text)&mask;; i = (i + 1) & mask) {
        SharedText& slot = slots_[i];
        if (slot.empty()) {
            slot = SharedText(text);
            ++used_;
            return slot;
        }
        // Returns a copy that shares the pooled block, adding one reference.
        if (slot.view() == text) return slot;
    }
}

void SharedTextPool::Grow() {
    std::vector<SharedText> old =
        std::exchange(slots_, std::vector<SharedText>(slots_.empty() ? 16 : slots_.size() * 2));
    const size_t mask = slots_.size() - 1;
    for (SharedText& text : old) {
        if (text.empty()) continue;
        size_t i = std::hash<std::string_view>{}(text.view()) & mask;
        // Old entries are already distinct, so only an empty slot is searched for.
        while (!slots_[i].empty())
            i = (i + 1) & mask;
        slots_[i] = std::move(text);
    }
}

} // namespace tarn
