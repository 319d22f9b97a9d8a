// SPDX-License-Identifier: MIT
// No store raises a signal in its host where a write fails part-way: into a FIFO whose reader
// leaves while the store waits for room (SIGPIPE), or at the host's file-size limit after a
// first write that the limit cut (SIGXFSZ). The host keeps its own dispositions, and finds its
// signal mask and its pending signals as they were. Each case runs in a child process, whose
// default dispositions end it if a signal reaches it.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace tavrolin::test {
namespace {

// What the host's thread holds before a store: nothing blocked, SIGPIPE and SIGXFSZ blocked,
// or blocked with one of each pending already.
enum Host { plain, blocking, pending };
constexpr const char* hostNames[] = {"nothing blocked", "both blocked", "both blocked and pending"};

// The exit status of a child that ran store after setting up host: bit 0 when the mask
// changed, bit 1 when SIGPIPE is pending, bit 2 when SIGXFSZ is; 128 + the signal that ended
// it.
int storeInChild(Host host, const std::function<void()>& prepare, const std::function<void()>& store) {
    const pid_t child = ::fork();
    if (child == 0) {
        prepare();
        sigset_t both;
        ::sigemptyset(&both);
        ::sigaddset(&both, SIGPIPE);
        ::sigaddset(&both, SIGXFSZ);
        if (host != plain) ::pthread_sigmask(SIG_BLOCK, &both, nullptr);
        if (host == pending) {
            ::pthread_kill(::pthread_self(), SIGPIPE);
            ::pthread_kill(::pthread_self(), SIGXFSZ);
        }
        sigset_t before;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &before);
        store();
        sigset_t after;
        sigset_t waiting;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &after);
        ::sigpending(&waiting);
        int status = 0;
        for (int signal = 1; signal < 32; ++signal) {
            if (::sigismember(&before, signal) != ::sigismember(&after, signal)) status |= 1;
        }
        if (::sigismember(&waiting, SIGPIPE)) status |= 2;
        if (::sigismember(&waiting, SIGXFSZ)) status |= 4;
        ::_exit(status);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The pending signals that a host of each kind finds after the store, when it raised none.
constexpr int unchanged[] = {0, 0, 2 | 4};

class Signals : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }
    const Module& lib = module();
    TempDir dir;
};

// A 1 MiB record into a FIFO whose reader takes 1,000 bytes and leaves while the store waits
// for room; and into a socket named through /proc/self/fd, which no open reaches.
TEST_F(Signals, StoreIntoAPipeWhoseReaderLeaves) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string record(1 << 20, 'p');
    for (const Host host : {plain, blocking, pending}) {
        SCOPED_TRACE(hostNames[host]);
        int reader = -1;
        std::thread leaving;
        const int status = storeInChild(
            host,
            [&] {
                reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                leaving = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    char taken[1000];
                    ::fcntl(reader, F_SETFL, 0);
                    std::size_t got = 0;
                    while (got < sizeof taken) got += static_cast<std::size_t>(::read(reader, taken, sizeof taken - got));
                    ::close(reader);
                });
            },
            [&] {
                lib.storeStuff(record, fifo);
                leaving.join();
            });
        EXPECT_EQ(status, unchanged[host]);

        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        ::close(ends[1]);
        const std::string socket = "/proc/self/fd/" + std::to_string(ends[0]);
        EXPECT_EQ(storeInChild(host, [] {}, [&] { lib.storeStuff("to a socket", socket); }), unchanged[host]);
        ::close(ends[0]);
    }
}

// A file 3,002 bytes long under a limit of 4 KiB: a store of 3,000 more is cut at the limit by
// its first write, and the next write, at the limit, raises no signal in the host. What reached
// the file stays.
TEST_F(Signals, StoreCutAtTheFileSizeLimit) {
    const std::string path = dir.file("limited.log");
    const std::string earlier(3000, 'e');
    for (const Host host : {plain, blocking, pending}) {
        SCOPED_TRACE(hostNames[host]);
        writeBytes(path, earlier + "\r\n");
        const auto limit = [] {
            const rlimit fourKiB{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &fourKiB);
        };
        EXPECT_EQ(storeInChild(host, limit, [&] { lib.storeStuff(std::string(3000, 'r'), path); }), unchanged[host]);
        EXPECT_EQ(readBytes(path), earlier + "\r\n" + std::string(4096 - 3002, 'r'));
    }
}

// What costs a system call on every store to mend, and is left as any write has it: a store
// whose first write starts at the limit raises SIGXFSZ (here held pending by a host that
// blocks it) and writes nothing. Its default action ends a host that has not blocked it.
TEST_F(Signals, StoreThatStartsAtTheFileSizeLimitRaisesSigxfsz) {
    const std::string path = dir.file("full.log");
    writeBytes(path, std::string(4094, 'f') + "\r\n");
    const auto limit = [] {
        const rlimit fourKiB{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &fourKiB);
    };
    EXPECT_EQ(storeInChild(blocking, limit, [&] { lib.storeStats(2.5f, path); }), 4);
    EXPECT_EQ(storeInChild(plain, limit, [&] { lib.storeStats(2.5f, path); }), 128 + SIGXFSZ);
    EXPECT_EQ(readBytes(path).size(), 4096u);
}

// A gather from the controlling terminal by a process in the background: the terminal's job
// control stops the process with SIGTTIN, as it stops any reader there, until it is continued.
// (The session and its terminal are a pseudo-terminal's, in a child process.)
TEST_F(Signals, TerminalStopsABackgroundGather) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const std::string terminal = ::ptsname(master);
    const pid_t leader = ::fork();
    if (leader == 0) {
        // A new session, whose first terminal opened becomes its controlling terminal.
        if (::setsid() < 0 || ::open(terminal.c_str(), O_RDWR) < 0) ::_exit(10);
        const pid_t background = ::fork();
        if (background == 0) {
            ::setpgid(0, 0);
            lib.gatherStuff(1, terminal);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(background, &status, WUNTRACED);
        const bool stopped = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTTIN;
        ::kill(background, SIGKILL);
        ::waitpid(background, nullptr, 0);
        ::_exit(stopped ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(leader, &status, 0), leader);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace tavrolin::test
