// SPDX-License-Identifier: MIT
/* tavrolin: the command-line host of the Tavrolin module. It performs the one operation named
 * on its command line: a store or a gather through the module, which it loads at run time
 * through the loader header; a list, a count or a check of a whole file through the records
 * code that the module is built from. */
#include "cli_check.h"
#include "cli_files.h"
#include "cli_input.h"
#include "cli_lists.h"
#include "cli_numbers.h"
#include "cli_output.h"
#include "cli_store.h"
#include "tavrolin_loader.h"
#include "whole_reads.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef TAVROLIN_VERSION
#  define TAVROLIN_VERSION "unknown"
#endif

enum Operations {
    store_stuff, gather_stuff, list_stuff, count_stuff, check_stuff,
    store_stats, gather_stats, list_stats, count_stats, check_stats, reset_stats,
    check,
};

/* The kinds that check --stuff and --stats name. */
enum Kinds { kind_stuff = 1, kind_stats = 2 };

/* The options that only some operations take. */
enum Options { option_lines = 1, option_number = 2, option_kinds = 4, option_records = 8, option_quiet = 16 };

/* The operations, with their operands and what each does, for the help and the usage lines. */
static const struct Operation {
    const char* name;
    const char* operands;
    int options;        /* those of Options that it takes */
    const char* usage;  /* the options in its usage line */
    const char* summary;
    const char* detail; /* the operation's own help, after its usage line */
} operations[] = {
    {"store-stuff", "TEXT PATH", option_lines, "[-l] ", "append TEXT as a record ('-': standard input)",
     "Append TEXT as a record to the stuff file PATH, which is created if it is\n"
     "missing. A line feed in TEXT is stored as CR LF, so the record takes two lines;\n"
     "0x1A is left out. TEXT '-' stores all of standard input as one text, less the\n"
     "line end that ends it (the record's own takes its place); with -l, each line of\n"
     "standard input is stored as a record of its own, as it arrives. On standard\n"
     "input a line ends at LF or CR LF. A PATH of '-' is a file named '-'.\n"
     "Example: date | tavrolin store-stuff - stuff.log\n"},
    {"gather-stuff", "COUNT PATH", 0, "", "print the text of the COUNT-th line read",
     "Print the text of the COUNT-th line read of the stuff file PATH: an empty line\n"
     "when PATH holds fewer lines or COUNT is 0 or less. A line read takes at most 99\n"
     "characters. A missing PATH is refused, and not created.\n"
     "Example: tavrolin gather-stuff 2 stuff.log\n"},
    {"list-stuff", "PATH", option_number | option_records | option_quiet, "[-n] [-r] [-q] ",
     "print every line read, in one pass",
     "Print, in one pass, the text of every line read of the stuff file PATH up to\n"
     "the first that finds nothing: what gather-stuff prints for COUNT 1, 2 and so\n"
     "on. With -n, each line starts with its COUNT and a tab. With -r, each stored\n"
     "line is printed whole, as its bytes, its reads joined (with -n, the COUNT of its\n"
     "first read). A note on standard error tells where a 0x1A hides bytes (-q: none).\n"
     "Example: tavrolin list-stuff -n stuff.log | grep error\n"},
    {"count-stuff", "PATH", option_quiet, "[-q] ", "print how many line reads deliver a line",
     "Print how many line reads of the stuff file PATH deliver a line before one\n"
     "finds nothing: the last COUNT for which gather-stuff prints a line of the file.\n"
     "Example: tavrolin gather-stuff \"$(tavrolin count-stuff stuff.log)\" stuff.log\n"},
    {"check-stuff", "PATH", option_quiet, "[-q] ", "report what hides lines from the line reads",
     "Report what hides records of the stuff file PATH from the line reads, one\n"
     "finding a line: PATH:LINE:COLUMN: warning: or note: and what it is, then one\n"
     "summary line (-q: the summary alone). Warnings: 0x1A, which ends the readable\n"
     "text; a zero byte in a line read; a last record with no line end, which the\n"
     "next store joins. Notes: a line that takes more than one line read (of 99\n"
     "characters at most), a CR with no line feed after it. PATH must be a regular\n"
     "file. Exit status: 0 when nothing hides a record, 1 when something does.\n"
     "Example: tavrolin check-stuff stuff.log\n"},
    {"store-stats", "VALUE PATH", option_lines, "[-l] ", "append the number VALUE ('-': standard input)",
     "Append the number VALUE to the stats file PATH, which is created if it is\n"
     "missing. VALUE is a decimal number within single-precision range, or inf or\n"
     "nan. A VALUE that is -1 in single precision, or that would be stored as the text\n"
     "-1 (-1.0000001), is refused with status 2: a store of -1 would empty the file,\n"
     "and the text -1 reads back as no number (reset-stats empties a file). VALUE '-'\n"
     "reads the value from standard input; with -l, each line of standard input is a\n"
     "VALUE, stored in turn, and a refused line stops the run.\n"
     "Example: echo 2.5 | tavrolin store-stats - stats.log\n"},
    {"gather-stats", "COUNT PATH", 0, "", "print the number left by COUNT number reads",
     "Print the number left by COUNT number reads of the stats file PATH: the last\n"
     "number read, or -1 when none was. A missing PATH is refused, and not created.\n"
     "Example: tavrolin gather-stats 3 stats.log\n"},
    {"list-stats", "PATH", option_number | option_quiet, "[-n] [-q] ", "print every number read, in one pass",
     "Print, in one pass, each number that the number reads of the stats file PATH\n"
     "deliver, in the library's number text, one a line: what gather-stats prints\n"
     "for COUNT 1, 2 and so on, so that the lines are as many as count-stats says.\n"
     "With -n, each line starts with its COUNT and a tab. Where a read fails, a note\n"
     "on standard error says where (PATH:LINE:COLUMN) and what every later\n"
     "gather-stats returns; another where a 0x1A hides bytes (-q: no notes).\n"
     "Example: tavrolin list-stats stats.log | sort -g | tail -n 1\n"},
    {"count-stats", "PATH", option_quiet, "[-q] ", "print how many number reads deliver a number",
     "Print how many number reads of the stats file PATH deliver a number before one\n"
     "fails, with the notes of list-stats on standard error (-q: none).\n"
     "Example: tavrolin count-stats stats.log\n"},
    {"check-stats", "PATH", option_quiet, "[-q] ", "report what hides numbers from the number reads",
     "Report what hides records of the stats file PATH from the number reads, one\n"
     "finding a line: PATH:LINE:COLUMN: warning: and what it is, then one summary\n"
     "line (-q: the summary alone). Warnings: 0x1A, which ends the readable text; a\n"
     "token that stops the number reads; a last record with no line end, which the\n"
     "next store joins. PATH must be a regular file. Exit status: 0 when nothing\n"
     "hides a record, 1 when something does.\n"
     "Example: tavrolin check-stats stats.log\n"},
    {"reset-stats", "PATH", 0, "", "empty the stats file PATH",
     "Empty the stats file PATH (create it, empty, if it is missing), as the library's\n"
     "store of the reset value -1 does.\n"
     "Example: tavrolin reset-stats stats.log\n"},
    {"check", "PATH", option_kinds | option_quiet, "--stuff | --stats [-q] ", NULL,
     "The same as check-stuff (--stuff) or check-stats (--stats).\n"
     "Example: tavrolin check --stuff stuff.log\n"},
};
enum { operation_count = sizeof operations / sizeof operations[0] };

