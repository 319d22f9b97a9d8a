// SPDX-License-Identifier: MIT
// The line read of stuff files.
#ifndef TAVROLIN_LINE_READ_H
#define TAVROLIN_LINE_READ_H

#include "record_read.h"

#include <cstddef>
#include <string_view>

namespace tavrolin {

// Performs one line read of file. It takes characters up to and including the next line
// feed, which it does not store; it stops after lineLimit characters, or where the readable
// text ends (the file is then at end, and failed if the read took nothing). A read of a file
// that is not good fails and takes nothing.
// Stores the characters and a terminating zero in line (lineLimit + 1 bytes) unless line
// is null, and returns how many characters it took.
std::size_t readLine(RecordReader& file, char* line) noexcept;

// The same, and sets taken to the bytes the read took from the file: its characters, and the
// line end (LF or CR LF) when it took one.
std::size_t readLine(RecordReader& file, char* line, std::size_t& taken) noexcept;

// Where a line read of bytes, the start of a window that holds at least lineLimit + 2 bytes or
// the rest of the readable text, ends: the characters it stores and the bytes it takes.
// ended: no line end in bytes, and fewer than lineLimit characters: the readable text ends
// within the read.
struct LineReadSpan {
    std::size_t length;
    std::size_t taken;
    bool ended;
};
LineReadSpan lineReadSpan(std::string_view bytes) noexcept;

}  // namespace tavrolin

#endif
