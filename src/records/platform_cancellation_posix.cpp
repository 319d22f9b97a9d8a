// SPDX-License-Identifier: MIT
// The hold on the host thread's cancellation during an operation (POSIX threads).
#include "platform.h"

#include <pthread.h>
#include <unistd.h>

namespace tavrolin::platform {

namespace {

// What holdCancellation returns: the host's state and type, one bit each.
constexpr int heldDisabled = 1;
constexpr int heldAsynchronous = 2;

// With asynchronous cancellation, a cancel sent just before the hold took it sends its signal
// all the same, and the signal may come during a later system call of the operation: glibc's
// handler then ends the thread there (after an open, say) whatever its state. glibc's wrapper
// of a system call that is a cancellation point waits, at its end, for a signal on its way, and
// acts on none while cancellation is disabled: a close of no descriptor lets that signal come
// while the operation holds nothing.
void awaitCancelSignal() noexcept {
    ::close(-1);
}

}  // namespace

// The version of pthread_testcancel that every glibc has (its default is new in glibc 2.34).
#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver pthread_testcancel, pthread_testcancel@GLIBC_2.2.5");
#elif defined(__GLIBC__) && defined(__i386__)
__asm__(".symver pthread_testcancel, pthread_testcancel@GLIBC_2.0");
#elif defined(__GLIBC__) && defined(__aarch64__)
__asm__(".symver pthread_testcancel, pthread_testcancel@GLIBC_2.17");
#endif

int holdCancellation() {
    // Acted on here, a pending cancel ends the thread before the operation has opened
    // anything: a host thread that does nothing but call the operations can still be stopped.
    ::pthread_testcancel();
    int state = PTHREAD_CANCEL_ENABLE;
    int type = PTHREAD_CANCEL_DEFERRED;
    ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
    ::pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
    const bool asynchronous = type == PTHREAD_CANCEL_ASYNCHRONOUS;
    if (asynchronous && state == PTHREAD_CANCEL_ENABLE) awaitCancelSignal();
    return (state == PTHREAD_CANCEL_DISABLE ? heldDisabled : 0) | (asynchronous ? heldAsynchronous : 0);
}

void restoreCancellation(int held) {
    // The state first, while deferred, so that a cancel that came meanwhile stays pending; then
    // an asynchronous host's type, whose change acts on it with the result PTHREAD_CANCELED
    // (glibc's state change would end the thread with the result NULL).
    ::pthread_setcancelstate((held & heldDisabled) != 0 ? PTHREAD_CANCEL_DISABLE : PTHREAD_CANCEL_ENABLE, nullptr);
    if ((held & heldAsynchronous) != 0) ::pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
}

}  // namespace tavrolin::platform