static const char help_start[] =
    "Usage: tavrolin [OPTION]... OPERATION OPERAND...\n"
    "One operation on a Tavrolin stuff file (lines of text) or stats file (numbers):\n";

static const char help_end[] =
    "\n"
    "  -l, --lines    with TEXT or VALUE '-': store each line of standard input\n"
    "  -n, --number   with list-*: put each read's COUNT and a tab before it\n"
    "  -r, --records  with list-stuff: each stored line whole, its reads joined\n"
    "  -q, --quiet    with list-*, count-*: no notes; with check-*: the summary alone\n"
    "  -h, --help     this help; after an OPERATION, its own, with an example\n"
    "  -V, --version  the version and the licence\n"
    "  --             end the options, so that an operand may begin with '-'\n"
#if defined(_WIN32)
    "The module: TAVROLIN_MODULE, else " TAVROLIN_MODULE_NAME " in the tool's own folder.\n"
#else
    "The module: TAVROLIN_MODULE, else " TAVROLIN_MODULE_NAME " through the system's loader.\n"
#endif
    "Exit status: 0 done; 1 a failure (told on standard error), or hidden records\n"
    "found by a check; 2 a wrong command line or a refused VALUE.\n";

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

/* Ends the tool's output: status, or 1 with the reason when what it wrote did not reach the
 * output. */
