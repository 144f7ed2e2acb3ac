// The replay record as a file of its own: the save section's layout with flag 1 (TARN_REPLAY_OUT).
#pragma once

#include <string>
#include <vector>

#include "save/replay_record.h"

namespace tarn {

// The record's pending run is flushed into the copy written, so the file holds every recorded frame.
std::vector<uint8_t> ReplayRecordBytes(const ReplayRecord& record);
bool WriteReplayRecordFile(const ReplayRecord& record, const std::string& path);

} // namespace tarn
