// SPDX-License-Identifier: MIT
/* The tavrolin tool's summary of a stats file: its figures and a sparkline, in one pass of the
 * library's number reads. */
#ifndef TAVROLIN_CLI_SUMMARY_H
#define TAVROLIN_CLI_SUMMARY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the summary of the stats file at path: as lines of a name and a figure, or with json
 * as one JSON object; the sparkline in ASCII when ascii is set or the locale's characters are
 * not UTF-8. Where the reads stop before the end of the file, says where on standard error
 * (the text form) or in the object (JSON). Returns 0, or 1 when the file cannot be read. */
int tavrolin_summary(const char* path, int json, int ascii);

/* Whether the locale that the environment names (LC_ALL, LC_CTYPE, LANG) has UTF-8
 * characters; on Windows, whether the console's output code page is UTF-8. */
int tavrolin_locale_is_utf8(void);

#ifdef __cplusplus
}
#endif

#endif