static int finish(int status, const char* what) {
    const int error = tavrolin_finish_output();
    if (error == 0) return status;
    fprintf(stderr, "tavrolin: cannot write the %s: %s\n", what, strerror(error));
    return status_failed;
}

static int put_text(const char* text) {
    return tavrolin_put(text, strlen(text));
}

/* The help, or the operation's own usage when one is named (operation >= 0). */
static int show_help(int operation) {
    char line[128];
    int i;
    if (operation >= 0) {
        const struct Operation* shown = &operations[operation];
        snprintf(line, sizeof line, "Usage: tavrolin %s %s[--] %s\n", shown->name, shown->usage, shown->operands);
        put_text(line);
        put_text(shown->detail);
        return finish(status_ok, "help");
    }
    put_text(help_start);
    for (i = 0; i < operation_count; ++i) {
        if (operations[i].summary == NULL) continue;
        snprintf(line, sizeof line, "  %-12s %-11s %s\n", operations[i].name, operations[i].operands,
                 operations[i].summary);
        put_text(line);
    }
    put_text(help_end);
    return finish(status_ok, "help");
}

/* Reads a COUNT operand; 0 (after the message) when it cannot be read. */
static int read_count(const char* text, int* count) {
    switch (tavrolin_read_count(text, count)) {
    case tavrolin_argument_ok: return 1;
    case tavrolin_argument_out_of_range: usage_error("COUNT is outside the 32-bit range", text); return 0;
    default: usage_error("COUNT is not a whole number", text); return 0;
    }
}

/* Reads a VALUE: null, or what is wrong with it. */
static const char* value_problem(const char* text, float* value) {
    switch (tavrolin_read_value(text, value)) {
    case tavrolin_argument_ok: return NULL;
    case tavrolin_argument_out_of_range: return "VALUE is outside single-precision range";
    default: return "VALUE is not a number";
    }
}

/* An argument that begins with a dash is an option unless it is a lone dash or a number (a
 * negative COUNT or VALUE). */
static int is_option(const char* argument) {
    float value;
    return argument[0] == '-' && argument[1] != '\0' &&
           tavrolin_read_value(argument, &value) == tavrolin_argument_malformed;
}

/* What the command line asks for. */
struct Request {
    int operation;
    int help, version; /* the one that came first is shown */
    int options;       /* the Options given */
    int kinds;         /* the Kinds of --stuff and --stats */
    int operands;      /* the operands, moved to the front of argv + 1 */
};

/* Whether an option is the one with this letter (-h) or this long name (--help): letter is
 * the short option's letter, or 0 for a long option, whose name follows the two dashes. */
static int is_named(char letter, const char* name, char short_name, const char* long_name) {
    return letter != '\0' ? letter == short_name : strcmp(name, long_name) == 0;
}

/* Takes one option into request: 1, or 0 after the message for an unknown one. */
static int take_option(struct Request* request, char letter, const char* name, const char* shown) {
    if (is_named(letter, name, 'h', "help"))
        request->help = request->help || !request->version;
    else if (is_named(letter, name, 'V', "version"))
        request->version = request->version || !request->help;
    else if (is_named(letter, name, 'l', "lines"))
        request->options |= option_lines;
    else if (is_named(letter, name, 'n', "number"))
        request->options |= option_number;
    else if (is_named(letter, name, 'r', "records"))
        request->options |= option_records;
    else if (is_named(letter, name, 'q', "quiet"))
        request->options |= option_quiet;
    else if (letter == '\0' && (strcmp(name, "stuff") == 0 || strcmp(name, "stats") == 0)) {
        request->options |= option_kinds;
        request->kinds |= strcmp(name, "stuff") == 0 ? kind_stuff : kind_stats;
    } else {
        usage_error("unknown option", shown);
        return 0;
    }
    return 1;
}

/* Reads the command line into request; 0 after the message when it holds an unknown option.
 * Short options may be bundled (-hV). */
