// SPDX-License-Identifier: MIT
/* The program that the system-call budget test traces: it loads the module as a host does,
 * makes every operation a few times so that the loader and the heap have settled, then makes
 * each once more between markers that a trace shows as failed writes to descriptor -1:
 * write(-1, "probe NAME", ...). It prints "sanitized" when built with a sanitizer, whose
 * runtime makes system calls of its own.
 *
 *   tavrolin_syscall_probe MODULE FOLDER     (FOLDER holds small.stuff, small.stats,
 *                                             large.stuff and large.stats) */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#    define SANITIZED 1
#  endif
#endif

typedef void (*StoreStats)(float, char*);
typedef void (*StoreStuff)(char*, char*);
typedef float (*GatherStats)(int, char*);
typedef const char* (*GatherStuff)(int, char*);

static StoreStats storeStats;
static StoreStuff storeStuff;
static GatherStats gatherStats;
static GatherStuff gatherStuff;
static const char* terminator;
static char paths[6][4096];
enum { smallStuff, smallStats, largeStuff, largeStats, storedStuff, storedStats };

static void mark(const char* name) {
    char text[64];
    snprintf(text, sizeof text, "probe %s", name);
    if (write(-1, text, strlen(text)) >= 0) abort(); /* it always fails: descriptor -1 */
}

static void gatherText(int count, int path) {
    const char* text = gatherStuff(count, paths[path]);
    if (text != terminator + 1) free((void*)text);
}

/* Each operation, once: with marks, between the marks. */
static void operations(int marked) {
#define STEP(name, call) do { if (marked) mark(name); call; } while (0)
    STEP("store-stuff", storeStuff("a text of thirty characters...", paths[storedStuff]));
    STEP("store-stats", storeStats(2.5f, paths[storedStats]));
    STEP("reset", storeStats(-1.0f, paths[storedStats]));
    STEP("gather-stuff-1-small", gatherText(1, smallStuff));
    STEP("gather-stats-1-small", (void)gatherStats(1, paths[smallStats]));
    STEP("gather-stuff-past-end-small", gatherText(1000, smallStuff));
    STEP("gather-stuff-just-past-end-small", gatherText(6, smallStuff));
    STEP("gather-stats-past-end-small", (void)gatherStats(1000, paths[smallStats]));
    STEP("gather-stuff-1-large", gatherText(1, largeStuff));
    STEP("gather-stats-1-large", (void)gatherStats(1, paths[largeStats]));
    STEP("gather-stuff-all-large", gatherText(1 << 30, largeStuff));
    STEP("gather-stats-all-large", (void)gatherStats(1 << 30, paths[largeStats]));
    if (marked) mark("end");
#undef STEP
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: tavrolin_syscall_probe MODULE FOLDER\n", stderr);
        return 2;
    }
    const char* names[6] = {"small.stuff", "small.stats", "large.stuff", "large.stats", "stored.stuff", "stored.stats"};
    for (int i = 0; i < 6; ++i) snprintf(paths[i], sizeof paths[i], "%s/%s", argv[2], names[i]);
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
    for (int round = 0; round < 3; ++round) operations(0);
    operations(1);
#if defined(SANITIZED)
    puts("sanitized");
#else
    puts("plain");
#endif
    return 0;
}
