// SPDX-License-Identifier: MIT
/* tavrolin: the command-line host of the Tavrolin module. It loads the module at run time
 * through the loader header and performs the one operation named on its command line. */
#include "cli_files.h"
#include "cli_numbers.h"
#include "tavrolin_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TAVROLIN_VERSION
#  define TAVROLIN_VERSION "unknown"
#endif

/* The operations, with their operands and what each does, for the help and the usage lines. */
static const struct Operation {
    const char* name;
    const char* operands;
    const char* summary; /* one or more lines, each indented to the summary column */
    const char* detail;  /* the operation's own help, after its usage line */
} operations[] = {
    {"store-stuff", "TEXT PATH", "append TEXT as a record to the stuff file PATH\n",
     "Append TEXT as a record to the stuff file PATH, which is created if it is missing.\n"},
    {"gather-stuff", "COUNT PATH", "print the text of the COUNT-th line read of PATH\n",
     "Print the text of the COUNT-th line read of the stuff file PATH: an empty line when PATH\n"
     "holds fewer lines or COUNT is 0 or less. A line read takes at most 99 characters. A missing\n"
     "PATH is created, empty, as the library does.\n"},
    {"store-stats", "VALUE PATH", "append the number VALUE to the stats file PATH\n"
                                  "                            (-1 empties the file)\n",
     "Append the number VALUE to the stats file PATH, which is created if it is missing; the value\n"
     "-1 empties the file instead. VALUE is a decimal number within single-precision range, or\n"
     "inf or nan.\n"},
    {"gather-stats", "COUNT PATH", "print the number left by COUNT number reads of PATH\n",
     "Print the number left by COUNT number reads of the stats file PATH: the last number read,\n"
     "or -1 when none was. A missing PATH is created, empty, as the library does.\n"},
};
enum { operation_count = sizeof operations / sizeof operations[0] };
enum Operations { store_stuff, gather_stuff, store_stats, gather_stats };

static const char help_start[] =
    "Usage: tavrolin [OPTION]... OPERATION ARGUMENT PATH\n"
    "Perform one operation of the Tavrolin module on the log file PATH.\n"
    "\n"
    "Operations:\n";

static const char help_end[] =
    "\n"
    "Options, anywhere on the command line:\n"
    "  -h, --help     show this help and exit; after an operation, show its usage\n"
    "  -V, --version  show the version and the licence and exit\n"
    "  --             end the options, so that a TEXT may begin with '-'\n"
    "\n"
    "A store creates a missing PATH; so does a gather, which leaves it empty, as the library\n"
    "does. COUNT is a whole number in the range of a 32-bit int; VALUE is a decimal number\n"
    "within single-precision range (also inf or nan); a negative number needs no '--'. Numbers\n"
    "are read without the locale and printed as the stats file holds them.\n"
    "\n"
    "The module is the file named by the environment variable TAVROLIN_MODULE; otherwise\n"
    TAVROLIN_MODULE_NAME ", found by the system's loader: in the folders of LD_LIBRARY_PATH,\n"
    "then in the tool's run path (in a build tree, the folder of the built module; installed,\n"
    "the library folder of the tool's own prefix), then in the system's library folders.\n"
    "\n"
    "Exit status: 0 on success; 1 when the module cannot be loaded, PATH cannot be used or\n"
    "the result cannot be written; 2 for a wrong command line.\n";

static const char version_text[] =
    "tavrolin " TAVROLIN_VERSION "\n"
    "Copyright (c) The Tavrolin authors.\n"
    "Licence: MIT (SPDX-License-Identifier: MIT), with no warranty; see the LICENSE file.\n";

enum { status_ok = 0, status_failed = 1, status_usage = 2 };

static int usage_error(const char* message, const char* argument) {
    if (argument != NULL)
        fprintf(stderr, "tavrolin: %s: '%s'\n", message, argument);
    else
        fprintf(stderr, "tavrolin: %s\n", message);
    fputs("Try 'tavrolin --help'.\n", stderr);
    return status_usage;
}

/* Ends a help or version output: 0, or 1 when it could not be written. */
static int shown(void) {
    return fflush(stdout) == 0 ? status_ok : status_failed;
}

/* The help, or the operation's own usage when one is named (operation >= 0). */
static int show_help(int operation) {
    int i;
    if (operation >= 0) {
        printf("Usage: tavrolin %s [--] %s\n%s", operations[operation].name, operations[operation].operands,
               operations[operation].detail);
        return shown();
    }
    fputs(help_start, stdout);
    for (i = 0; i < operation_count; ++i)
        printf("  %-12s %-12s %s", operations[i].name, operations[i].operands, operations[i].summary);
    fputs(help_end, stdout);
    return shown();
}