static int read_command_line(int argc, char** argv, struct Request* request) {
    int options_ended = 0;
    int i;
    for (i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (options_ended || !is_option(argument)) {
            argv[1 + request->operands++] = argv[i];
        } else if (strcmp(argument, "--") == 0) {
            options_ended = 1;
        } else if (argument[1] == '-') {
            if (!take_option(request, '\0', argument + 2, argument)) return 0;
        } else {
            const char* letter;
            for (letter = argument + 1; *letter != '\0'; ++letter) {
                const char shown[3] = {'-', *letter, '\0'};
                if (!take_option(request, *letter, "", shown)) return 0;
            }
        }
    }
    request->operation = -1;
    if (request->operands > 0)
        for (i = 0; i < operation_count; ++i)
            if (strcmp(argv[1], operations[i].name) == 0) request->operation = i;
    return 1;
}

/* The count of an operation's operands, from its usage ("TEXT PATH" has 2). */
static int operand_count(const struct Operation* operation) {
    return strchr(operation->operands, ' ') != NULL ? 2 : 1;
}

/* Checks the operands and options against the operation; 0 after the message when they do
 * not fit it. */
static int fits(const struct Request* request, char** argv) {
    const struct Operation* operation = &operations[request->operation];
    const int wanted = operand_count(operation);
    const int unwanted = request->options & ~operation->options;
    if (request->operands - 1 != wanted) {
        fprintf(stderr, "tavrolin: %s takes %d argument%s, %d given\n", operation->name, wanted,
                wanted == 1 ? "" : "s", request->operands - 1);
        fputs("Try 'tavrolin --help'.\n", stderr);
        return 0;
    }
    if (unwanted != 0) {
        fprintf(stderr, "tavrolin: %s takes no option %s\n", operation->name,
                (unwanted & option_lines)     ? "-l"
                : (unwanted & option_number)  ? "-n"
                : (unwanted & option_records) ? "-r"
                : (unwanted & option_quiet)   ? "-q"
                                              : "--stuff or --stats");
        fputs("Try 'tavrolin --help'.\n", stderr);
        return 0;
    }
    if (request->operation == check && request->kinds != kind_stuff && request->kinds != kind_stats) {
        usage_error("check takes --stuff or --stats: or use check-stuff or check-stats", NULL);
        return 0;
    }
    if ((request->options & option_lines) && strcmp(argv[2], "-") != 0) {
        usage_error("with -l, the operand before PATH is '-' (standard input), not", argv[2]);
        return 0;
    }
    return 1;
}

/* Tells what became of a store that failed; where is null for a single record, else the
 * line of standard input that it came from. Returns 1. */
static int store_failed(const char* path, TavrolinStored stored, const TavrolinInput* where) {
    char line[48] = "";
    if (where != NULL) snprintf(line, sizeof line, " (line %lld of standard input)", where->lines);
    if (stored.error > 0)
        fprintf(stderr, "tavrolin: %s: cannot store the record%s: %s\n", path, line, strerror(stored.error));
    else
        fprintf(stderr, "tavrolin: %s: cannot store the record%s: the file grew by %llu of its %llu bytes\n", path,
                line, (unsigned long long)stored.reached, (unsigned long long)stored.size);
    return 1;
}

/* Values are quoted in messages up to this many bytes. */
enum { quoted_bytes = 40, quoted_room = TAVROLIN_QUOTED_ROOM(quoted_bytes) };

/* Why a VALUE is not stored although it is a number: null when it is stored. */
static const char* value_refused(float value) {
    if (tavrolin_is_reset_value(value))
        return "is the reset value -1, whose store would empty the file (tavrolin reset-stats PATH does that)";
    if (tavrolin_stored_as_reset_value(value))
        return "would be stored as the text -1, which reads back as the reset value, as no number at all";
    return NULL;
}

/* A text or value from standard input that the store cannot take: the message, and after it
 * the count of lines stored before it, unless stored is -1 (the input is one text). */
static void input_refused(const TavrolinInput* where, const char* problem, long long stored) {
    if (where != NULL)
        fprintf(stderr, "tavrolin: line %lld of standard input: %s", where->lines, problem);
    else
        fprintf(stderr, "tavrolin: standard input: %s", problem);
    if (stored >= 0) fprintf(stderr, "; this line and those after it are not stored, the %lld before it are", stored);
    fputc('\n', stderr);
}

/* Stores one text or value, from the command line or standard input (where: the input, when
 * it is one of its lines): status_ok, else the status after the message. */
