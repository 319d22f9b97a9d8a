// SPDX-License-Identifier: MIT
// Under strace, each operation makes exactly the system calls it needs and no other file
// call: a store opens, writes once and closes; a reset opens and closes; a gather opens,
// reads and closes, with no seek and no stat, and one read when the answer is in the first
// block; every read after a gather's first asks for a whole 64 KiB block, but for the one that
// finds the end of a file that the first read held: it asks for the rest of the reader's own
// buffer, since a call that reads no further takes no heap block. Past the warm-up
// rounds no call maps or grows memory either (unless a sanitizer's runtime, which makes calls
// of its own, is in the probe).
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tavrolin::test {
namespace {

// The calls the test looks at: those on files, and those that map or grow memory, with the
// names that 32-bit targets give them (_llseek, mmap2, fstat64 ...). A name that the machine's
// strace does not know (each architecture lacks some) is left out by its "?".
constexpr const char* traced = "?open,?openat,?creat,?read,?pread64,?readv,?write,?pwrite64,?writev,?close,"
                               "?lseek,?_llseek,?fstat,?fstat64,?newfstatat,?fstatat64,?stat,?stat64,"
                               "?lstat,?lstat64,?statx,?mmap,?mmap2,?munmap,?mremap,?brk";

bool isMemoryCall(const std::string& name) {
    return name == "mmap" || name == "mmap2" || name == "munmap" || name == "mremap" || name == "brk";
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct Call {
    std::string name;
    std::string lastArgument;  // as strace shows it
};

// The calls in a trace, split at the probe's marks.
std::map<std::string, std::vector<Call>> callsByMark(const std::string& log) {
    std::map<std::string, std::vector<Call>> segments;
    std::istringstream lines(log);
    std::string line, current;
    while (std::getline(lines, line)) {
        const std::size_t open = line.find('(');
        if (open == std::string::npos) continue;
        const std::string call = line.substr(0, open);
        const std::size_t mark = line.find("\"probe ");
        if (call == "write" && line.rfind("write(-1,", 0) == 0 && mark != std::string::npos) {
            current = line.substr(mark + 7, line.find('"', mark + 7) - mark - 7);
            continue;
        }
        // The last argument ends at the call's closing parenthesis, before the " = " of its result.
        const std::size_t result = line.rfind(" = ");
        const std::size_t close = result == std::string::npos ? result : line.rfind(')', result);
        const std::size_t comma = close == std::string::npos ? close : line.rfind(", ", close);
        const std::string last = comma == std::string::npos ? "" : line.substr(comma + 2, close - comma - 2);
        if (!current.empty() && current != "end") segments[current].push_back({call, last});
    }
    return segments;
}

std::string joined(const std::vector<std::string>& calls) {
    std::string text;
    for (const std::string& call : calls) text += (text.empty() ? "" : " ") + call;
    return text;
}

TEST(SyscallBudget, EachOperationMakesOnlyTheCallsItNeeds) {
    TempDir dir;
    const std::string log = dir.file("trace"), out = dir.file("out");
    if (std::system(("strace -o /dev/null true >" + quoted(out) + " 2>&1").c_str()) != 0) {
        GTEST_SKIP() << "strace cannot trace here (not installed, or ptrace not permitted): " << readBytes(out);
    }
    // Small files of a few records, large ones of a few 64 KiB blocks.
    std::string smallStuff, smallStats, largeStuff, largeStats;
    for (int i = 0; i < 5; ++i) smallStuff += "record " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 5; ++i) smallStats += std::to_string(i) + ".5\r\n";
    while (largeStuff.size() < 300'000) largeStuff += "a line of the large stuff file\r\n";
    while (largeStats.size() < 300'000) largeStats += "1.23457e+006\r\n-0.5\r\n";
    writeBytes(dir.file("small.stuff"), smallStuff);
    writeBytes(dir.file("small.stats"), smallStats);
    writeBytes(dir.file("large.stuff"), largeStuff);
    writeBytes(dir.file("large.stats"), largeStats);

    // The leak checker of a sanitized probe cannot run under a tracer.
    const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -qq -s 64 -e trace=" + std::string(traced) + " -o " + quoted(log) + " " +
                                quoted(TAVROLIN_PROBE_PATH) + " " + quoted(TAVROLIN_MODULE_PATH) + " " +
                                quoted(dir.path().string()) + " >" + quoted(out);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << readBytes(log);
    const bool sanitized = readBytes(out).find("sanitized") != std::string::npos;
    const auto segments = callsByMark(readBytes(log));

    // A large file's blocks: the reader's own buffer, one read each 64 KiB block after it, and
    // one more that finds the end.
    const std::string largeReads = [] {
        std::string reads;
        for (int i = 0; i < (300'000 - 4096) / 65'536 + 3; ++i) reads += " read";
        return reads;
    }();
    const std::map<std::string, std::string> expected = {
        {"store-stuff", "openat write close"},
        {"store-stats", "openat write close"},
        {"reset", "openat close"},
        {"gather-stuff-1-small", "openat read close"},
        {"gather-stats-1-small", "openat read close"},
        {"gather-stuff-past-end-small", "openat read read close"},
        {"gather-stuff-just-past-end-small", "openat read read close"},
        {"gather-stats-past-end-small", "openat read read close"},
        {"gather-stuff-1-large", "openat read close"},
        {"gather-stats-1-large", "openat read close"},
        {"gather-stuff-all-large", "openat" + largeReads + " close"},
        {"gather-stats-all-large", "openat" + largeReads + " close"},
    };
    for (const auto& [operation, calls] : expected) {
        SCOPED_TRACE(operation);
        const auto found = segments.find(operation);
        ASSERT_NE(found, segments.end()) << "no such mark in the trace:\n" << readBytes(log);
        std::vector<std::string> fileCalls, memoryCalls, laterReads;
        for (const Call& call : found->second) {
            const std::string& name = call.name;
            (isMemoryCall(name) ? memoryCalls : fileCalls).push_back(name);
            if (name == "read" && std::count(fileCalls.begin(), fileCalls.end(), "read") > 1) {
                laterReads.push_back(call.lastArgument);
            }
        }
        EXPECT_EQ(joined(fileCalls), calls);
        // Where the first read held the whole file (of small.stuff or small.stats: both of 45
        // bytes), the read that finds its end asks for what the reader's own buffer has left.
        const bool pastEnd = operation.find("past-end-small") != std::string::npos;
        for (const std::string& size : laterReads) {
            if (pastEnd) EXPECT_LT(std::stoul(size), 4096u) << "the read that finds the end, into the reader's own buffer";
            else EXPECT_EQ(size, "65536") << "a read after the first";
        }
        if (!sanitized) {
            EXPECT_EQ(joined(memoryCalls), "") << "the heap had settled before the marks";
        }
    }
}

}  // namespace
}  // namespace tavrolin::test
