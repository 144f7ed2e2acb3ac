// Whether an open file has been written since a moment, as the system reports it: one inotify instance for the
// process, one watch per watched file.
#pragma once

namespace tarn {

// Watches the file open as `fd` for writes and cuts (IN_MODIFY) from its construction on; the file's metadata
// (mode, owner, links, times set whole) is no write. Watches of the same file share the system's one watch, counted,
// so that each sees every write after its own start and the last one removes it. Any thread; not copyable.
class FileWriteWatch {
public:
    // Watching() is false where the system gives no watch: no inotify instance left, no watch left, no /proc.
    explicit FileWriteWatch(int fd);
    ~FileWriteWatch();
    FileWriteWatch(const FileWriteWatch&) = delete;
    FileWriteWatch& operator=(const FileWriteWatch&) = delete;

    bool Watching() const { return descriptor_ >= 0; }
    // True once a write or a cut of the file has been reported since the watch began, or the system could no longer
    // tell (its queue overflowed, or it dropped the watch). Asks the system each time: a write whose system call has
    // returned is seen. False while not Watching().
    bool Written() const;

private:
    int descriptor_ = -1;
    unsigned long long writesAtStart_ = 0;
};

} // namespace tarn
