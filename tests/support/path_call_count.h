// What this process hands to the system to reach files, counted where it is handed, whoever makes the call.
#pragma once

#include <cstdint>

namespace tarn::test {

// The opens of a path (open, openat, their 64-bit and checked forms, opendir), the folder listings begun (opendir,
// fdopendir), and the path components that these and the stats by path (stat, lstat, fstatat, their 64-bit forms,
// statx) handed to the system, by every thread since the program started. A test program that uses this has those
// calls of every library in it (the player's own, the standard library's) pass through here: each is counted and
// then handed on unchanged, so that what a piece of code costs is counted however it opens what it opens.
struct PathCalls {
    uint64_t opens = 0;
    uint64_t listings = 0;
    uint64_t components = 0;
};
PathCalls PathCallsSoFar();

} // namespace tarn::test
