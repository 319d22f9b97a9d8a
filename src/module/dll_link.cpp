// SPDX-License-Identifier: MIT
// The module's exports: the four operations of DllLink and the record terminator. Each
// operation is flattened (the records code it runs inlined into it) and holds off the host
// thread's cancellation from its start to its end; docs/design.md gives the reasons.
#include "DllLink.h"

#include "platform.h"
#include "stats_log.h"
#include "stuff_log.h"

extern "C" const char recordTerminator[2] = {'\n', '\0'};

namespace platform = tavrolin::platform;

[[gnu::flatten]] void DllLink::storeStats(float value, char* path) {
    const int held = platform::holdCancellation();
    tavrolin::stats::store(value, path);
    platform::restoreCancellation(held);
}

[[gnu::flatten]] void DllLink::storeStuff(char* text, char* path) {
    const int held = platform::holdCancellation();
    tavrolin::stuff::store(text, path);
    platform::restoreCancellation(held);
}

[[gnu::flatten]] float DllLink::gatherStats(int count, char* path) {
    const int held = platform::holdCancellation();
    const float value = tavrolin::stats::gather(count, path);
    platform::restoreCancellation(held);
    return value;
}

[[gnu::flatten]] const char* DllLink::gatherStuff(int count, char* path) {
    const int held = platform::holdCancellation();
    // Without a heap block the result is the terminator's zero byte: an empty text that no
    // caller can change, and that a host can tell from a block it must free.
    const char* text = tavrolin::stuff::gather(count, path);
    platform::restoreCancellation(held);
    return text != nullptr ? text : recordTerminator + 1;
}
