// SPDX-License-Identifier: MIT
/* The tavrolin tool's lists and counts: the reads of a whole file, from its start, one after
 * another in one pass, by the records code's own line read and number read, so that they
 * agree with every gather the library performs. */
#ifndef TAVROLIN_CLI_LISTS_H
#define TAVROLIN_CLI_LISTS_H

#ifdef __cplusplus
extern "C" {
#endif

/* How a list prints each read. */
enum TavrolinListing {
    tavrolin_count_only, /* nothing: the reads are only counted */
    tavrolin_plain,      /* what the read delivers and a line feed */
    tavrolin_numbered,   /* its count, a tab, what it delivers and a line feed */
};

/* Performs line reads of the stuff file at path until one fails and prints the text of each
 * that delivers a line, as gatherStuff returns it (up to a zero byte, if the line holds one).
 * Returns how many delivered a line; stops early when the output fails. */
long long tavrolin_list_stuff(const char* path, enum TavrolinListing listing);

/* Performs number reads of the stats file at path until one fails and prints, in the
 * library's number text, the value that each leaves: each read that delivers a number, and a
 * failing read that took a token (a lone sign leaves 0), as gatherStats returns them. Returns
 * how many reads delivered a number; stops early when the output fails. */
long long tavrolin_list_stats(const char* path, enum TavrolinListing listing);

#ifdef __cplusplus
}
#endif

#endif
