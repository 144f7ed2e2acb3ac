// KeptStorage: storage a record holds on to for its next read, outside the record's value.
#pragma once

#include <utility>

namespace tarn {

// A record that is emptied and read again (a save snapshot reused after the cache was emptied) parks its
// large lists here, so that the next read fills their elements in place instead of allocating each one
// again. What it holds is never part of the record's value: nobody reads it but the record's own reader,
// and a copy of the record, or an assignment to it, neither copies it nor gives it up.
template <class T> class KeptStorage {
public:
    KeptStorage() = default;
    KeptStorage(const KeptStorage&) {}
    KeptStorage& operator=(const KeptStorage&) { return *this; }

    // Keeps `lists` unless what is kept already is at least as large.
    template <class U> void Keep(U&& lists) {
        if (lists.size() > kept_.size()) kept_ = std::forward<U>(lists);
    }
    // Hands what is kept to `lists` when that is empty; the kept storage is then empty.
    void GiveTo(T& lists) {
        if (lists.empty() && !kept_.empty()) std::swap(lists, kept_);
    }

private:
    T kept_;
};

} // namespace tarn
