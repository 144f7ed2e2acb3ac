// The process's one inotify instance and its counted watches of written files.
#include "platform/files/write_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tarn {

namespace {

struct Watched {
    int users = 0;
    unsigned long long writes = 0; // writes and cuts reported, and the drop of the watch
    bool dropped = false;          // the system removed the watch (the file is gone): nothing to remove
};

struct Registry {
    std::mutex mutex;
    int instance = -1;
    std::unordered_map<int, Watched> watches; // by watch descriptor
    unsigned long long overflows = 0;         // lost events: a write of every watched file, for all we know

    // Takes in what the system has queued. Events of watches removed meanwhile are dropped.
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(instance, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return; // EAGAIN: the queue is empty
            for (size_t at = 0; at + sizeof(inotify_event) <= static_cast<size_t>(got);) {
                inotify_event event;
                std::memcpy(&event, buffer + at, sizeof event);
                at += sizeof event + event.len;
                if (event.mask & IN_Q_OVERFLOW) {
                    ++overflows;
                    continue;
                }
                const auto found = watches.find(event.wd);
                if (found == watches.end()) continue;
                if (event.mask & (IN_MODIFY | IN_IGNORED)) ++found->second.writes;
                if (event.mask & IN_IGNORED) found->second.dropped = true;
            }
        }
    }
    unsigned long long Count(int descriptor) const { return watches.at(descriptor).writes + overflows; }
};

// Never destroyed: archives close during the process's exit, after function-local statics may be gone.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

} // namespace

FileWriteWatch::FileWriteWatch(int fd) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.instance < 0) registry.instance = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (registry.instance < 0) return;
    // The open file itself, whatever its path names by now.
    char path[40];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int descriptor = ::inotify_add_watch(registry.instance, path, IN_MODIFY);
    if (descriptor < 0) return;
    // Events queued before this watch began belong to the others on the file.
    registry.Drain();
    Watched& watched = registry.watches[descriptor];
    watched.dropped = false; // a number the system gave anew after dropping it keeps the count its holders saw
    ++watched.users;
    descriptor_ = descriptor;
    writesAtStart_ = registry.Count(descriptor);
}

FileWriteWatch::~FileWriteWatch() {
    if (descriptor_ < 0) return;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.watches.find(descriptor_);
    if (--found->second.users > 0) return;
    if (!found->second.dropped) ::inotify_rm_watch(registry.instance, descriptor_);
    registry.watches.erase(found);
}

bool FileWriteWatch::Written() const {
    if (descriptor_ < 0) return false;
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.Drain();
    return registry.Count(descriptor_) != writesAtStart_;
}

} // namespace tarn
