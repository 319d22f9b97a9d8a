// SPDX-License-Identifier: MIT
// The module's exports: the four operations of DllLink and the record terminator.
// On POSIX the module has no entry of its own: loading and unloading it run no code.
//
// The module is built as one translation unit with the records code, and each operation is
// flattened: all of the records code it runs is inlined into it, so that between the host's
// call and the system's file calls there is no frame of the library's but the operation's own.
// A return into a frame that was open across a system call costs more than its instructions
// say: flattened, each small call took 30 to 80 ns less over its system calls on x86-64.
//
// Each operation holds off the host thread's cancellation from its start to its end
// (platform.h): a cancel pending when it starts ends the thread there, one that comes while it
// runs waits for its end. Built without exception tables, an operation's frame is one that an
// asynchronous cancel outside the hold unwinds through.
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
