// MoveRouteList: a command's move routes behind one pointer (empty: no block at all).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

#include "data/move_route.h"

namespace tarn {

// The interface of std::vector<MoveRoute> that the event code uses, in the room of one pointer: few script
// lines carry a route, so the others hold nothing but a null pointer.
class MoveRouteList {
public:
    using value_type = MoveRoute;
    using size_type = size_t;
    using iterator = std::vector<MoveRoute>::iterator;
    using const_iterator = std::vector<MoveRoute>::const_iterator;

    // Default construction holds a null pointer and allocates nothing.
    MoveRouteList() noexcept = default;
    MoveRouteList(std::initializer_list<MoveRoute> routes) { Assign(std::vector<MoveRoute>(routes)); }
    // Copies duplicate the routes into a new block of their own; an empty or null source leaves
    // this list null.
    MoveRouteList(const MoveRouteList& other) { Assign(other.routes_ ? *other.routes_ : std::vector<MoveRoute>()); }
    MoveRouteList(MoveRouteList&&) noexcept = default;
    MoveRouteList& operator=(const MoveRouteList& other) {
        if (this != &other) Assign(other.routes_ ? *other.routes_ : std::vector<MoveRoute>());
        return *this;
    }
    MoveRouteList& operator=(MoveRouteList&&) noexcept = default;
    MoveRouteList& operator=(std::initializer_list<MoveRoute> routes) {
        Assign(std::vector<MoveRoute>(routes));
        return *this;
    }

    size_t size() const { return routes_ ? routes_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Indexing does not check the pointer: the caller keeps i below size(), which also rules out
    // indexing a null list.
    MoveRoute& operator[](size_t i) { return (*routes_)[i]; }
    const MoveRoute& operator[](size_t i) const { return (*routes_)[i]; }
    // Mutable iteration allocates an empty block on a null list, so calling begin() alone can make
    // the pointer non-null while the list stays empty.
    iterator begin() { return Routes().begin(); }
    iterator end() { return Routes().end(); }
    // Const iteration over a null list gives two value-initialised iterators, an empty range,
    // without allocating.
    const_iterator begin() const { return routes_ ? routes_->cbegin() : const_iterator(); }
    const_iterator end() const { return routes_ ? routes_->cend() : const_iterator(); }

    // Shrinking to zero frees the block rather than keeping an empty vector.
    void resize(size_t count) {
        if (count == 0)
            routes_.reset();
        else
            Routes().resize(count);
    }
    void clear() { routes_.reset(); }
    void push_back(MoveRoute route) { Routes().push_back(std::move(route)); }

    friend bool operator==(const MoveRouteList& a, const MoveRouteList& b) {
        // A null list and an allocated empty one count as equal, since only their emptiness is
        // compared when either is empty.
        if (a.empty() || b.empty()) return a.empty() == b.empty();
        return *a.routes_ == *b.routes_;
    }

private:
    std::vector<MoveRoute>& Routes() {
        if (!routes_) routes_ = std::make_unique<std::vector<MoveRoute>>();
        return *routes_;
    }
    // An empty vector is stored as a null pointer, so copies and assignments of empty lists keep
    // the one-pointer form.
    void Assign(std::vector<MoveRoute> routes) {
        if (routes.empty())
            routes_.reset();
        else
            routes_ = std::make_unique<std::vector<MoveRoute>>(std::move(routes));
    }

    std::unique_ptr<std::vector<MoveRoute>> routes_;
};

} // namespace tarn