static int store_one(const TavrolinModule* module, TavrolinTarget* target, int operation, const char* text,
                     size_t size, const TavrolinInput* where, int from_input) {
    TavrolinStored stored;
    const long long before = where != NULL ? where->lines - 1 : -1;
    char message[quoted_room + 160];
    char shown[quoted_room];
    if (from_input && memchr(text, '\0', size) != NULL) {
        input_refused(where, "a zero byte, which no text can hold", before);
        return status_failed;
    }
    if (operation == store_stuff) {
        stored = tavrolin_store_text(module, target, text, size);
    } else {
        float value = 0.0f;
        const char* problem = value_problem(text, &value);
        if (problem != NULL) {
            snprintf(message, sizeof message, "%s: %s", problem, tavrolin_quoted(text, size, quoted_bytes, shown));
            input_refused(where, message, before);
            return status_failed;
        }
        problem = value_refused(value);
        if (problem != NULL) {
            snprintf(message, sizeof message, "VALUE %s %s", tavrolin_quoted(text, size, quoted_bytes, shown), problem);
            input_refused(where, message, before);
            return status_usage;
        }
        stored = tavrolin_store_value(module, target, value);
    }
    return stored.error == 0 ? status_ok : (store_failed(target->path, stored, where), status_failed);
}

/* Opens path as the operation will (use), to tell why it cannot be used: 1, or 0 after the
 * message. */
static int open_for(const char* path, enum TavrolinFileUse use, intptr_t* file) {
    const int failure = tavrolin_open_file(path, use, file);
    if (failure == 0) return 1;
    fprintf(stderr, "tavrolin: %s: %s\n", path, strerror(failure));
    return 0;
}

/* A store: its operand, all of standard input, or each line of it. */
static int run_store(const TavrolinModule* module, int operation, const char* operand, const char* path,
                     int each_line) {
    TavrolinInput input = {NULL, 0, 0, 0};
    TavrolinTarget target = {path, 0, 0, 0, 0};
    const int from_input = strcmp(operand, "-") == 0;
    int status = status_ok;
    int got;

    if (from_input && !each_line) {
        if (!tavrolin_read_input(&input)) {
            fprintf(stderr, "tavrolin: cannot read standard input: %s\n", strerror(errno));
            tavrolin_free_input(&input);
            return status_failed;
        }
        operand = input.text;
    }
    /* A value refused from standard input refuses the store before its file is opened. */
    if (operation == store_stats && !each_line) {
        float value;
        const char* problem = value_problem(operand, &value);
        if (problem == NULL && value_refused(value) != NULL) {
            status = store_one(module, &target, operation, operand, input.size, NULL, 1);
            tavrolin_free_input(&input);
            return status;
        }
    }
    /* The library says nothing when it cannot use its file: the tool opens it first, as the
     * operation will, to tell why, and holds it open until the operation is done. */
    if (!open_for(path, tavrolin_file_append, &target.file)) {
        tavrolin_free_input(&input);
        return status_failed;
    }
    target.regular = tavrolin_is_regular_file(path);

    if (!each_line) {
        const size_t size = from_input ? input.size : strlen(operand);
        status = store_one(module, &target, operation, operand, size, NULL, from_input);
    } else {
        while ((got = tavrolin_read_input_line(&input)) > 0) {
            status = store_one(module, &target, operation, input.text, input.size, &input, 1);
            if (status != status_ok) break;
        }
        if (got < 0) {
            fprintf(stderr, "tavrolin: cannot read standard input: %s\n", strerror(errno));
            status = status_failed;
        }
    }
    tavrolin_close_file(target.file);
    tavrolin_free_input(&input);
    return status;
}

/* A gather: through the module, its result printed; or a reset. A gather's file must exist:
 * a read never creates one. */
static int run_module_operation(const TavrolinModule* module, int operation, int count, char* path) {
    intptr_t held;
    if (!open_for(path, operation == reset_stats ? tavrolin_file_reset : tavrolin_file_look, &held))
        return status_failed;
    if (operation == gather_stuff) {
        const char* text = module->gatherStuff(count, path);
        tavrolin_put_line(text, strlen(text));
        tavrolin_free_text(module, text);
    } else if (operation == gather_stats) {
        char number[TAVROLIN_NUMBER_TEXT_SIZE];
        const size_t length = tavrolin_number_text(module->gatherStats(count, path), number);
        tavrolin_put_line(number, length);
    } else {
        tavrolin_reset_stats(module, path);
    }
    tavrolin_close_file(held);
    return status_ok;
}

