// SPDX-License-Identifier: MIT
/* The tavrolin tool's standard output, which keeps the reason of its first failed write, so
 * that the tool can say why its output is missing (a full disk, a closed descriptor). */
#ifndef TAVROLIN_CLI_OUTPUT_H
#define TAVROLIN_CLI_OUTPUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Writes size bytes to standard output as they are; 0 when this or an earlier write failed,
 * after which nothing more is written. */
int tavrolin_put(const char* bytes, size_t size);

/* Writes size bytes and a line feed; 0 as tavrolin_put. */
int tavrolin_put_line(const char* bytes, size_t size);

/* Passes what is buffered to the output: 0 when every write so far reached it, else the
 * system's error number of the first one that failed. */
int tavrolin_finish_output(void);

/* Room for the result of tavrolin_quoted that shows at most shown bytes. */
#define TAVROLIN_QUOTED_ROOM(shown) (4 * (shown) + 8)

/* The first shown bytes of text (size bytes) in quotes, into out, with each control character,
 * backslash and quote escaped (\r, \n, \t, \\, \', else \xNN) and "..." after them when there
 * are more: so that a message shows what the bytes are. Returns out. */
const char* tavrolin_quoted(const char* text, size_t size, size_t shown, char* out);

#ifdef __cplusplus
}
#endif

#endif
