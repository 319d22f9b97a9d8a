// SPDX-License-Identifier: MIT
/* The tavrolin tool's lists and counts: the reads of a whole file, from its start, in one pass,
 * by the records code's whole-file reads (whole_reads.h), the scans and reads of the module's
 * gathers, so that they agree with every gather the library performs. */
#ifndef TAVROLIN_CLI_LISTS_H
#define TAVROLIN_CLI_LISTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* What a list prints of each read. */
enum TavrolinListing {
    tavrolin_count_only, /* nothing: the reads are only counted, and the count printed */
    tavrolin_plain,      /* what the read delivers and a line feed */
    tavrolin_numbered,   /* its COUNT, a tab, what it delivers and a line feed */
};

/* Which reads, and how they are shown. */
enum TavrolinListFlags {
    tavrolin_list_stats = 1,   /* the number reads of a stats file (else the line reads) */
    tavrolin_list_records = 2, /* each stored line whole, its reads joined, as bytes */
    tavrolin_list_quiet = 4,   /* no notes on standard error */
};

/* Lists (or counts) the reads of the file at path that deliver a line or a number: a line read
 * as gatherStuff returns it, a number in the library's number text. Unless quiet, a note on
 * standard error says where a number read fails (PATH:LINE:COLUMN) and what every later
 * gather returns, and where a 0x1A hides bytes and how many. Stops printing when the output
 * fails. Returns 0, or 1 after the message when the file cannot be read. */
int tavrolin_list(const char* path, enum TavrolinListing listing, int flags);

#ifdef __cplusplus
}
#endif

#endif
