// SPDX-License-Identifier: MIT
/* The tavrolin tool's check of a file: what hides records from the library's reads. */
#ifndef TAVROLIN_CLI_CHECK_H
#define TAVROLIN_CLI_CHECK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Which reads a check looks at. */
enum TavrolinCheckKinds {
    tavrolin_check_stuff = 1, /* the line reads of a stuff file */
    tavrolin_check_stats = 2, /* the number reads of a stats file */
};

/* Reads the regular file at path, by the records code's reads of the kinds asked for and once
 * more byte by byte, and prints one line per finding, in the order of the file:
 * "PATH:LINE:COLUMN: warning: ..." for what hides records, "...: note: ..." for what only
 * shifts them. Returns 1 when something hides a record, 0 when nothing does, and -1 (with
 * errno set) when the file cannot be read again. */
int tavrolin_check(const char* path, int kinds);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace tavrolin::tool {

// One finding of a check.
struct Finding {
    unsigned long long offset;  // of the byte it is about, from the file's start
    bool hides;                 // a warning: some record is never read as it was stored
    std::string message;
    unsigned long long line = 0;
    unsigned long long column = 0;
};

// The findings that tavrolin_check prints, with their lines and columns, in the order of the
// file; false (with errno set) when the file cannot be read again.
bool checkFindings(const char* path, int kinds, std::vector<Finding>& findings);

}  // namespace tavrolin::tool
#endif

#endif
