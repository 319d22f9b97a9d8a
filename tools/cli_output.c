// SPDX-License-Identifier: MIT
/* The tavrolin tool's standard output: a buffer of its own, passed to stdio a block at a time
 * (a list prints a line per read, and a stdio call per line would cost more than the read),
 * with the first failure's error number kept before a later call can overwrite errno. */
#include "cli_output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

static char buffer[64 * 1024];
static size_t buffered;
static int output_error; /* the error number of the first failed write; 0 while none failed */

static int failed(void) {
    if (output_error == 0) output_error = errno != 0 ? errno : EIO;
    return 0;
}

/* Passes size bytes to stdio; 0 when they did not all go. */
static int pass(const char* bytes, size_t size) {
    errno = 0;
    if (size != 0 && fwrite(bytes, 1, size, stdout) != size) return failed();
    return 1;
}

static int pass_buffer(void) {
    const size_t size = buffered;
    buffered = 0;
    return pass(buffer, size);
}

int tavrolin_put(const char* bytes, size_t size) {
    if (output_error != 0) return 0;
    if (size > sizeof buffer - buffered) {
        if (!pass_buffer()) return 0;
        if (size > sizeof buffer) return pass(bytes, size);
    }
    memcpy(buffer + buffered, bytes, size);
    buffered += size;
    return 1;
}

int tavrolin_put_line(const char* bytes, size_t size) {
    return tavrolin_put(bytes, size) && tavrolin_put("\n", 1);
}

int tavrolin_finish_output(void) {
    if (output_error == 0 && pass_buffer()) {
        errno = 0;
        if (fflush(stdout) != 0 || ferror(stdout)) failed();
    }
    return output_error;
}

const char* tavrolin_quoted(const char* text, size_t size, size_t shown, char* out) {
    size_t i;
    char* at = out;
    *at++ = '\'';
    for (i = 0; i < size && i < shown; ++i) {
        const unsigned char c = (unsigned char)text[i];
        const char* named = c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\\' ? "\\\\"
                          : c == '\'' ? "\\'" : NULL;
        if (named != NULL) at += sprintf(at, "%s", named);
        else if (c < 0x20 || c == 0x7F) at += sprintf(at, "\\x%02X", c);
        else *at++ = (char)c;
    }
    strcpy(at, size > shown ? "...'" : "'");
    return out;
}
