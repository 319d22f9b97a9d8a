// SPDX-License-Identifier: MIT
/* The tavrolin tool's check of the file that an operation is to use: the library stays silent
 * when it cannot use a file, so the tool opens the path itself first, as the library will. */
#ifndef TAVROLIN_CLI_FILES_H
#define TAVROLIN_CLI_FILES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ways the operations open their files. */
enum TavrolinFileUse {
    tavrolin_file_append, /* a store */
    tavrolin_file_reset,  /* storeStats(-1) */
    tavrolin_file_look,   /* a gather or a check: read, and never created */
};

/* Opens path as the library's records code opens it for that use, with its own open call:
 * 0 with the open file in *file, else the system's error number. Like the store, it creates a
 * missing file, and for a reset empties it; for a look, a missing file is an error (ENOENT)
 * and nothing is created. The tool holds the file open while the operation runs, so that the
 * reader of a FIFO sees no writer come and go before the operation's own open. */
int tavrolin_open_file(const char* path, enum TavrolinFileUse use, intptr_t* file);

void tavrolin_close_file(intptr_t file);

/* Whether path names a regular file (after symbolic links): 1, or 0 for a device, a FIFO, a
 * socket or a path that names nothing. */
int tavrolin_is_regular_file(const char* path);

#ifdef __cplusplus
}
#endif

#endif
