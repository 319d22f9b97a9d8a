// SPDX-License-Identifier: MIT
// Faults that the file system shows only now and then, injected into the records code: this
// program is linked with --wrap=open,--wrap=read,--wrap=write, so that the platform file
// layer's calls pass through the wrappers below, which interrupt them (EINTR), shorten them
// or fail them while a test arms them.
#include "gathered.h"
#include "reference_reader.h"
#include "stats_log.h"
#include "stuff_log.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// What the wrappers do while armed; the tests run one at a time, on one thread.
struct Injection {
    bool armed = false;
    bool interrupt = false;       // every call fails once with EINTR before it goes through
    std::size_t writeMost = 0;    // a write takes at most this many bytes (0: all)
    std::size_t readMost = 0;     // a read returns at most this many bytes (0: all asked)
    int readsBeforeError = -1;    // reads of each opened file that succeed before the rest fail with EIO
    int readsLeft = -1;
    long interrupted = 0;         // the EINTRs given
    bool pending = false;

    // True when this call is to fail with EINTR: every other call while interrupting.
    bool interruptNow() {
        if (!armed || !interrupt) return false;
        pending = !pending;
        if (pending) ++interrupted;
        return pending;
    }
};
Injection injection;

// Arms the wrappers for one scope.
struct Armed {
    explicit Armed(const Injection& settings) {
        injection = settings;
        injection.armed = true;
    }
    ~Armed() { injection.armed = false; }
};

}  // namespace

extern "C" {
int __real_open(const char* path, int flags, ...);
ssize_t __real_read(int fd, void* into, std::size_t size);
ssize_t __real_write(int fd, const void* bytes, std::size_t size);

int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (injection.interruptNow()) {
        errno = EINTR;
        return -1;
    }
    injection.readsLeft = injection.readsBeforeError;
    return __real_open(path, flags, mode);
}

ssize_t __wrap_read(int fd, void* into, std::size_t size) {
    if (injection.interruptNow()) {
        errno = EINTR;
        return -1;
    }
    if (injection.armed && injection.readsLeft >= 0 && injection.readsLeft-- == 0) {
        injection.readsLeft = 0;
        errno = EIO;
        return -1;
    }
    if (injection.armed && injection.readMost != 0 && size > injection.readMost) size = injection.readMost;
    return __real_read(fd, into, size);
}

ssize_t __wrap_write(int fd, const void* bytes, std::size_t size) {
    if (injection.interruptNow()) {
        errno = EINTR;
        return -1;
    }
    if (injection.armed && injection.writeMost != 0 && size > injection.writeMost) size = injection.writeMost;
    return __real_write(fd, bytes, size);
}
}

namespace tavrolin {
namespace {

using test::gathered;

// Records of every kind: short, empty, with line feeds, CR, 0x1A and numbers, and long ones.
std::string sampleRecord(int i) {
    std::string text = std::to_string(i * 37 % 1000) + "." + std::to_string(i) + " record " + std::to_string(i);
    if (i % 5 == 1) text += "\nsecond line\r\nthird\x1A line";
    if (i % 7 == 3) text += std::string(150000 + i, static_cast<char>('a' + i % 26));
    if (i % 11 == 4) text.clear();
    return text;
}

// Every count up to the last read and one more, the gathers against the reference.
void expectGathersAgree(const std::string& path, const std::string& readable) {
    const reference::Gathers expected = reference::gathersUpTo(readable, INT_MAX);
    const auto reads = static_cast<int>(expected.lines.size());
    for (int count = 1; count <= reads + 1; count += count < 40 ? 1 : 97) {
        ASSERT_EQ(gathered(count, path), expected.line(count)) << count;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(stats::gather(count, path.c_str())),
                  std::bit_cast<std::uint32_t>(expected.value(count)))
            << count;
    }
}

class Injected : public ::testing::Test {
protected:
    // Stores the sample records under settings, and returns what the file must hold.
    std::string storeSamples(const Injection& settings) {
        std::string stored;
        for (int i = 0; i < 24; ++i) {
            const std::string text = sampleRecord(i);
            {
                const Armed armed(settings);
                stuff::store(text.c_str(), path.c_str());
                stats::store(static_cast<float>(i) / 4, numbers.c_str());
                interrupted += injection.interrupted;
            }
            for (const char c : text) {
                if (c == '\n') stored += "\r\n";
                else if (c != '\x1A') stored += c;
            }
            stored += "\r\n";
        }
        return stored;
    }

    test::TempDir dir;
    const std::string path = dir.file("stuff.log");
    const std::string numbers = dir.file("stats.log");
    long interrupted = 0;
};

TEST_F(Injected, InterruptedCallsAreRepeated) {
    Injection settings;
    settings.interrupt = true;
    const std::string stored = storeSamples(settings);
    EXPECT_GT(interrupted, 0);
    ASSERT_TRUE(test::readBytes(path) == stored) << "a record was lost, split or repeated";
    const Armed armed(settings);
    expectGathersAgree(path, stored);
    EXPECT_EQ(stats::gather(24, numbers.c_str()), 23.0f / 4);
}

TEST_F(Injected, ShortWritesAndReadsAreCompleted) {
    Injection settings;
    settings.writeMost = 7;
    settings.readMost = 13;
    const std::string stored = storeSamples(settings);
    ASSERT_TRUE(test::readBytes(path) == stored) << "a record was lost, split or repeated";
    const Armed armed(settings);
    expectGathersAgree(path, stored);
    EXPECT_EQ(stats::gather(24, numbers.c_str()), 23.0f / 4);
}

// A read that fails ends the readable text there, as the end of the file does: a CR that
// the failure separates from its line feed reads as a CR.
TEST_F(Injected, ReadErrorEndsTheText) {
    std::string bytes;
    for (int i = 0; bytes.size() < 200000; ++i) bytes += std::to_string(i) + ".25 " + std::string(i % 150, 'w') + "\r\n";
    constexpr std::size_t block = 4096;  // each read returns this much
    bytes.replace(3 * block - 1, 2, "\r\n");
    test::writeBytes(path, bytes);
    for (const int goodReads : {0, 1, 3}) {
        SCOPED_TRACE(goodReads);
        Injection settings;
        settings.readMost = block;
        settings.readsBeforeError = goodReads;
        const Armed armed(settings);
        expectGathersAgree(path, bytes.substr(0, goodReads * block));
    }
}

}  // namespace
}  // namespace tavrolin
