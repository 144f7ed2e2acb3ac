// Writing the live replay record to a file in its save section's layout.
#include "save/replay_file.h"

#include <cstdio>

namespace tarn {

std::vector<uint8_t> ReplayRecordBytes(const ReplayRecord& record) {
    ReplayRecord whole = record;
    whole.FlushRun();
    std::vector<uint8_t> bytes =
        WriteTwoPass(TheSaveBuffer(), [&](SaveBuffer& buffer) { whole.WriteRecordSection(buffer); });
    TheSaveBuffer().Release();
    return bytes;
}

bool WriteReplayRecordFile(const ReplayRecord& record, const std::string& path) {
    const std::vector<uint8_t> bytes = ReplayRecordBytes(record);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

} // namespace tarn
