// The Runtime record, its accessor and the error report's context over it.
#include "shell/runtime.h"

#include "tools/debug_text_window.h"

namespace tarn {

namespace {

Runtime* installedRuntime = nullptr;

Runtime& BuiltInRuntime() {
    static Runtime runtime;
    return runtime;
}

} // namespace

// The hero takes this Runtime's own settings: it is built before any Runtime is installed.
Runtime::Runtime()
    : systemState(CurrentScreenDefaults()), variableStore(&systemState, 0, nullptr),
      hero(gameBasicInfo, systemState.heroShadow) {
    links.soundManager = &soundManager;
}

Runtime& CurrentRuntime() {
    return installedRuntime ? *installedRuntime : BuiltInRuntime();
}

void InstallRuntime(Runtime* runtime) {
    installedRuntime = runtime;
    // Compiled operands resolved against the runtime that was installed must resolve again.
    StorageGeneration::Invalidate();
    SetErrorReportContext(runtime ? &runtime->errorReportContext : nullptr);
}

bool ReloadCommonEventList(Runtime& runtime) {
    runtime.ImportedCommonFiles.clear();
    runtime.commonEventNameIndex.clear();
    runtime.commonEventList = CommonEventList();
    const bool loaded = runtime.commonEventList.Load(DataFolder);
    RebuildCommonEventNameIndex(runtime.commonEventNameIndex, runtime.commonEventList);
    // After the new list is in place, so that the runners start over on it.
    runtime.mapState.LeaveOldCommonEvents();
    return loaded;
}

int32_t RuntimeErrorReportContext::GetSceneMode() {
    return runtime_.gameSystem.sceneMode;
}

void RuntimeErrorReportContext::SetSceneMode(int32_t sceneMode) {
    runtime_.gameSystem.sceneMode = sceneMode;
}

void RuntimeErrorReportContext::NoteGameEndedByError() {
    runtime_.GameEndedByError = true;
}

void RuntimeErrorReportContext::SetFrameCommandCounter(int32_t count) {
    runtime_.FrameCommandCounter = count;
}

int32_t RuntimeErrorReportContext::GetDefaultFontSize() {
    return runtime_.systemState.defaultFontSize;
}

int32_t RuntimeErrorReportContext::GetBandWidth() {
    return runtime_.GameScreenWidth * runtime_.ScreenScale;
}

int32_t RuntimeErrorReportContext::GetDisplayWidth() {
    return runtime_.DisplayWidth;
}

void RuntimeErrorReportContext::AppendDebugLog(std::string_view entry) {
    runtime_.DebugLogText += entry;
    RefreshDebugTextWindow(runtime_);
}

} // namespace tarn
