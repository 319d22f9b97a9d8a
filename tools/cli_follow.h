// SPDX-License-Identifier: MIT
/* The tavrolin tool's follow of a log: every record that the reads deliver, then each new one
 * as a store lands, until a signal or the output's end stops it. */
#ifndef TAVROLIN_CLI_FOLLOW_H
#define TAVROLIN_CLI_FOLLOW_H

#ifdef __cplusplus
extern "C" {
#endif

enum TavrolinFollowKind { tavrolin_follow_stuff, tavrolin_follow_stats };

/* Follows the file at path, as list-stuff or list-stats prints its records (numbered: with
 * each read's count and a tab); last, when not negative, is how many of the records already
 * there it starts with, the last ones. Says a reset and a 0x1A that hides what comes after it
 * on standard error. Returns 0 when a signal (SIGINT, SIGTERM) or the end of the output ended
 * it, 1 after a message when the file cannot be followed. */
int tavrolin_follow(const char* path, enum TavrolinFollowKind kind, int numbered, long long last);

#ifdef __cplusplus
}
#endif

#endif
