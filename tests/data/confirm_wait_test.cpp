// Tests of the confirm wait: new presses, long holds, releases and quit requests.
#include <gtest/gtest.h>

#include <string>

#include "data/confirm_wait.h"
#include "data/error_sink.h"
#include "platform/system/clock.h"

namespace tarn {
namespace {

// Plays a script of polls: per update 'p' pressed (and held), 'h' held, '.' nothing; 'q' makes the
// second pump of that poll ask to quit.
class ScriptedInput final : public ConfirmWaitInput {
public:
    explicit ScriptedInput(std::string script) : script_(std::move(script)) {}
    bool PumpMessages() override {
        ++pumps;
        return pumps % 2 == 0 && Current() == 'q';
    }
    void Update() override { ++updates; }
    bool ConfirmPressed() override { return Current() == 'p'; }
    bool ConfirmHeld() override { return Current() == 'p' || Current() == 'h'; }

    int pumps = 0;
    int updates = 0;

private:
    char Current() const {
        size_t poll = static_cast<size_t>((pumps - 1) / 2);
        return poll < script_.size() ? script_[poll] : '.';
    }
    std::string script_;
};

TEST(ConfirmWait, EndsOnPressLongHoldOrQuit) {
    struct Case {
        std::string script;
        ConfirmWaitResult result;
        int updates;
    };
    const Case cases[] = {
        {"..p", ConfirmWaitResult::kConfirmed, 3},
        // Held from before the wait: ends on the eleventh update, not at once.
        {std::string(20, 'h'), ConfirmWaitResult::kConfirmed, 11},
        // A release starts the count again.
        {"hhhhh." + std::string(20, 'h'), ConfirmWaitResult::kConfirmed, 17},
        {"h.q", ConfirmWaitResult::kQuit, 2},
        {"q", ConfirmWaitResult::kQuit, 0},
    };
    VirtualClock clock;
    SetClock(&clock);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ScriptedInput input(c.script);
        EXPECT_EQ(WaitForConfirm(input, kErrorConfirmHoldLimit), c.result);
        EXPECT_EQ(input.updates, c.updates);
    }
    SetClock(nullptr);
}

} // namespace
} // namespace tarn
