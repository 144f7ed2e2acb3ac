// Finding the player's own files in the game folder.
#include "platform/files/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system/problem_line.h"

namespace tarn {

bool LeadsToNullDevice(int folder, const char* name) {
    // O_PATH opens nothing for reading or writing and never waits, whatever stands there.
    const int fd = ::openat(folder, name, O_PATH | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool null = ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
    ::close(fd);
    return null;
}

OwnFilePlace FindOwnFile(PathResolver& resolver, std::string_view name) {
    OwnFilePlace file;
    file.named = resolver.PlaceForWriting(name, {.followLastLink = false});
    file.shown = resolver.Base() / (file.named ? file.named.name : std::string(name));
    if (!file.named) {
        file.place.refusal = file.named.refusal;
        file.place.error = file.named.error;
        return file;
    }
    const int folder = file.named.folder.Fd();
    const char* onDisk = file.named.name.c_str();
    struct stat info {};
    file.throughLink = ::fstatat(folder, onDisk, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    file.discarded = LeadsToNullDevice(folder, onDisk);
    if (file.discarded) return file;
    // The name itself is the place unless it is a link; a link is followed under the rule of every write.
    if (file.throughLink) {
        file.place = resolver.PlaceForWriting(name);
        return file;
    }
    file.place.folder = file.named.folder.Duplicate();
    file.place.name = file.named.name;
    if (!file.place.folder) {
        file.place.refusal = PathRefusal::Unresolved;
        file.place.error = errno;
    }
    return file;
}

void SayOwnFileLeadsOut(const OwnFilePlace& file, std::string_view consequence) {
    PrintRealFileProblem(file.shown,
                         "leads out of the game folder through a link, left as it is; " + std::string(consequence));
}

} // namespace tarn