static int read_count(const char* text, int* count) {
    switch (tavrolin_read_count(text, count)) {
    case tavrolin_argument_ok: return 1;
    case tavrolin_argument_out_of_range: usage_error("COUNT is outside the 32-bit range", text); return 0;
    default: usage_error("COUNT is not a whole number", text); return 0;
    }
}

static int read_value(const char* text, float* value) {
    switch (tavrolin_read_value(text, value)) {
    case tavrolin_argument_ok: return 1;
    case tavrolin_argument_out_of_range: usage_error("VALUE is outside single-precision range", text); return 0;
    default: usage_error("VALUE is not a number", text); return 0;
    }
}

/* Writes text and a line feed to standard output as they are; 0 when the output failed. */
static int print_line(const char* text) {
    size_t length = strlen(text);
    return fwrite(text, 1, length, stdout) == length && putchar('\n') != EOF;
}

/* An argument that begins with a dash is an option unless it is a lone dash or a number (a
 * negative COUNT or VALUE). */
static int is_option(const char* argument) {
    float value;
    return argument[0] == '-' && argument[1] != '\0' &&
           tavrolin_read_value(argument, &value) == tavrolin_argument_malformed;
}

int main(int argc, char** argv) {
    int operation = -1;
    int count = 0;
    float value = 0.0f;
    const char* name;
    char* path;
    char error[TAVROLIN_ERROR_SIZE];
    TavrolinModule module;
    int status = status_ok;
    int operands = 0; /* the operands, moved to the front of argv + 1 */
    int options_ended = 0;
    int help = 0, version = 0;
    int i, failure;
    enum TavrolinFileUse use;
    intptr_t held; /* the operation's file, opened by the tool, held while the operation runs */

    for (i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (!options_ended && is_option(argument)) {
            if (strcmp(argument, "--") == 0)
                options_ended = 1;
            else if (strcmp(argument, "-h") == 0 || strcmp(argument, "--help") == 0)
                help = help || !version;
            else if (strcmp(argument, "-V") == 0 || strcmp(argument, "--version") == 0)
                version = version || !help;
            else
                return usage_error("unknown option", argument);
            continue;
        }
        argv[1 + operands++] = argv[i];
    }
    if (operands > 0)
        for (i = 0; i < operation_count; ++i)
            if (strcmp(argv[1], operations[i].name) == 0) operation = i;
    if (help) return show_help(operation);
    if (version) {
        fputs(version_text, stdout);
        return shown();
    }
    if (operands == 0) return usage_error("no operation given", NULL);
    if (operation < 0) return usage_error("unknown operation", argv[1]);
    if (operands != 3) {
        fprintf(stderr, "tavrolin: %s takes 2 arguments, %d given\n", argv[1], operands - 1);
        fputs("Try 'tavrolin --help'.\n", stderr);
        return status_usage;
    }
    if ((operation == gather_stuff || operation == gather_stats) && !read_count(argv[2], &count)) return status_usage;
    if (operation == store_stats && !read_value(argv[2], &value)) return status_usage;

    name = getenv("TAVROLIN_MODULE");
    if (name == NULL || *name == '\0') name = NULL;
    if (!tavrolin_open(&module, name, error, sizeof error)) {
        fprintf(stderr, "tavrolin: %s\n", error);
        return status_failed;
    }

    /* The library says nothing when it cannot use its file: the tool opens it first, as the
     * operation will, to tell why, and holds it open until the operation is done. */
    path = argv[3];
    if (operation == gather_stuff || operation == gather_stats)
        use = tavrolin_file_read;
    else if (operation == store_stats && value == -1.0f)
        use = tavrolin_file_reset;
    else
        use = tavrolin_file_append;
    failure = tavrolin_open_file(path, use, &held);
    if (failure != 0) {
        fprintf(stderr, "tavrolin: %s: %s\n", path, strerror(failure));
        tavrolin_close(&module);
        return status_failed;
    }

    switch (operation) {
    case store_stuff: module.storeStuff(argv[2], path); break;
    case store_stats: module.storeStats(value, path); break;
    case gather_stuff: {
        const char* text = module.gatherStuff(count, path);
        if (!print_line(text)) status = status_failed;
        tavrolin_free_text(&module, text);
        break;
    }
    default: {
        char number[TAVROLIN_NUMBER_TEXT_SIZE];
        tavrolin_number_text(module.gatherStats(count, path), number);
        if (!print_line(number)) status = status_failed;
        break;
    }
    }
    tavrolin_close_file(held);
    tavrolin_close(&module);
    if (fflush(stdout) != 0) status = status_failed;
    if (status != status_ok) fputs("tavrolin: cannot write the result\n", stderr);
    return status;
}
