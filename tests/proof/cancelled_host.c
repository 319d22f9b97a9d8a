// SPDX-License-Identifier: MIT
// Between two calls the thread does nothing that an asynchronous cancel could cut: it counts,
// and frees the block of gatherStuff with cancellation deferred, since free may not be cut.
#include "cancelled_host.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>

/* LeakSanitizer's, where the program has it: blocks that this thread allocates afterwards are
 * not leaks to it. */
void __lsan_disable(void) __attribute__((weak));

void* tavrolin_call_until_cancelled(void* host) {
    struct CancelledHost* h = host;
    long call;
    if (h->losesBlocks && __lsan_disable != NULL) __lsan_disable();
    if (h->asynchronous) pthread_setcanceltype(PTHREAD_CANCEL_ASYNCHRONOUS, NULL);
    for (call = 0;; ++call) {
        __atomic_fetch_add(&h->started, 1, __ATOMIC_SEQ_CST);
        switch (h->operation) {
        case hostStoreStuff: h->storeStuff(h->text, h->path); break;
        case hostStoreStats: h->storeStats(call % 50 == 49 ? -1.0f : (float)call, h->path); break;
        case hostGatherStuff: {
            const char* block = h->gatherStuff(INT_MAX, h->path);
            int type;
            pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &type);
            if (block != h->emptyText) free((char*)block);
            pthread_setcanceltype(type, NULL);
            break;
        }
        case hostGatherStats: h->gatherStats(INT_MAX, h->path); break;
        }
        __atomic_fetch_add(&h->finished, 1, __ATOMIC_SEQ_CST);
    }
    return NULL;
}
