// SPDX-License-Identifier: MIT
// The records of a log as the library's reads deliver them, for the tool's summary and follow:
// from the start of the file or from where an earlier pass left it.
#ifndef TAVROLIN_CLI_RECORDS_H
#define TAVROLIN_CLI_RECORDS_H

#include "cli_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrolin::tool {

enum class Log { stuff, stats };

// One read's record.
struct Record {
    std::string_view text;  // the line read's text (up to a zero byte it holds), or the token
    float value;            // a number read's value
    std::uint64_t end;      // the offset in the file just after what the read took
    bool delivered;         // false for a number read that failed but took a token (a lone '-')
    bool whole;             // false when the file's end cut the read: a store may be under way
};

// Why the reads stopped.
enum class Stop {
    end,        // the end of the file
    endOfText,  // 0x1A, at offset `at`
    token,      // a number read that fails on a token, at offset `at`, as every later one does
    unreadable, // the file cannot be opened or placed at the offset asked for
};

struct Reads {
    std::uint64_t delivered = 0;  // the reads that delivered a record
    Stop stop = Stop::end;
    std::uint64_t at = 0;         // where the reads stopped
};

// Performs the reads of the file at path from offset from (where a read begins: 0, or a
// Record::end of an earlier pass that was whole) until one fails, and hands each record to
// sink in the order of the file, which may end the pass early by returning false. At most the
// last record given is not whole.
Reads readRecords(const char* path, Log log, std::uint64_t from, const std::function<bool(const Record&)>& sink);

// The numbers that the reads of the stats file at path deliver, in order; reads says where
// they stopped.
std::vector<float> readValues(const char* path, Reads& reads);

// What a check of the log's reads finds where reads stopped (its message empty when they ran
// to the end of the file), and the same as check prints it: "PATH:LINE:COLUMN: warning: ...".
Finding stopFinding(const char* path, const Reads& reads, Log log);
std::string whereStopped(const char* path, const Reads& reads, Log log);

}  // namespace tavrolin::tool

#endif
