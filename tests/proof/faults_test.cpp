// SPDX-License-Identifier: MIT
// Faults of the file system and of the host: every call returns normally, writes nothing where
// it must not, and leaves every record already in the file as it was.
#include "module.h"
#include "reference_reader.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tavrolin::test {
namespace {

// Runs body in a child process and returns its exit status, or -1 when a signal ended it.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    // Every operation on path: none may write there; the gathers find nothing.
    void everyOperationFails(const std::string& path) const {
        SCOPED_TRACE(path.substr(0, 200));
        lib.storeStuff("text", path);
        lib.storeStuff(std::string(100000, 'y'), path);
        lib.storeStats(2.5f, path);
        lib.storeStats(-1.0f, path);
        EXPECT_EQ(lib.gatherStuff(1, path), "");
        EXPECT_EQ(lib.gatherStuff(INT_MAX, path), "");
        EXPECT_EQ(lib.gatherStats(1, path), -1.0f);
        EXPECT_EQ(lib.gatherStats(INT_MAX, path), -1.0f);
    }

    const Module& lib = module();
    TempDir dir;
    const std::string path = dir.file("stuff.log");
    const std::string earlier = "first\r\nsecond\r\n";
};

// /dev/full takes the open and refuses every write; read, it is an endless run of zero bytes.
TEST_F(Faults, DiskFullWritesNothingAndReturns) {
    lib.storeStuff("text", "/dev/full");
    lib.storeStuff(std::string(1 << 20, 'z'), "/dev/full");
    lib.storeStats(2.5f, "/dev/full");
    lib.storeStats(-1.0f, "/dev/full");
    EXPECT_EQ(lib.gatherStuff(3, "/dev/full"), "") << "99 zero bytes, an empty text";
    EXPECT_EQ(lib.gatherStats(INT_MAX, "/dev/full"), -1.0f) << "a zero byte is no token";
    struct stat info {};
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// A record that crosses the host's file-size limit: the write stops at the limit (bytes that
// reached the file stay), the call returns, and the records before it are whole. The host
// ignores SIGXFSZ, as a host that sets such a limit does: the stores after the first start at
// the limit, where a write raises it (signals_test.cpp).
TEST_F(Faults, FileSizeLimitInTheMiddleOfARecord) {
    writeBytes(path, earlier);
    const std::string record(5000, 'r');
    const int status = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{earlier.size() + 1000, earlier.size() + 1000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        lib.storeStuff(record, path);             // crosses the limit
        lib.storeStuff("after the limit", path);  // starts at it
        lib.storeStats(2.5f, path);
        if (lib.gatherStuff(2, path) != "second") return 11;
        return 0;
    });
    EXPECT_EQ(status, 0) << "-1: a signal ended the process";
    const std::string bytes = readBytes(path);
    ASSERT_GE(bytes.size(), earlier.size());
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    EXPECT_LE(bytes.size(), earlier.size() + 1000);
    EXPECT_EQ(bytes.substr(earlier.size()), record.substr(0, bytes.size() - earlier.size()))
        << "only a part of the crossing record may follow";
    EXPECT_EQ(lib.gatherStuff(1, path), "first");
    EXPECT_EQ(lib.gatherStuff(2, path), "second");
}

TEST_F(Faults, PathsThatCannotBeOpened) {
    // A symbolic-link loop, and one link that names itself.
    ASSERT_EQ(::symlink("loop-b", dir.file("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.file("loop-b").c_str()), 0);
    ASSERT_EQ(::symlink("self", dir.file("self").c_str()), 0);
    // A path longer than the system takes, made of names it would accept one by one.
    std::string tooLong = dir.path().string();
    while (tooLong.size() <= PATH_MAX) tooLong += "/" + std::string(200, 'd');
    const std::string cases[] = {
        dir.path().string(),                       // a directory
        dir.file("missing/stuff.log"),             // in a directory that does not exist
        tooLong,                                   // longer than PATH_MAX
        dir.file(std::string(NAME_MAX + 1, 'n')),  // a name longer than NAME_MAX
        dir.file("loop-a"),
        dir.file("self"),
        dir.file("loop-a/stuff.log"),              // through the loop
        dir.file("stuff.log/inside"),              // a file taken for a directory
    };
    writeBytes(path, earlier);
    for (const std::string& bad : cases) everyOperationFails(bad);
    EXPECT_EQ(readBytes(path), earlier);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"loop-a", "loop-b", "self", "stuff.log"})) << "nothing was created";
}

