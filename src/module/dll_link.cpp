// SPDX-License-Identifier: MIT
// The module's exports: the four operations of DllLink and the record terminator.
// On POSIX the module has no entry of its own: loading and unloading it run no code.
#include "DllLink.h"

#include "stats_log.h"
#include "stuff_log.h"

extern "C" const char recordTerminator[2] = {'\n', '\0'};

void DllLink::storeStats(float value, char* path) {
    tavrolin::stats::store(value, path);
}

void DllLink::storeStuff(char* text, char* path) {
    tavrolin::stuff::store(text, path);
}

float DllLink::gatherStats(int count, char* path) {
    return tavrolin::stats::gather(count, path);
}

const char* DllLink::gatherStuff(int count, char* path) {
    // Without a heap block the result is the terminator's zero byte: an empty text that no
    // caller can change, and that a host can tell from a block it must free.
    const char* text = tavrolin::stuff::gather(count, path);
    return text != nullptr ? text : recordTerminator + 1;
}
