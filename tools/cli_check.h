// SPDX-License-Identifier: MIT
/* The tavrolin tool's check of a file: what hides records from the library's reads. */
#ifndef TAVROLIN_CLI_CHECK_H
#define TAVROLIN_CLI_CHECK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the regular file at path by the records code's whole-file reads, as a stats file
 * (stats) or a stuff file, and once more byte by byte, and prints one line per finding, in the
 * order of the file: "PATH:LINE:COLUMN: warning: ..." for what hides records of that kind,
 * "...: note: ..." for what only shifts them (none when quiet), then one summary line.
 * Returns 1 when something hides a record, 0 when nothing does, and -1 (with errno set) when
 * the file cannot be read again. */
int tavrolin_check(const char* path, int stats, int quiet);

#ifdef __cplusplus
}
#endif

#endif
