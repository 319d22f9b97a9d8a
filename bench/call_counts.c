// SPDX-License-Identifier: MIT
// One kind of call, many times, for counting its instructions under callgrind:
//   valgrind --tool=callgrind '--toggle-collect=call_*' tavrolin_call_counts MODULE OPERATION PATH [CALLS]
// OPERATION is store-stuff, store-stats, gather-stuff, gather-stats (count 1), or one of the
// raw loops raw-read (open, read into a 64 KiB buffer, close) and raw-write (open, write 30
// bytes, close). Each call goes through its call_ function, so the instructions counted over
// CALLS calls, less those of a run of one call (lazy binding, the heap's first growth), over
// CALLS - 1 are what a call takes in user space; gather-stuff includes the free of its block.
// bench/call_counts.sh runs it so for every operation.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef void (*StoreStats)(float, char*);
typedef void (*StoreStuff)(char*, char*);
typedef float (*GatherStats)(int, char*);
typedef const char* (*GatherStuff)(int, char*);

static StoreStats storeStats;
static StoreStuff storeStuff;
static GatherStats gatherStats;
static GatherStuff gatherStuff;
static const char* terminator;
static _Alignas(64) char buffer[64 * 1024];
static char text[] = "a 29-byte text for the store";

__attribute__((noinline)) static void call_store_stuff(char* path) { storeStuff(text, path); }

__attribute__((noinline)) static void call_store_stats(char* path) { storeStats(1234.567f, path); }

__attribute__((noinline)) static void call_gather_stuff(char* path) {
    const char* block = gatherStuff(1, path);
    if (block != terminator + 1) free((void*)block);
}

__attribute__((noinline)) static void call_gather_stats(char* path) {
    volatile float value = gatherStats(1, path);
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
    if (write(fd, "a 29-byte text for the store\r\n", 30) < 0) buffer[0] = 0;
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
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    storeStats = (StoreStats)dlsym(module, "_ZN7DllLink10storeStatsEfPc");
    storeStuff = (StoreStuff)dlsym(module, "_ZN7DllLink10storeStuffEPcS0_");
    gatherStats = (GatherStats)dlsym(module, "_ZN7DllLink11gatherStatsEiPc");
    gatherStuff = (GatherStuff)dlsym(module, "_ZN7DllLink11gatherStuffEiPc");
    terminator = (const char*)dlsym(module, "recordTerminator");
    if (!storeStats || !storeStuff || !gatherStats || !gatherStuff || !terminator) return 1;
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
    dlclose(module);
    return 0;
}
