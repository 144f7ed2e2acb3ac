// The confirm wait loop shared by the error report and other blocking screens.
#include "data/confirm_wait.h"

#include "platform/system/clock.h"

namespace tarn {

ConfirmWaitResult WaitForConfirm(ConfirmWaitInput& input, int holdLimit) {
    int held = 0;
    for (;;) {
        input.PumpMessages();
        if (input.PumpMessages()) return ConfirmWaitResult::kQuit;
        input.Update();
        if (input.ConfirmPressed()) return ConfirmWaitResult::kConfirmed;
        if (input.ConfirmHeld()) {
            if (++held > holdLimit) return ConfirmWaitResult::kConfirmed;
        } else {
            held = 0;
        }
        TimeWaitMs(16);
    }
}

} // namespace tarn
