// The SIGBUS guard of mapping reads: one process-wide handler that ends a guarded read on its own thread and hands
// every other SIGBUS (a fault elsewhere, or one sent by a process) to the disposition that was there before.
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
// The disposition before the guard: every SIGBUS that is not ours meets it as if the guard were not there. Written
// once, before the guard's handler is in place.
struct sigaction previousAction {};

const void* HandlerOf(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<const void*>(action.sa_sigaction)
                                               : reinterpret_cast<const void*>(action.sa_handler);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const GuardFrame* frame = activeFrame;
    const auto* at = static_cast<const char*>(info->si_addr);
    if (frame && info->si_code == BUS_ADRERR && at >= frame->begin && at < frame->end)
        siglongjmp(const_cast<GuardFrame*>(frame)->resume, 1);
    const void* previous = HandlerOf(previousAction);
    if (previous != reinterpret_cast<const void*>(SIG_DFL) && previous != reinterpret_cast<const void*>(SIG_IGN)) {
        if (previousAction.sa_flags & SA_SIGINFO)
            previousAction.sa_sigaction(signal, info, context);
        else
            previousAction.sa_handler(signal);
        return;
    }
    // kill, raise and sigqueue give a code of 0 or below; the system's own faults a positive one.
    const bool sent = info->si_code <= 0;
    if (sent && previous == reinterpret_cast<const void*>(SIG_IGN)) return;
    // The default action, which ends the process (a fault cannot be ignored: the system ends the process then too).
    // A faulting access meets it when it runs again on return; a sent signal has no access to run again, so it is
    // raised once more.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (sent) {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        raise(SIGBUS);
    }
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
