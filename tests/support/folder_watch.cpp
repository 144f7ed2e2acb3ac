// A folder watched with inotify.
#include "folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>

namespace tarn::test {

// The descriptor is non-blocking, so Events drains only what is already queued and never waits;
// IN_CLOEXEC keeps it out of child processes.
FolderWatch::FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // When inotify_init1 fails, no watch is added and Watching() reports false.
    if (fd_ >= 0)
        ::inotify_add_watch(fd_, folder.c_str(),
                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_OPEN | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FolderWatch::Events(const std::string& quiet) const {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[64 * 1024];
    // Reads batches until read returns 0 or -1, which is EAGAIN once the non-blocking queue is
    // empty.
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events on the watched folder itself carry len 0, so they get an empty name.
            const std::string name = event->len ? event->name : "";
            const uint32_t kind = event->mask & ~IN_ISDIR;
            // Events for `quiet` are dropped only when, ignoring IN_ISDIR, their bits are opens or
            // non-writing closes alone.
            if (!(name == quiet && (kind & ~(IN_OPEN | IN_CLOSE_NOWRITE)) == 0))
                events.push_back(std::to_string(event->mask) + " " + name);
            // Records vary in size: the fixed header plus len bytes of padded name.
            at += sizeof(inotify_event) + event->len;
        }
    }
    return events;
}

} // namespace tarn::test
