// The records of the running game that the error report reads and sets, behind one interface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// The shell wires an implementation over the live records (`GameSystem`, `SystemState`,
// `GameBasicInfo`, the interpreters' `FrameCommandCounter`, the test-play tools' `DebugLogText`).
// `ErrorLocation` needs no wiring: the interpreter publishes it directly (data/error_location.h).
class ErrorReportContext {
public:
    virtual ~ErrorReportContext() = default;
    // `sceneMode` of `GameSystem`: 1 the game runs, 0 back to the reset point, -1 the game ends.
    virtual int32_t GetSceneMode() = 0;
    virtual void SetSceneMode(int32_t sceneMode) = 0;
    // Notes that a data error ended the game (the report's wait ended in a quit): the process then exits with 1.
    virtual void NoteGameEndedByError() = 0;
    // `FrameCommandCounter`: command steps of all interpreters in this frame; 5000000 stops them.
    virtual void SetFrameCommandCounter(int32_t count) = 0;
    // The default font size among the system values of `SystemState` (system value 8).
    virtual int32_t GetDefaultFontSize() = 0;
    // `ScreenWidth` of `GameBasicInfo` times `ScreenScale`: the band's width.
    virtual int32_t GetBandWidth() = 0;
    // `DisplayWidth`: a message or detail at least this wide is shown on two lines.
    virtual int32_t GetDisplayWidth() = 0;
    // Appends to `DebugLogText`, then `RefreshDebugTextWindow`.
    virtual void AppendDebugLog(std::string_view entry) = 0;
};

// A context that holds the values itself: in force until the shell installs its own, and in tests.
class StoredErrorReportContext final : public ErrorReportContext {
public:
    int32_t sceneMode = 1;
    bool gameEndedByError = false;
    int32_t FrameCommandCounter = 0;
    int32_t defaultFontSize = 12;
    int32_t bandWidth = 640;
    int32_t displayWidth = 640;
    std::string DebugLogText;

    int32_t GetSceneMode() override { return sceneMode; }
    void SetSceneMode(int32_t mode) override { sceneMode = mode; }
    void NoteGameEndedByError() override { gameEndedByError = true; }
    void SetFrameCommandCounter(int32_t count) override { FrameCommandCounter = count; }
    int32_t GetDefaultFontSize() override { return defaultFontSize; }
    int32_t GetBandWidth() override { return bandWidth; }
    int32_t GetDisplayWidth() override { return displayWidth; }
    void AppendDebugLog(std::string_view entry) override { DebugLogText += entry; }
};

// The context in force; never null. Installing nullptr restores a stored context.
ErrorReportContext& CurrentErrorReportContext();
void SetErrorReportContext(ErrorReportContext* context);

} // namespace tarn
