// SPDX-License-Identifier: MIT
// The tavrolin tool's byte pass over a regular file: where offsets that the reads give are as
// LINE:COLUMN, and what the reads never see (0x1A and what follows it, bare CRs), for the notes
// of the lists and the findings of the checks.
#ifndef TAVROLIN_CLI_BYTES_H
#define TAVROLIN_CLI_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tavrolin::cli {

using Count = std::uint64_t;

// An offset in the file, and its line and column (both from 1) once the pass has placed it.
struct Place {
    Count offset;
    Count line = 0;
    Count column = 0;
};

struct FileBytes {
    std::vector<Place> bareCRs;  // CRs with no line feed after them, in the readable text
    bool textEnded = false;      // a 0x1A ends the readable text, at textEnd
    Place textEnd{0};
    Count hiddenBytes = 0;       // the bytes after that 0x1A, and the lines they are part of
    Count hiddenLines = 0;
    bool openLastLine = false;   // the readable text ends in a line with no line end
    Place readableEnd{0};        // the end of the readable text
    std::string word;            // the word at wordAt (up to whitespace, at most 21 bytes)
    Count wordsAfter = 0;        // the whitespace-separated words of the readable text after it
};

// Reads the regular file at path once, places each of places (in any order), and finds what
// FileBytes holds; the word at wordAt, when it is not null. False, errno set, when the file
// cannot be read.
bool readFileBytes(const char* path, std::vector<Place*> places, const Count* wordAt, FileBytes& found);

// A word of the file as a message quotes it: its first 20 bytes (tavrolin_quoted).
std::string quoted(const std::string& word);

}  // namespace tavrolin::cli

#endif
