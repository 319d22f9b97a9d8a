// SPDX-License-Identifier: MIT
// A host thread, in C, that calls one operation over and over until it is cancelled.
#ifndef TAVROLIN_CANCELLED_HOST_H
#define TAVROLIN_CANCELLED_HOST_H

#ifdef __cplusplus
extern "C" {
#endif

enum { hostStoreStuff, hostStoreStats, hostGatherStuff, hostGatherStats };

struct CancelledHost {
    void (*storeStuff)(char*, char*);
    void (*storeStats)(float, char*);
    const char* (*gatherStuff)(int, char*);
    float (*gatherStats)(int, char*);
    const char* emptyText; /* what gatherStuff returns without a block */
    int operation;
    int asynchronous; /* the thread's cancellation type: asynchronous, or deferred */
    int losesBlocks;  /* the thread's heap blocks are left out of LeakSanitizer's checks */
    char* path;
    char* text;
    long started;  /* calls begun and calls returned, counted with __atomic builtins */
    long finished;
};

/* The thread's function: host is a struct CancelledHost. Never returns. */
void* tavrolin_call_until_cancelled(void* host);

#ifdef __cplusplus
}
#endif

#endif
