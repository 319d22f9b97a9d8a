// SPDX-License-Identifier: MIT
// The whole-file reads: a callback that asks for no more.
#include "whole_reads.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tavrolin {
namespace {

struct Stopping {
    std::uint64_t calls = 0;
    std::uint64_t stopAt;
};

int countUntilStop(void* context, const TavrolinRead*) {
    auto& stopping = *static_cast<Stopping*>(context);
    return ++stopping.calls < stopping.stopAt ? 1 : 0;
}

// The callback is called no more once it returns 0, and the pass still counts every read to
// the end of the text, where it says it was asked to stop.
TEST(WholeReads, CallbackThatAsksForNoMoreIsCalledNoMore) {
    test::TempDir dir;
    const std::string stuff = dir.file("stuff"), stats = dir.file("stats");
    std::string lines, numbers;
    for (int i = 0; i < 3000; ++i) {
        lines += "line " + std::to_string(i) + "\r\n";
        numbers += std::to_string(i) + "\r\n";
    }
    test::writeBytes(stuff, lines);
    test::writeBytes(stats, numbers);
    for (const std::uint64_t stopAt : {1, 2, 2999, 3000}) {
        SCOPED_TRACE("stop at " + std::to_string(stopAt));
        Stopping lineCalls{0, stopAt}, numberCalls{0, stopAt};
        TavrolinReadsEnd lineEnd{}, numberEnd{};
        tavrolin_each_line_read(stuff.c_str(), tavrolin_line_reads, countUntilStop, &lineCalls, &lineEnd);
        tavrolin_each_number_read(stats.c_str(), countUntilStop, &numberCalls, &numberEnd);
        for (const auto& [calls, end] : {std::pair{lineCalls.calls, lineEnd}, std::pair{numberCalls.calls, numberEnd}}) {
            EXPECT_EQ(calls, stopAt);
            EXPECT_EQ(end.stop, tavrolin_stop_asked);
            EXPECT_EQ(end.delivered, 3000u);
        }
        EXPECT_EQ(lineEnd.offset, lines.size());
        EXPECT_EQ(numberEnd.offset, numbers.size());
    }
}

}  // namespace
}  // namespace tavrolin
