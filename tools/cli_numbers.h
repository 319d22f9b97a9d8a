// SPDX-License-Identifier: MIT
/* The tavrolin tool's number arguments and results, done by the records code in C++ so that
 * the tool reads and writes numbers exactly as the library does, in any locale. */
#ifndef TAVROLIN_CLI_NUMBERS_H
#define TAVROLIN_CLI_NUMBERS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The outcome of reading an argument. */
enum TavrolinArgument {
    tavrolin_argument_ok,
    tavrolin_argument_malformed,    /* not the whole argument is a number of the kind */
    tavrolin_argument_out_of_range, /* a number, but outside the range of its type */
};

/* Reads a whole number in the range of a 32-bit int: optional sign, decimal digits, nothing
 * else. */
enum TavrolinArgument tavrolin_read_count(const char* text, int* count);

/* Reads a decimal number (optionally signed, fixed or exponent form, "inf", "nan") into the
 * nearest float; nothing may follow it. Out of range when its magnitude is beyond the largest
 * float or nonzero and below the smallest one. */
enum TavrolinArgument tavrolin_read_value(const char* text, float* value);

/* Room for tavrolin_number_text's result and a terminating zero. */
#define TAVROLIN_NUMBER_TEXT_SIZE 17

/* Writes the library's own text of value, as a stats file holds it, and a terminating zero
 * into out (TAVROLIN_NUMBER_TEXT_SIZE bytes); returns its length. */
size_t tavrolin_number_text(float value, char* out);

#ifdef __cplusplus
}
#endif

#endif
