// ParallelCommonRunner: arming by trigger and condition, the per-frame run and the restart on a new list.
#include "events/parallel_common_runner.h"

#include "shell/runtime.h"

namespace tarn {

namespace {

const CommonEvent* FindCommonEvent(int32_t number) {
    const CommonEventList* list = CurrentRuntime().links.commonEvents;
    return list ? list->Find(number) : nullptr;
}

} // namespace

ParallelCommonRunner::ParallelCommonRunner(int32_t number) : commonNumber(number) {
    Refresh();
}

void ParallelCommonRunner::Refresh() {
    const int32_t kind = TriggerKind();
    if (kind == 3 || (kind == 2 && ConditionHolds())) {
        if (runner.empty()) runner.emplace_back().Init(0, false);
        return;
    }
    runner.clear();
}

int32_t ParallelCommonRunner::TriggerKind() const {
    const CommonEvent* event = FindCommonEvent(commonNumber);
    return event ? event->trigger & 0x0F : 0;
}

bool ParallelCommonRunner::ConditionHolds() const {
    const CommonEvent* event = FindCommonEvent(commonNumber);
    return event && StartConditionHolds(*event);
}

const CommandList* ParallelCommonRunner::Commands() const {
    const CommonEvent* event = FindCommonEvent(commonNumber);
    return event ? &event->commands : nullptr;
}

void ParallelCommonRunner::RunFrame() {
    if (runner.empty()) return;
    Interpreter& interpreter = runner.front();
    if (!interpreter.IsRunning()) interpreter.Start(Commands(), -1, commonNumber);
    interpreter.RunFrame();
}

void ParallelCommonRunner::DrawTextEntry() {
    if (!runner.empty()) runner.front().DrawTextEntry();
}

void ParallelCommonRunner::Restart() {
    if (runner.empty()) return;
    // A fresh interpreter rather than Init: the old one closes its text entry as it goes.
    runner.clear();
    Interpreter& interpreter = runner.emplace_back();
    interpreter.Init(0, false);
    interpreter.Start(Commands(), -1, commonNumber);
}

} // namespace tarn
