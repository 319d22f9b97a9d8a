// SPDX-License-Identifier: MIT
// A file on which another process holds a lease, as a file server does for its clients: every
// operation breaks the lease, waits for the holder to let go, and then does its work.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace tavrolin::test {
namespace {

volatile sig_atomic_t breakSeen = 0;

void onBreak(int) { breakSeen = 1; }

// A child process that holds a lease of kind type on path until the kernel tells it of a break,
// then lets go and exits with 0. It reports on ready the errno of taking the lease (0: held).
// Unless a break comes within ten seconds, SIGALRM ends it.
pid_t holdLease(const std::string& path, int type, int ready) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::alarm(10);
    sigset_t blocked;
    sigset_t waiting;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGIO);
    ::sigprocmask(SIG_BLOCK, &blocked, &waiting);
    ::sigdelset(&waiting, SIGIO);
    struct sigaction action {};
    action.sa_handler = onBreak;
    ::sigaction(SIGIO, &action, nullptr);
    const int fd = ::open(path.c_str(), O_RDONLY);
    int error = fd >= 0 && ::fcntl(fd, F_SETLEASE, type) == 0 ? 0 : errno;
    if (::write(ready, &error, sizeof error) != sizeof error || error != 0) ::_exit(1);
    while (breakSeen == 0) ::sigsuspend(&waiting);
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::_exit(0);
}

struct LeaseCase {
    const char* what;
    int lease;
    const char* fileBefore;
    std::function<void(const Module&, const std::string&)> operation;
    const char* fileAfter;
};

void PrintTo(const LeaseCase& c, std::ostream* out) { *out << c.what; }

class Lease : public ::testing::TestWithParam<LeaseCase> {};

TEST_P(Lease, BreaksItAndWaitsForTheHolder) {
    const LeaseCase& c = GetParam();
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    const std::string path = dir.file("leased.log");
    writeBytes(path, c.fileBefore);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t holder = holdLease(path, c.lease, ends[1]);
    ASSERT_GT(holder, 0);
    ::close(ends[1]);
    int error = -1;
    const bool reported = ::read(ends[0], &error, sizeof error) == sizeof error;
    ::close(ends[0]);
    if (!reported || error != 0) {
        int ignored;
        ::waitpid(holder, &ignored, 0);
        GTEST_SKIP() << "this file system or kernel gives no lease: " << std::strerror(reported ? error : EIO);
    }

    c.operation(lib, path);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder saw no break of its lease";
    EXPECT_EQ(readBytes(path), c.fileAfter);
}

// A read lease is broken by any open for writing, a write lease by any open at all.
INSTANTIATE_TEST_SUITE_P(
    Operations, Lease,
    ::testing::Values(
        LeaseCase{"StoreStuffAppends", F_RDLCK, "first\r\n",
                  [](const Module& lib, const std::string& path) {
                      lib.storeStuff("second", path);
                      EXPECT_EQ(lib.gatherStuff(2, path), "second");
                  },
                  "first\r\nsecond\r\n"},
        LeaseCase{"StoreStatsAppends", F_RDLCK, "1.5\r\n",
                  [](const Module& lib, const std::string& path) {
                      lib.storeStats(2.5f, path);
                      EXPECT_EQ(lib.gatherStats(2, path), 2.5f);
                  },
                  "1.5\r\n2.5\r\n"},
        LeaseCase{"StoreStatsResets", F_RDLCK, "1.5\r\n",
                  [](const Module& lib, const std::string& path) { lib.storeStats(-1.0f, path); }, ""},
        LeaseCase{"GatherStuffReads", F_WRLCK, "first\r\n",
                  [](const Module& lib, const std::string& path) { EXPECT_EQ(lib.gatherStuff(1, path), "first"); },
                  "first\r\n"},
        LeaseCase{"GatherStatsReads", F_WRLCK, "1.5\r\n",
                  [](const Module& lib, const std::string& path) { EXPECT_EQ(lib.gatherStats(1, path), 1.5f); },
                  "1.5\r\n"}),
    [](const ::testing::TestParamInfo<LeaseCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tavrolin::test
