// SPDX-License-Identifier: MIT
// One kind of call, many times, for counting its instructions under callgrind:
//   valgrind --tool=callgrind '--toggle-collect=call_*' tavrolin_call_counts MODULE OPERATION PATH [CALLS]
// OPERATION is store-stuff, store-stats, gather-stuff, gather-stats (count 1), or one of the
// raw loops raw-read (open, read into a 64 KiB buffer, close) and raw-write (open, write 31
// bytes, close). Each call goes through its call_ function, so the instructions counted over
// CALLS calls, less those of a run of one call (lazy binding, the heap's first growth), over
// CALLS - 1 are what a call takes in user space; gather-stuff includes the free of its block.
// bench/call_counts.sh runs it so for every operation.
#include "tavrolin_loader.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static TavrolinModule module;
static _Alignas(64) char buffer[64 * 1024];
static char text[] = "a 29-byte text for the store.";

__attribute__((noinline)) static void call_store_stuff(char* path) { module.storeStuff(text, path); }

__attribute__((noinline)) static void call_store_stats(char* path) { module.storeStats(1234.567f, path); }

__attribute__((noinline)) static void call_gather_stuff(char* path) {
    tavrolin_free_text(&module, module.gatherStuff(1, path));
}

__attribute__((noinline)) static void call_gather_stats(char* path) {
    volatile float value = module.gatherStats(1, path);
    (void)value;
}

__attribute__((noinline)) static void call_raw_read(char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    if (read(fd, buffer, sizeof buffer) < 0) buffer[0] = 0;
    close(fd);
}

__attribute__((noinline)) static void call_raw_write(char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    if (write(fd, "a 29-byte text for the store.\r\n", 31) < 0) buffer[0] = 0;
    close(fd);
}

static const struct {
    const char* name;
    void (*call)(char*);
} operations[] = {
    {"store-stuff", call_store_stuff}, {"store-stats", call_store_stats}, {"gather-stuff", call_gather_stuff},
    {"gather-stats", call_gather_stats}, {"raw-read", call_raw_read}, {"raw-write", call_raw_write},
};

int main(int argc, char** argv) {
    if (argc < 4) {
        fputs("usage: tavrolin_call_counts MODULE OPERATION PATH [CALLS]\n", stderr);
        return 2;
    }
    char error[TAVROLIN_ERROR_SIZE];
    if (!tavrolin_open(&module, argv[1], error, sizeof error)) {
        fprintf(stderr, "%s\n", error);
        return 1;
    }
    void (*call)(char*) = NULL;
    for (size_t i = 0; i < sizeof operations / sizeof operations[0]; ++i) {
        if (strcmp(operations[i].name, argv[2]) == 0) call = operations[i].call;
    }
    if (call == NULL) {
        fprintf(stderr, "no operation %s\n", argv[2]);
        return 2;
    }
    const int calls = argc > 4 ? atoi(argv[4]) : 1000;
    for (int i = 0; i < calls; ++i) call(argv[3]);
    tavrolin_close(&module);
    return 0;
}
