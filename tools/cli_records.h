// SPDX-License-Identifier: MIT
// The records of a log as the library's reads deliver them, for the tool's summary, picture and
// follow: by the records code's whole-file reads (whole_reads.h), from the start of the file
// or from where an earlier pass left it.
#ifndef TAVROLIN_CLI_RECORDS_H
#define TAVROLIN_CLI_RECORDS_H

#include "whole_reads.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrolin::tool {

enum class Log { stuff, stats };

// One read's record.
struct Record {
    std::string_view text;  // the line read's text as gatherStuff returns it, or the token
    float value;            // a number read's value
    std::uint64_t end;      // the offset in the file just after what the read took
    bool delivered;         // false for a number read that failed but took a token (a lone '-')
    bool whole;             // false when the file's end cut the read: a store may be under way
};

// Why the reads stopped.
enum class Stop {
    end,         // the end of the file
    endOfText,   // a 0x1A
    token,       // a number read that fails on a token, as every later one does
    unreadable,  // the file cannot be opened or placed at the offset asked for (errno in pass.error)
};

struct Reads {
    Stop stop = Stop::end;
    TavrolinReadsEnd pass{};  // how the pass ended
};

// Performs the reads of the file at path from offset from (where a read begins: 0, or the end
// of a whole record of an earlier pass) until one fails, and hands each record to sink in the
// order of the file. Only the last record handed on may be not whole. size is the file's size
// before the pass: a number read that fails on a token that ends there may be a store under way.
Reads readRecords(const char* path, Log log, std::uint64_t from, std::uint64_t size,
                  const std::function<void(const Record&)>& sink);

// The numbers that the reads of the stats file at path deliver, in order; reads says where
// they stopped.
std::vector<float> readValues(const char* path, Reads& reads);

// Where the reads stopped before the end of the file, as the lists note it:
// "tavrolin: PATH:LINE:COLUMN: ..." on standard error.
void noteStop(const char* path, const Reads& reads);

}  // namespace tavrolin::tool

#endif
