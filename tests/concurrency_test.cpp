// SPDX-License-Identifier: MIT
// Many writers at once, in threads and in processes: every record arrives once and whole.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#if defined(_WIN32)

namespace tavrolin::test {
namespace {

TEST(Concurrency, RecordsFromThreadsAndProcessesNeverInterleave) {
    GTEST_SKIP() << "concurrent writers are tested on Linux only: Wine was seen to lose records "
                    "appended by several writers at once, even through append-only handles";
}

}  // namespace
}  // namespace tavrolin::test

#else

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tavrolin::test {
namespace {

// Process 0 is the test process itself, so the run forks three children and expects 4 * 4 * 150 =
// 2400 records.
constexpr int processes = 4;
constexpr int threads = 4;
constexpr int records = 150;

// Every tenth record is far longer than any buffer; the rest are short.
std::size_t fillFor(int record) { return record % 10 == 9 ? 100000 + record : 10 + record % 37; }

// The text follows from the three numbers alone, so the check after the run can rebuild it from
// the id that it reads. The fill letter differs for each of the 16 writers ('a' for 0.0, 'p' for
// 3.3), so bytes of another writer inside a record break the comparison.
std::string recordText(int process, int thread, int record) {
    const std::string id = std::to_string(process) + "." + std::to_string(thread) + "." + std::to_string(record);
    return id + ":" + std::string(fillFor(record), static_cast<char>('a' + (process * threads + thread) % 26));
}

void writeRecords(const Module& lib, const std::string& path, int process) {
    std::vector<std::thread> writers;
    for (int thread = 0; thread < threads; ++thread) {
        writers.emplace_back([&lib, &path, process, thread] {
            for (int record = 0; record < records; ++record) lib.storeStuff(recordText(process, thread, record), path);
        });
    }
    // The threads hold path and lib by reference, and a child exits right after this function, so
    // all of them must end here.
    for (std::thread& writer : writers) writer.join();
}

TEST(Concurrency, RecordsFromThreadsAndProcessesNeverInterleave) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    const std::string path = dir.file("stuff.log");

    std::vector<pid_t> children;
    for (int process = 1; process < processes; ++process) {
        // The forks come before this test starts threads of its own: a child gets a copy of the
        // forking thread only, and a lock held by another would stay held there.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeRecords(lib, path, process);
            ::_exit(0);
        }
        children.push_back(child);
    }
    // Gathers run beside the writers and must only ever see whole records' lines.
    std::thread reader([&lib, &path] {
        for (int i = 1; i < 200; ++i) {
            const std::string line = lib.gatherStuff(i, path);
            // Fails only on text with a dot and no colon, such as an id cut short at "1.2"; an
            // empty result passes, as the line may not be written yet.
            EXPECT_TRUE(line.empty() || line.find(':') != std::string::npos || line.find('.') == std::string::npos)
                << line;
        }
    });
    writeRecords(lib, path, 0);
    // Joined before the assertions below, which return on failure: destroying a thread still
    // joinable would end the program.
    reader.join();
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::map<std::string, int> seen;
    const std::string bytes = readBytes(path);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the file ends inside a record";
        const std::string line = bytes.substr(at, end - at);
        at = end + 2;
        int process = -1, thread = -1, record = -1;
        // The count of 3 doesn't prove the colon was there; the comparison of the whole line does.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d.%d.%d:", &process, &thread, &record), 3) << line.substr(0, 40);
        ASSERT_EQ(line, recordText(process, thread, record)) << "record " << line.substr(0, 20) << " is broken";
        ++seen[line.substr(0, line.find(':'))];
    }
    // The size shows that no record is missing, the counts that none came twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(processes * threads * records));
    for (const auto& [id, times] : seen) EXPECT_EQ(times, 1) << id;
}

}  // namespace
}  // namespace tavrolin::test

#endif
