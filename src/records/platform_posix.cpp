// SPDX-License-Identifier: MIT
// POSIX file calls. Every call that a signal interrupts is repeated, except close.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <limits>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tavrolin::platform {

namespace {

constexpr mode_t newFileMode = 0644;

int flagsFor(OpenMode mode) noexcept {
    // O_CLOEXEC: a child process that the host starts never inherits a log's descriptor.
    // O_NONBLOCK: a path naming a FIFO with no peer fails or reads nothing instead of waiting,
    // and a gather from a pipe reads what it holds without waiting for more; a store clears
    // it where the pipe is full (writeFile).
    // On a regular file it changes one thing: an open that would break another process's
    // lease fails with EWOULDBLOCK instead of waiting for the break (openFile).
    constexpr int common = O_CREAT | O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case OpenMode::append: return O_WRONLY | O_APPEND | common;
    case OpenMode::reset: return O_WRONLY | O_TRUNC | common;
    case OpenMode::read: return O_RDONLY | common;
    case OpenMode::existing: return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    }
    return O_RDONLY | common;
}

// The descriptor of an open without O_CREAT, which a folder passes: closed for one, with EISDIR,
// as the opens that may create refuse it.
FileHandle refusingFolder(int fd) noexcept {
    struct stat status;
    const bool looked = ::fstat(fd, &status) == 0;
    if (looked && !S_ISDIR(status.st_mode)) return fd;
    const int failure = looked ? EISDIR : errno;
    ::close(fd);
    errno = failure;
    return noFile;
}

}  // namespace

FileHandle openFile(const char* path, OpenMode mode) noexcept {
    if (path == nullptr) return noFile;
    int flags = flagsFor(mode);
    for (;;) {
        const int fd = ::open(path, flags, newFileMode);
        if (fd >= 0) return mode == OpenMode::existing ? refusingFolder(fd) : fd;
        if (errno == EINTR) continue;
        // Another process (a file server, say) holds a lease on the file, which only a regular
        // file can have: the open without O_NONBLOCK starts the break and waits for the
        // holder to let go, at most the system's lease-break time (45 s unless set otherwise).
        if (errno == EWOULDBLOCK && (flags & O_NONBLOCK) != 0) {
            flags &= ~O_NONBLOCK;
            continue;
        }
        return noFile;
    }
}

namespace {

// Writes all of bytes: 0, or the errno of the write that failed.
int writeAll(int fd, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size < SSIZE_MAX ? size : SSIZE_MAX);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A pipe, a FIFO or a device whose reader is behind: the open's O_NONBLOCK would
            // drop the record, or cut it after a part. Cleared, the rest goes as a blocking
            // write delivers it, whole and in order. (A regular file never gets here.)
            const int failure = errno;
            if (failure == EAGAIN || failure == EWOULDBLOCK) {
                const int flags = ::fcntl(fd, F_GETFL);
                if (flags >= 0 && (flags & O_NONBLOCK) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) {
                    continue;
                }
            }
            return failure;
        }
        if (written == 0) return EIO;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// The writes after a first one that did not take all of a record (never needed on a regular
// file short of a full disk or the host's file-size limit), with the signals that a failed
// write raises in its thread held off: SIGPIPE into a pipe or FIFO that no reader holds any
// more, SIGXFSZ at the limit. The signal that the last write raised is taken before the host's
// mask comes back, unless the host had one pending already, which stays as it was.
[[gnu::cold]] [[gnu::noinline]] bool writeRest(int fd, const char* bytes, std::size_t size) noexcept {
    sigset_t held;
    ::sigemptyset(&held);
    ::sigaddset(&held, SIGPIPE);
    ::sigaddset(&held, SIGXFSZ);
    sigset_t hostMask;
    sigset_t pendingBefore;
    // sigprocmask sets the calling thread's mask on Linux, as pthread_sigmask does.
    ::sigprocmask(SIG_BLOCK, &held, &hostMask);
    ::sigpending(&pendingBefore);
    const int failure = writeAll(fd, bytes, size);
    const int raised = failure == EPIPE ? SIGPIPE : failure == EFBIG ? SIGXFSZ : 0;
    if (raised != 0 && ::sigismember(&pendingBefore, raised) == 0) {
        sigset_t taken;
        ::sigemptyset(&taken);
        ::sigaddset(&taken, raised);
        const timespec now{};
        while (::sigtimedwait(&taken, nullptr, &now) < 0 && errno == EINTR) {}
    }
    ::sigprocmask(SIG_SETMASK, &hostMask, nullptr);
    return failure == 0;
}

}  // namespace

bool writeFile(FileHandle file, const char* bytes, std::size_t size) noexcept {
    // One write takes all of a record on a regular file. A first write that fails outright has
    // raised its signal already (one that starts at the file-size limit, or into a FIFO whose
    // reader left after the open): holding signals off for every first write would cost two
    // system calls a store.
    const int fd = static_cast<int>(file);
    const ssize_t written = ::write(fd, bytes, size < SSIZE_MAX ? size : SSIZE_MAX);
    if (written == static_cast<ssize_t>(size)) return true;
    if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // A short write (a signal after part of the bytes, a write larger than the system takes
    // at once, a full pipe, the limit reached) continues with the rest.
    const std::size_t done = written > 0 ? static_cast<std::size_t>(written) : 0;
    return writeRest(fd, bytes + done, size - done);
}

std::ptrdiff_t readFile(FileHandle file, char* into, std::size_t size) noexcept {
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(file), into, size);
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

void closeFile(FileHandle file) noexcept {
    // Not repeated on EINTR: the descriptor is released either way on Linux, and a repeat
    // could close a descriptor that another thread has opened since.
    ::close(static_cast<int>(file));
}

bool placeFile(FileHandle file, std::uint64_t offset) noexcept {
    return offset <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
           ::lseek(static_cast<int>(file), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

PathLook lookAtPath(const char* path) noexcept {
    PathLook look;
    struct stat status;
    if (::stat(path, &status) != 0) {
        look.error = errno;
        return look;
    }
    look.folder = S_ISDIR(status.st_mode);
    look.regular = S_ISREG(status.st_mode);
    look.size = static_cast<std::uint64_t>(status.st_size);
    look.device = static_cast<std::uint64_t>(status.st_dev);
    look.identity = static_cast<std::uint64_t>(status.st_ino);
#if defined(__APPLE__)
    look.modified = static_cast<std::int64_t>(status.st_mtimespec.tv_sec) * 1000000000 + status.st_mtimespec.tv_nsec;
#else
    look.modified = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
#endif
    return look;
}

bool replaceFile(const char* from, const char* to) noexcept {
    return ::rename(from, to) == 0;
}

}  // namespace tavrolin::platform
