// SPDX-License-Identifier: MIT
/* tavrolin: the command-line host of the Tavrolin module. It loads the module at run time
 * through the loader header and performs the one operation named on its command line. */
#include "cli_numbers.h"
#include "tavrolin_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TAVROLIN_VERSION
#  define TAVROLIN_VERSION "unknown"
#endif

static const char usage_text[] =
    "usage: tavrolin store-stuff TEXT PATH    append TEXT as a record to the stuff file PATH\n"
    "       tavrolin gather-stuff COUNT PATH  print the text of the COUNT-th line read of PATH\n"
    "       tavrolin store-stats VALUE PATH   append the number VALUE to the stats file PATH\n"
    "                                         (-1 empties the file)\n"
    "       tavrolin gather-stats COUNT PATH  print the number left by COUNT number reads of PATH\n"
    "       tavrolin --help | --version\n"
    "\n"
    "COUNT is a whole number in the range of a 32-bit int; VALUE is a decimal number within\n"
    "single-precision range (also inf or nan). Numbers are printed as the stats file holds them.\n"
    "The module is the file named by the environment variable TAVROLIN_MODULE, or\n" TAVROLIN_MODULE_NAME
    " found by the system's loader.\n";

enum { status_ok = 0, status_failed = 1, status_usage = 2 };

static int usage_error(const char* message, const char* argument) {
    if (argument != NULL)
        fprintf(stderr, "tavrolin: %s: '%s'\n", message, argument);
    else
        fprintf(stderr, "tavrolin: %s\n", message);
    fputs("Try 'tavrolin --help'.\n", stderr);
    return status_usage;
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

enum Operation { store_stuff, gather_stuff, store_stats, gather_stats };

int main(int argc, char** argv) {
    static const char* const operations[] = {"store-stuff", "gather-stuff", "store-stats", "gather-stats"};
    int operation = -1;
    int count = 0;
    float value = 0.0f;
    const char* name;
    char error[TAVROLIN_ERROR_SIZE];
    TavrolinModule module;
    int status = status_ok;
    int i;

    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        fputs(usage_text, stdout);
        return fflush(stdout) == 0 ? status_ok : status_failed;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts("tavrolin " TAVROLIN_VERSION);
        return fflush(stdout) == 0 ? status_ok : status_failed;
    }
    if (argc < 2) return usage_error("no operation given", NULL);
    for (i = 0; i < 4; ++i)
        if (strcmp(argv[1], operations[i]) == 0) operation = i;
    if (operation < 0) return usage_error("unknown operation", argv[1]);
    if (argc != 4) {
        fprintf(stderr, "tavrolin: %s takes 2 arguments, %d given\n", argv[1], argc - 2);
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

    switch (operation) {
    case store_stuff: module.storeStuff(argv[2], argv[3]); break;
    case store_stats: module.storeStats(value, argv[3]); break;
    case gather_stuff: {
        const char* text = module.gatherStuff(count, argv[3]);
        if (!print_line(text)) status = status_failed;
        tavrolin_free_text(&module, text);
        break;
    }
    default: {
        char number[TAVROLIN_NUMBER_TEXT_SIZE];
        tavrolin_number_text(module.gatherStats(count, argv[3]), number);
        if (!print_line(number)) status = status_failed;
        break;
    }
    }
    tavrolin_close(&module);
    if (fflush(stdout) != 0) status = status_failed;
    if (status != status_ok) fputs("tavrolin: cannot write the result\n", stderr);
    return status;
}
