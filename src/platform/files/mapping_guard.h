// Reads out of a file's mapping that end, instead of the process, when another process cuts the file short.
#pragma once

#include <cstddef>

namespace tarn {

// Runs `read(context)`, which reads only the mapped bytes [begin, begin + size), so that a read there that faults
// because the file beneath was cut short (SIGBUS) ends it instead of the process. True when `read` ran to its end.
// False when it was cut off (what it wrote is then partial), or when this process cannot guard such reads (another
// SIGBUS handler holds the signal): `read` has then not run, and the caller reads the file another way.
bool GuardedMappingRead(const void* begin, size_t size, void (*read)(void* context), void* context);

} // namespace tarn
