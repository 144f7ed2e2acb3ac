// The wait for the player's confirmation: a new press, or a hold longer than a limit of polls.
#pragma once

namespace tarn {

// What the wait polls; the kit-backed implementation pumps the kit's messages and reads
// `InputState` (confirm button and left mouse button).
class ConfirmWaitInput {
public:
    virtual ~ConfirmWaitInput() = default;
    virtual bool PumpMessages() = 0;   // one `SysPumpMessages`: true when the player asked to quit
    virtual void Update() = 0;         // `InputState::Update`
    virtual bool ConfirmPressed() = 0; // confirm newly pressed or the left button newly clicked
    virtual bool ConfirmHeld() = 0;    // confirm or the left button held
};

enum class ConfirmWaitResult { kConfirmed, kQuit };

// Polls every 16 ms until confirm is newly pressed, or has been held for more than `holdLimit`
// polls in a row, or a quit is asked for. The messages are pumped twice per poll and the second
// answer counts. Cancel never ends the wait.
ConfirmWaitResult WaitForConfirm(ConfirmWaitInput& input, int holdLimit);

} // namespace tarn
