// Fuzz target: one LZ block decoded into a buffer of its stated size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/archive_lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> block(data, size);
    const int64_t decoded = tarn::ArchiveLzDecodedSize(block);
    if (decoded < 0 || decoded > (1 << 22)) return 0; // the reader caps sizes before it decodes
    std::vector<uint8_t> out(static_cast<size_t>(decoded));
    tarn::DecodeArchiveLz(block, out);
    return 0;
}
