// SPDX-License-Identifier: MIT
/* The tavrolin tool's picture of a stats file: its numbers against their count, as SVG. */
#ifndef TAVROLIN_CLI_PLOT_H
#define TAVROLIN_CLI_PLOT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Draws the numbers that the reads of the stats file at path deliver into the SVG file at
 * output (written whole, or not at all). Returns 0, or 1 after a message. */
int tavrolin_plot(const char* path, const char* output);

#ifdef __cplusplus
}
#endif

#endif
