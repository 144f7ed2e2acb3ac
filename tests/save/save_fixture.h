// A game folder, a Runtime and test body sections for the save tests.
#pragma once

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "data/database.h"
#include "platform/files/game_folder.h"
#include "save/save_format.h"
#include "save/save_image.h"
#include "shell/runtime.h"
#include "support/data_file_writer.h"
#include "support/report_recorder.h"

namespace tarn::test {

// Stand-ins for the body sections 1 to 6: a few system values and a text, and the variable database's
// type count (one byte per type follows, so a hostile count cannot fit), then the real replay section.
inline SaveLayout TestSaveLayout() {
    SaveSection system{"system",
                       [](SaveRecords& r, SaveBuffer& b) {
                           b.WriteI32(r.systemState->playSeconds);
                           b.WriteI32(r.systemState->reservedValue24);
                           WriteText16(b, r.systemState->messagePrefix);
                       },
                       [](SaveRecords& r, SaveBuffer& b, bool) {
                           const int32_t seconds = b.ReadI32();
                           const int32_t sound = b.ReadI32();
                           std::string prefix;
                           if (!ReadText16(b, prefix)) return false;
                           if (b.ShortRead()) return false;
                           r.systemState->playSeconds = seconds;
                           r.systemState->reservedValue24 = sound;
                           r.systemState->messagePrefix = prefix;
                           return true;
                       }};
    SaveSection database{"database",
                         [](SaveRecords& r, SaveBuffer& b) {
                             b.WriteI32(r.variableDatabase->GetTypeCount());
                             for (int32_t i = 0; i < r.variableDatabase->GetTypeCount(); ++i)
                                 b.WriteU8(7);
                         },
                         [](SaveRecords& r, SaveBuffer& b, bool) {
                             int32_t count = 0;
                             if (!ReadSaveCount(b, count, 1)) return false;
                             if (!b.Skip(static_cast<size_t>(count))) return false;
                             r.variableDatabase->types.resize(static_cast<size_t>(count));
                             return true;
                         }};
    return {system, database, ReplaySaveSection()};
}

// While alive: a fresh game folder (reports recorded), its own Runtime with the title "Title" and one
// variable-database type, and the test layout.
class SaveFixture {
public:
    SaveFixture() {
        runtime.GameFolder = recorder.folder().string() + "/";
        runtime.gameBasicInfo.strings.assign(10, "");
        runtime.gameBasicInfo.strings[GameTitle] = "Title";
        variableDatabase.types.resize(1);
        runtime.links.CDataBase = &variableDatabase;
        InstallRuntime(&runtime);
        savedLayout_ = TheSaveLayout();
        TheSaveLayout() = TestSaveLayout();
    }
    ~SaveFixture() {
        TheSaveLayout() = savedLayout_;
        InstallRuntime(nullptr);
    }
    SaveFixture(const SaveFixture&) = delete;
    SaveFixture& operator=(const SaveFixture&) = delete;

    std::filesystem::path File(const std::string& name) const { return recorder.folder() / name; }
    std::string Key(const std::string& name) const { return runtime.GameFolder + name; }
    SaveManager& manager() { return runtime.saveManager; }

    // What a dump of the live records shows.
    auto LiveFingerprint() const {
        return std::make_tuple(runtime.systemState.playSeconds, runtime.systemState.messagePrefix,
                               runtime.systemState.saveNumber, variableDatabase.GetTypeCount(),
                               runtime.replayRecord.kinds, runtime.replayRecord.values, runtime.gameSystem.freshStart,
                               runtime.saveManager.HasPendingLiveLoad());
    }

    ReportRecorder recorder;
    Database variableDatabase;
    Runtime runtime;

private:
    SaveLayout savedLayout_;
};

} // namespace tarn::test