// A host that has used up its descriptors: every open fails, so every call fails silently.
TEST_F(Faults, NoDescriptorLeft) {
    writeBytes(path, earlier);
    const int status = inChild([&] {
        // Every descriptor below the lowest free one is in use: a limit of it leaves none.
        const int lowest = ::dup(0);
        if (lowest < 0) return 10;
        ::close(lowest);
        const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 11;
        if (::dup(0) >= 0 || errno != EMFILE) return 12;
        int failures = 0;
        lib.storeStuff("text", path);
        lib.storeStats(-1.0f, path);
        failures += lib.gatherStuff(1, path) != "";
        failures += lib.gatherStats(1, path) != -1.0f;
        return failures;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readBytes(path), earlier);
}

// A FIFO that nobody writes to, or reads from, never makes a call wait.
TEST_F(Faults, FifoWithoutPeerDoesNotWait) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    everyOperationFails(fifo);
    // A writer that holds the FIFO open but writes nothing: the gathers find no text.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(lib.gatherStuff(1, fifo), "");
    EXPECT_EQ(lib.gatherStats(1, fifo), -1.0f);
    ::close(writer);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A store to a FIFO whose reader leaves between the store's open and its write: the write
// fails with EPIPE and the call returns. (A first write that fails so raises SIGPIPE, as any
// write to such a pipe does; a host that writes to pipes ignores it, as this one does; a later
// write of the store raises none, signals_test.cpp.) Stores in a child process,
// while a thread there opens and closes the reading end over and over.
TEST_F(Faults, SigpipeWhenTheReaderOfAFifoLeaves) {
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int status = inChild([&] {
        ::signal(SIGPIPE, SIG_IGN);
        std::atomic<bool> done{false};
        std::thread reader([&] {
            char block[65536];
            while (!done.load()) {
                const int end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
                if (end < 0) continue;
                while (::read(end, block, sizeof block) > 0) {}
                ::close(end);
            }
        });
        for (int i = 0; i < 20000; ++i) {
            lib.storeStuff("a record", fifo);
            lib.storeStats(2.5f, fifo);
        }
        done = true;
        reader.join();
        return 0;
    });
    EXPECT_EQ(status, 0) << "-1: a signal ended the process";
}

TEST_F(Faults, DevNullTakesEverythingAndHoldsNothing) {
    everyOperationFails("/dev/null");
    struct stat info {};
    ASSERT_EQ(::stat("/dev/null", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0666, 0666u);
}

// Files and directories that the calling user may not use. As root, the calls run in a child
// process that has become the unprivileged user nobody.
TEST_F(Faults, PathsNotPermitted) {
    const std::string locked = dir.file("locked");       // a directory nobody may enter
    const std::string closed = dir.file("closed");       // a directory nobody may write in
    const std::string readOnly = dir.file("read-only");  // a file nobody may write
    const std::string secret = dir.file("secret");       // a file nobody may read or write
    ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
    writeBytes(locked + "/stuff.log", earlier);
    writeBytes(readOnly, earlier);
    writeBytes(secret, earlier);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

    const auto attempt = [&]() -> int {
        int failures = 0;
        lib.storeStuff("text", readOnly);
        lib.storeStats(2.5f, readOnly);
        lib.storeStats(-1.0f, readOnly);
        for (const std::string& bad : {locked + "/stuff.log", closed + "/stuff.log", secret}) {
            lib.storeStuff("text", bad);
            lib.storeStats(-1.0f, bad);
            failures += lib.gatherStuff(1, bad) != "";
            failures += lib.gatherStats(1, bad) != -1.0f;
        }
        failures += lib.gatherStuff(2, readOnly) != "second";  // reading is allowed
        return failures;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(attempt(), 0);
    } else {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || nobody->pw_uid == 0) {
            ::chmod(locked.c_str(), 0700);
            GTEST_SKIP() << "no unprivileged user 'nobody' to run as";
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        const int status = inChild([&] {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) return 100;
            return attempt();
        });
        if (status == 100) {
            ::chmod(locked.c_str(), 0700);
            GTEST_SKIP() << "cannot become the user nobody";
        }
        EXPECT_EQ(status, 0);
    }
    ::chmod(locked.c_str(), 0700);
    EXPECT_EQ(readBytes(locked + "/stuff.log"), earlier);
    EXPECT_EQ(readBytes(readOnly), earlier);
    EXPECT_EQ(readBytes(secret), earlier);
    EXPECT_FALSE(exists(closed + "/stuff.log"));
}

// A host whose timer signal, installed without SA_RESTART, fires every 50 microseconds while
// records of 1 MB are stored and gathered: every record arrives once, whole, and reads back.
std::atomic<long> signalsSeen{0};
void countSignal(int) { signalsSeen.fetch_add(1, std::memory_order_relaxed); }

TEST_F(Faults, InterruptingSignalsLoseNothing) {
    constexpr int records = 12;
    constexpr std::size_t lineLength = 1000;  // 10 reads of 99 and one of 10
    constexpr std::size_t linesPerRecord = 1049;
    auto recordText = [&](int record) {
        std::string text;
        for (std::size_t line = 0; line < linesPerRecord; ++line) {
            std::string one = std::to_string(record) + ":" + std::to_string(line) + ":";
            one.resize(lineLength, static_cast<char>('a' + (record + line) % 26));
            text += (line == 0 ? "" : "\n") + one;
        }
        return text;
    };
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: interrupted calls fail with EINTR
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &saved), 0);
    const itimerval every50us{{0, 50}, {0, 50}};
    const itimerval stop{};

    std::vector<std::string> gathered;
    std::vector<float> values;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &every50us, nullptr), 0);
    for (int record = 0; record < records; ++record) {
        lib.storeStuff(recordText(record), path);
        // The first read of the record just stored, and the one that ends its last line.
        const auto before = static_cast<int>(record * linesPerRecord * 11);
        gathered.push_back(lib.gatherStuff(before + 1, path));
        gathered.push_back(lib.gatherStuff(before + static_cast<int>(linesPerRecord * 11), path));
        lib.storeStats(static_cast<float>(record), dir.file("stats.log"));
        values.push_back(lib.gatherStats(record + 1, dir.file("stats.log")));
    }
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &saved, nullptr);

    std::printf("%ld timer signals during %d stores and gathers of 1 MB records\n", signalsSeen.load(), records);
    std::string expected;
    for (int record = 0; record < records; ++record) {
        std::string text = recordText(record);
        const std::string first = text.substr(0, 99);
        const std::string last = text.substr(text.size() - 10);
        EXPECT_EQ(gathered[2 * static_cast<std::size_t>(record)], first) << record;
        EXPECT_EQ(gathered[2 * static_cast<std::size_t>(record) + 1], last) << record;
        EXPECT_EQ(values[static_cast<std::size_t>(record)], static_cast<float>(record));
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\r\n");
        expected += text + "\r\n";
    }
    EXPECT_TRUE(readBytes(path) == expected) << "a record was lost, split or repeated";
}

