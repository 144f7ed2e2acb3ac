// Building save files byte by byte for tests, tools and fuzz seeds.
#include "support/save_file_writer.h"

#include "data/crt_random.h"
#include "data/data_file_head.h"
#include "save/save_format.h"
#include "support/data_file_writer.h"

namespace tarn::test {

// The steps run in a fixed order. The body is written behind a blank head, then the check byte is
// summed over the plain bytes, then the body is scrambled, and only then is the head filled. The
// filler bytes go in first, and the seed and check positions then overwrite them.
std::vector<uint8_t> MakeSaveFile(const SaveFileSpec& spec) {
    std::vector<uint8_t> image = WriteImage([&](DataFileBuffer& buffer) {
        buffer.Skip(kSaveHeadSize);
        buffer.WriteU8(spec.firstMarker);
        WriteText16(buffer, spec.title);
        buffer.WriteI16(spec.version);
        for (const std::vector<uint8_t>& section : spec.sections)
            buffer.WriteBytes(section.data(), section.size());
        buffer.WriteU8(spec.endMarker);
        buffer.WriteBytes(spec.junk.data(), spec.junk.size());
    });
    // The check byte covers the file up to its end marker; junk after it is scrambled with the rest.
    const bool scrambled = spec.seeds[0] || spec.seeds[1] || spec.seeds[2];
    uint8_t check = 0;
    // This is a byte sum modulo 256 from the end of the head through the end marker. Junk is left
    // out. For example, bytes 200 and 100 give 300, which is stored as 44.
    for (size_t i = kSaveHeadSize; i < image.size() - spec.junk.size(); ++i)
        check = static_cast<uint8_t>(check + image[i]);
    if (scrambled)
        ScrambleDataFile("", image, static_cast<int32_t>(kSaveHeadSize), static_cast<int32_t>(image.size()), 3,
                         spec.seeds, 0, nullptr);
    CrtRandom filler(spec.fillerSeed);
    for (size_t i = 0; i < kSaveHeadSize; ++i)
        image[i] = static_cast<uint8_t>(filler.Next());
    // All three check positions are cleared first. Only the first one then gets the sum.
    for (int i = 0; i < 3; ++i) {
        image[kSaveSeedPositions[i]] = spec.seeds[i];
        image[kSaveCheckPositions[i]] = 0;
    }
    // A plain file, with all three seeds zero, stores check 0 whatever its body sums to.
    image[kSaveCheckPositions[0]] = scrambled ? check : 0;
    return image;
}

// The layout is the flag byte 1, then the entry count as a 32-bit value. Each entry follows as its
// kind byte plus a 4-byte value for kinds 250 and up, or else the value cut to one byte. For
// example, {(3, 7), (250, 1000)} takes 1 + 4 + 2 + 5 = 12 bytes.
std::vector<uint8_t> ReplaySectionBytes(const std::vector<std::pair<uint8_t, int32_t>>& entries) {
    return WriteImage([&](DataFileBuffer& buffer) {
        buffer.WriteU8(1);
        buffer.WriteI32(static_cast<int32_t>(entries.size()));
        for (const auto& [kind, value] : entries) {
            buffer.WriteU8(kind);
            if (kind >= 250)
                buffer.WriteI32(value);
            else
                buffer.WriteU8(static_cast<uint8_t>(value));
        }
    });
}

} // namespace tarn::test
