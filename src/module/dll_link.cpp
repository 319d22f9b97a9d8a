// SPDX-License-Identifier: MIT
// The module's exports: the four operations of DllLink and the record terminator.
// On POSIX the module has no entry of its own: loading and unloading it run no code.
//
// The module is built as one translation unit with the records code, and each operation is
// flattened: all of the records code it runs is inlined into it, so that between the host's
// call and the system's file calls there is no frame of the library's but the operation's own.
// A return to a frame that was open across a system call is mispredicted, and costs about
// 18 ns on x86-64 machines that refill the return stack on entering the kernel.
#include "DllLink.h"

#include "stats_log.h"
#include "stuff_log.h"

extern "C" const char recordTerminator[2] = {'\n', '\0'};

[[gnu::flatten]] void DllLink::storeStats(float value, char* path) {
    tavrolin::stats::store(value, path);
}

[[gnu::flatten]] void DllLink::storeStuff(char* text, char* path) {
    tavrolin::stuff::store(text, path);
}

[[gnu::flatten]] float DllLink::gatherStats(int count, char* path) {
    return tavrolin::stats::gather(count, path);
}

[[gnu::flatten]] const char* DllLink::gatherStuff(int count, char* path) {
    // Without a heap block the result is the terminator's zero byte: an empty text that no
    // caller can change, and that a host can tell from a block it must free.
    const char* text = tavrolin::stuff::gather(count, path);
    return text != nullptr ? text : recordTerminator + 1;
}
