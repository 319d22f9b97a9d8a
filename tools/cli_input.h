// SPDX-License-Identifier: MIT
/* The tavrolin tool's standard input: all of it as one text, or one line at a time. */
#ifndef TAVROLIN_CLI_INPUT_H
#define TAVROLIN_CLI_INPUT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A text read from standard input, zero-terminated, in a block that grows as it needs. */
typedef struct TavrolinInput {
    char* text;
    size_t size;     /* the text's bytes, the terminating zero not counted */
    size_t room;     /* the block's size */
    long long lines; /* the lines read so far */
} TavrolinInput;

/* Puts standard input, output and error in binary mode where the C library would translate
 * line ends and stop a read at 0x1A (Windows), so that the tool reads and writes the same bytes
 * everywhere; elsewhere does nothing. */
void tavrolin_binary_streams(void);

/* Reads all of standard input into input, each CR LF as a line feed, without the line feed
 * that ends it: 1, or 0 with errno set when it cannot be read or held. A CR before anything
 * but a line feed is data. */
int tavrolin_read_input(TavrolinInput* input);

/* Reads the next line of standard input into input, without its line end (LF or CR LF): 1, 0 at the end
 * of the input, -1 with errno set when it cannot be read or held. A last line without a line
 * feed is a line; an empty input has none. */
int tavrolin_read_input_line(TavrolinInput* input);

void tavrolin_free_input(TavrolinInput* input);

#ifdef __cplusplus
}
#endif

#endif