// The file is cut short and grown again, over and over, while gathers read it. A gather sees
// some prefix of the file, so it mostly returns the empty text or a prefix of what the whole
// file gives for its count. But a read that meets the cut may find zero bytes where the file
// held text (the system's truncation zeroes the end of the cut page), and zero bytes are
// characters, so the reads after it may fall anywhere: what holds whatever the timing is that
// each text is one that a line of the file holds, and each number one that a token or a prefix
// of one has.
TEST_F(Faults, TruncatedWhileGathering) {
    // Bare line feeds, so that a cut never leaves a lone CR at the end; long lines among the
    // short ones.
    std::string whole;
    for (int i = 0; whole.size() < 300000; ++i) {
        whole += std::to_string(i * 7) + " " + std::to_string(i) + ".5";
        for (int more = i % 17 == 0 ? 40 : 0; more > 0; --more) whole += " 9e-" + std::to_string(more);
        whole += "\n";
    }
    const reference::Gathers all = reference::gathersUpTo(whole, INT_MAX);
    const auto reads = static_cast<int>(all.lines.size());
    std::set<std::uint32_t> values{std::bit_cast<std::uint32_t>(-1.0f)};
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find_first_of(" \n", at);
        for (std::size_t size = 1; size <= end - at && size <= 20; ++size) {
            values.insert(std::bit_cast<std::uint32_t>(numberValue(whole.substr(at, size))));
        }
        at = end + 1;
    }
    writeBytes(path, whole);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::atomic<bool> done{false};
    std::thread cutter([&] {
        std::mt19937 random(7);
        for (int round = 0; !done.load(); ++round) {
            const std::size_t cut = random() % whole.size();
            if (::ftruncate(fd, static_cast<off_t>(cut)) != 0) break;
            // Grown again in pieces, from the cut on, so that no hole of zeros appears.
            for (std::size_t at = cut; at < whole.size(); at += 40000) {
                const std::size_t piece = std::min<std::size_t>(40000, whole.size() - at);
                if (::pwrite(fd, whole.data() + at, piece, static_cast<off_t>(at)) != static_cast<ssize_t>(piece)) break;
            }
        }
    });
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 random(r);
            for (int i = 0; i < 300; ++i) {
                const int count = 1 + static_cast<int>(random() % static_cast<unsigned>(reads + 100));
                const std::string text = lib.gatherStuff(count, path);
                const std::string full = all.line(count);
                const bool prefix = text.size() <= full.size() && full.compare(0, text.size(), text) == 0;
                if (!prefix && whole.find(text) == std::string::npos) ++wrong;
                const float value = lib.gatherStats(count, path);
                if (values.count(std::bit_cast<std::uint32_t>(value)) == 0) ++wrong;
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    done = true;
    cutter.join();
    ::close(fd);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tavrolin::test
