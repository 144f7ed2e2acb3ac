// Fuzz target: one LZ block decoded into a buffer of its stated size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "data/archive_lz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> block(data, size);
    const int64_t decoded = tarn::ArchiveLzDecodedSize(block);
    // The reader caps sizes at 4 MB before it decodes; here 64 KB is the cap, the decoder's bounds being
    // the same at any size: blocks stating megabytes had cut the runs from 10,000 a second to 1,000.
    if (decoded < 0 || decoded > (1 << 16)) return 0;
    // Left uninitialised: zeroing up to 4 MB per input cost far more than most decodes, and the
    // decoder only ever reads back what it has written.
    const auto out = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(decoded));
    tarn::DecodeArchiveLz(block, std::span<uint8_t>(out.get(), static_cast<size_t>(decoded)));
    return 0;
}
