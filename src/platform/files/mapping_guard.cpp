// The SIGBUS guard of mapping reads: one process-wide handler that ends a guarded read on its own thread and hands
// every other SIGBUS to the handler that was there before (the sanitizers', or the default end of the process).
#include "platform/files/mapping_guard.h"

#include <atomic>
#include <csetjmp>
#include <csignal>

namespace tarn {

namespace {

struct GuardFrame {
    const char* begin;
    const char* end;
    sigjmp_buf resume;
};

// The guarded read running on this thread, if any: a fault on another thread, or outside the bytes, is not ours.
thread_local GuardFrame* activeFrame = nullptr;
struct sigaction previousAction {};

bool IsHandled(const struct sigaction& action) {
    const bool information = (action.sa_flags & SA_SIGINFO) != 0;
    const void* handler =
        information ? reinterpret_cast<void*>(action.sa_sigaction) : reinterpret_cast<void*>(action.sa_handler);
    return handler != reinterpret_cast<void*>(SIG_DFL) && handler != reinterpret_cast<void*>(SIG_IGN);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const GuardFrame* frame = activeFrame;
    const auto* at = static_cast<const char*>(info->si_addr);
    if (frame && info->si_code == BUS_ADRERR && at >= frame->begin && at < frame->end)
        siglongjmp(const_cast<GuardFrame*>(frame)->resume, 1);
    if (IsHandled(previousAction)) {
        if (previousAction.sa_flags & SA_SIGINFO)
            previousAction.sa_sigaction(signal, info, context);
        else
            previousAction.sa_handler(signal);
        return;
    }
    // No one else's: the default action, which the faulting access meets again on return.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
}

bool InstallGuard() {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER: SIGBUS is not blocked while the handler runs, so the jump out of it leaves the thread's signal
    // mask as it was (the resume point does not save the mask: no system call per read).
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &previousAction) != 0) return false;
    // A sanitizer that keeps the signal to itself leaves its own handler in place.
    struct sigaction now {};
    return sigaction(SIGBUS, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == OnBusError;
}

bool GuardInstalled() {
    static const bool installed = InstallGuard();
    return installed;
}

} // namespace

bool GuardedMappingRead(const void* begin, size_t size, void (*read)(void* context), void* context) {
    if (!GuardInstalled()) return false;
    GuardFrame frame{static_cast<const char*>(begin), static_cast<const char*>(begin) + size, {}};
    GuardFrame* const outer = activeFrame;
    if (sigsetjmp(frame.resume, 0) != 0) {
        activeFrame = outer;
        return false;
    }
    activeFrame = &frame;
    // The frame must be in place before the first byte is read and stay until the last: without the fences the
    // compiler may drop the first store as overwritten by the last.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    read(context);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeFrame = outer;
    return true;
}

} // namespace tarn
