// SPDX-License-Identifier: MIT
/* The tavrolin tool's standard input, through stdio. */
#include "cli_input.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(_WIN32)
#  include <fcntl.h>
#  include <io.h>
#endif

void tavrolin_binary_streams(void) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

/* Makes room for at least one more byte and the terminating zero. */
static int grow(TavrolinInput* input) {
    size_t room;
    char* text;
    if (input->size + 2 <= input->room) return 1;
    room = input->room < 4096 ? 4096 : input->room * 2;
    if (room <= input->room) {
        errno = ENOMEM;
        return 0;
    }
    text = (char*)realloc(input->text, room);
    if (text == NULL) {
        errno = ENOMEM;
        return 0;
    }
    input->text = text;
    input->room = room;
    return 1;
}

int tavrolin_read_input(TavrolinInput* input) {
    input->size = 0;
    for (;;) {
        size_t got;
        if (!grow(input)) return 0;
        errno = 0;
        got = fread(input->text + input->size, 1, input->room - 1 - input->size, stdin);
        input->size += got;
        if (got == 0) break;
    }
    if (ferror(stdin)) {
        if (errno == 0) errno = EIO;
        return 0;
    }
    /* A line ends at LF or CR LF: each CR LF is a line feed of the text. */
    {
        size_t from, to = 0;
        for (from = 0; from < input->size; ++from)
            if (!(input->text[from] == '\r' && from + 1 < input->size && input->text[from + 1] == '\n'))
                input->text[to++] = input->text[from];
        input->size = to;
    }
    /* The line feed that ends the input ends the text's last line, and the record's own line
     * end takes its place. */
    if (input->size > 0 && input->text[input->size - 1] == '\n') --input->size;
    input->text[input->size] = '\0';
    return 1;
}

int tavrolin_read_input_line(TavrolinInput* input) {
    int c;
    input->size = 0;
    if (!grow(input)) return -1;
    errno = 0;
    while ((c = getchar()) != EOF && c != '\n') {
        if (!grow(input)) return -1;
        input->text[input->size++] = (char)c;
    }
    /* A line ends at LF or CR LF: the CR before the line feed is the line end's. */
    if (c == '\n' && input->size > 0 && input->text[input->size - 1] == '\r') --input->size;
    input->text[input->size] = '\0';
    if (c == EOF) {
        if (ferror(stdin)) {
            if (errno == 0) errno = EIO;
            return -1;
        }
        if (input->size == 0) return 0;
    }
    ++input->lines;
    return 1;
}

void tavrolin_free_input(TavrolinInput* input) {
    free(input->text);
    input->text = NULL;
    input->size = input->room = 0;
}
