// SPDX-License-Identifier: MIT
// Stores into a pipe whose reader is slower than the writer: each store waits for room as a
// blocking write does, so the reader receives every record whole and in order.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace tavrolin::test {
namespace {

// Everything that arrives at the reading end until every writer has gone, read a piece at a
// time with a pause after each, so that the pipe stays full while the stores go on.
std::string readSlowly(int end, std::size_t piece, int pause) {
    std::string arrived;
    std::string buffer(piece, '\0');
    for (;;) {
        const ssize_t got = ::read(end, buffer.data(), piece);
        if (got <= 0) return arrived;
        arrived.append(buffer.data(), static_cast<std::size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
}

// The record of number i and size bytes: its number, then letters that change with it.
std::string record(int i, std::size_t size) {
    std::string text = std::to_string(i) + ":";
    text.resize(size, static_cast<char>('a' + i % 26));
    return text;
}

struct StoreRun {
    std::size_t size;  // of each record; 0: storeStats of the numbers 0, 1, 2 ...
    int records;
    std::size_t piece;  // what the reader takes at a time
    int pause;          // microseconds after each piece
};

class Pipes : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    // Stores the records of run at path while a thread reads slowly from end, and checks
    // what arrived. The test holds a writing end of its own open, so that the reader sees the
    // end only once the stores are done and it closes that too.
    void storeWhileReadingSlowly(const StoreRun& run, const std::string& path, int end, int ownWriter) const {
        SCOPED_TRACE(run.size == 0 ? "numbers" : "records of " + std::to_string(run.size) + " bytes");
        std::string arrived;
        std::thread reader([&] { arrived = readSlowly(end, run.piece, run.pause); });
        std::string expected;
        for (int i = 0; i < run.records; ++i) {
            if (run.size == 0) {
                lib.storeStats(static_cast<float>(i), path);
                expected += std::to_string(i) + "\r\n";
            } else {
                const std::string text = record(i, run.size);
                lib.storeStuff(text, path);
                expected += text + "\r\n";
            }
        }
        ::close(ownWriter);
        reader.join();
        ::close(end);
        EXPECT_EQ(arrived.size(), expected.size());
        EXPECT_TRUE(arrived == expected) << "a record was lost, cut or put out of order";
    }

    const Module& lib = module();
    TempDir dir;
};

// 100 B, 4 KiB (the most that a pipe takes in one piece), 70 KB (more than the pipe holds) and
// 1 MB records, and numbers.
constexpr StoreRun runs[] = {
    {100, 2000, 512, 20}, {4096, 300, 1000, 20}, {70000, 30, 4096, 20}, {1 << 20, 4, 65536, 20}, {0, 30000, 256, 200},
};

TEST_F(Pipes, FifoWithASlowReaderGetsEveryRecordWholeAndInOrder) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const StoreRun& run : runs) {
        const int end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(end, 0);
        ASSERT_EQ(::fcntl(end, F_SETFL, 0), 0) << "the reads wait";
        const int ownWriter = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(ownWriter, 0);
        storeWhileReadingSlowly(run, fifo, end, ownWriter);
    }
}

// A pipe named by its writing end's path in /proc/self/fd, as a host's standard output that a
// pipe takes is named /dev/stdout: the store opens the pipe anew.
TEST_F(Pipes, PipeNamedThroughItsDescriptorGetsEveryRecord) {
    for (const StoreRun& run : runs) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        storeWhileReadingSlowly(run, "/proc/self/fd/" + std::to_string(ends[1]), ends[0], ends[1]);
    }
}

}  // namespace
}  // namespace tavrolin::test
