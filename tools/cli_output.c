// SPDX-License-Identifier: MIT
/* The tavrolin tool's standard output: stdio, with the first failure's error number kept
 * before a later call can overwrite errno. */
#include "cli_output.h"

#include <errno.h>
#include <stdio.h>

static int output_error; /* the error number of the first failed write; 0 while none failed */

static int failed(void) {
    if (output_error == 0) output_error = errno != 0 ? errno : EIO;
    return 0;
}

int tavrolin_put(const char* bytes, size_t size) {
    if (output_error != 0) return 0;
    errno = 0;
    if (size != 0 && fwrite(bytes, 1, size, stdout) != size) return failed();
    return 1;
}

int tavrolin_put_line(const char* bytes, size_t size) {
    if (!tavrolin_put(bytes, size)) return 0;
    errno = 0;
    if (putchar('\n') == EOF) return failed();
    return 1;
}

int tavrolin_finish_output(void) {
    if (output_error == 0) {
        errno = 0;
        if (fflush(stdout) != 0 || ferror(stdout)) failed();
    }
    return output_error;
}