/* A list, a count or a check: through the records code, without the module. */
static int run_reads(const struct Request* request, const char* path) {
    const int operation = request->operation;
    const int quiet = (request->options & option_quiet) != 0;
    const int stats = operation == list_stats || operation == count_stats || operation == check_stats ||
                      (operation == check && request->kinds == kind_stats);
    int status = status_ok;
    intptr_t held;
    if (!open_for(path, tavrolin_file_look, &held)) return status_failed;
    if (operation == check || operation == check_stuff || operation == check_stats) {
        if (!tavrolin_is_regular_file(path)) {
            fprintf(stderr, "tavrolin: %s: not a regular file, which check reads more than once\n", path);
            status = status_failed;
        } else {
            status = tavrolin_check(path, stats, quiet);
            if (status < 0) {
                fprintf(stderr, "tavrolin: %s: %s\n", path, strerror(errno));
                status = status_failed;
            }
        }
    } else {
        const enum TavrolinListing listing = operation == count_stuff || operation == count_stats ? tavrolin_count_only
                                             : (request->options & option_number)                 ? tavrolin_numbered
                                                                                                  : tavrolin_plain;
        status = tavrolin_list(path, listing,
                               (stats ? tavrolin_list_stats : 0) |
                                   ((request->options & option_records) ? tavrolin_list_records : 0) |
                                   (quiet ? tavrolin_list_quiet : 0));
    }
    tavrolin_close_file(held);
    return status;
}

/* The module that the tool loads when TAVROLIN_MODULE names none: on Windows the DLL in the
 * tool's own folder, by its full path, so that the system's search (the working directory,
 * PATH) never supplies another; elsewhere null, for the system's loader to find. */
static const char* module_beside_tool(void) {
#if defined(_WIN32)
    static char path[32768 + sizeof TAVROLIN_MODULE_NAME]; /* the longest path Windows has */
    const DWORD room = (DWORD)(sizeof path - sizeof TAVROLIN_MODULE_NAME);
    DWORD length = GetModuleFileNameA(NULL, path, room);
    if (length == 0 || length >= room) return TAVROLIN_MODULE_NAME;
    while (length > 0 && path[length - 1] != '\\' && path[length - 1] != '/') --length;
    memcpy(path + length, TAVROLIN_MODULE_NAME, sizeof TAVROLIN_MODULE_NAME);
    return path;
#else
    return NULL;
#endif
}

int main(int argc, char** argv) {
    struct Request request = {-1, 0, 0, 0, 0, 0};
    int count = 0;
    const char* name;
    char error[TAVROLIN_ERROR_SIZE];
    TavrolinModule module;
    int status;

    tavrolin_binary_streams();
    if (!read_command_line(argc, argv, &request)) return status_usage;
    if (request.help) return show_help(request.operation);
    if (request.version) {
        put_text(version_text);
        return finish(status_ok, "version");
    }
    if (request.operands == 0) return usage_error("no operation given", NULL);
    if (request.operation < 0) return usage_error("unknown operation", argv[1]);
    if (!fits(&request, argv)) return status_usage;
    if (request.operation != store_stuff && request.operation != store_stats && request.operation != gather_stuff &&
        request.operation != gather_stats && request.operation != reset_stats)
        return finish(run_reads(&request, argv[2]), "result");
    if ((request.operation == gather_stuff || request.operation == gather_stats) && !read_count(argv[2], &count))
        return status_usage;
    if (request.operation == store_stats && strcmp(argv[2], "-") != 0) {
        float value;
        const char* problem = value_problem(argv[2], &value);
        if (problem != NULL) return usage_error(problem, argv[2]);
        problem = value_refused(value);
        if (problem != NULL) {
            char shown[quoted_room];
            fprintf(stderr, "tavrolin: VALUE %s %s; nothing is stored\n", tavrolin_quoted(argv[2], strlen(argv[2]), quoted_bytes, shown),
                    problem);
            return status_usage;
        }
    }

    name = getenv("TAVROLIN_MODULE");
    if (name == NULL || *name == '\0') name = module_beside_tool();
    if (!tavrolin_open(&module, name, error, sizeof error)) {
        fprintf(stderr, "tavrolin: %s\n", error);
        return status_failed;
    }
    if (request.operation == store_stuff || request.operation == store_stats)
        status = run_store(&module, request.operation, argv[2], argv[3], request.options & option_lines);
    else
        status = run_module_operation(&module, request.operation, count,
                                      argv[request.operation == reset_stats ? 2 : 3]);
    tavrolin_close(&module);
    return finish(status, "result");
}
