// SPDX-License-Identifier: MIT
/* The tavrolin tool's stores, which learn whether the record reached the file: the library
 * stays silent when a write fails, so the tool measures the file around the operation, and
 * where a file has no size to measure (a device, a FIFO) writes the record itself. */
#ifndef TAVROLIN_CLI_STORE_H
#define TAVROLIN_CLI_STORE_H

#include "tavrolin_loader.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What became of a store. */
typedef struct TavrolinStored {
    int error;          /* 0 when the whole record reached the file; else the system's error
                           number, or -1 when the file grew by less than the record */
    uint64_t reached;   /* with -1: how many of the record's bytes the file grew by */
    uint64_t size;      /* the record's size on disk, its CR LF included */
} TavrolinStored;

/* The file that the stores of one run go to: path, held open by the tool (file), and whether
 * it is a regular file, whose growth tells whether a record reached it. The stores keep its
 * size after each of them, so that the next one measures it once. */
typedef struct TavrolinTarget {
    const char* path;
    intptr_t file;
    int regular;
    int sized;     /* whether size holds the file's size after the last store */
    uint64_t size;
} TavrolinTarget;

/* Stores text (zero-terminated, size bytes) as storeStuff does: through the module's store
 * for a regular file, else by writing the record, formed by the records code, to the held
 * file. */
TavrolinStored tavrolin_store_text(const TavrolinModule* module, TavrolinTarget* target, const char* text,
                                   size_t size);

/* Stores value, which is not the reset value, as storeStats does, in the same way. */
TavrolinStored tavrolin_store_value(const TavrolinModule* module, TavrolinTarget* target, float value);

/* Empties the stats file at path through the module's store of the reset value. */
void tavrolin_reset_stats(const TavrolinModule* module, const char* path);

#ifdef __cplusplus
}
#endif

#endif
