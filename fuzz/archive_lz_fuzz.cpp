// Fuzz target: one LZ block decoded into a buffer of its stated size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "data/archive_lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> block(data, size);
    const int64_t decoded = tarn::ArchiveLzDecodedSize(block);
    if (decoded < 0 || decoded > (1 << 22)) return 0; // the reader caps sizes before it decodes
    // Left uninitialised: zeroing up to 4 MB per input cost far more than most decodes, and the
    // decoder only ever reads back what it has written.
    const auto out = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(decoded));
    tarn::DecodeArchiveLz(block, std::span<uint8_t>(out.get(), static_cast<size_t>(decoded)));
    return 0;
}
