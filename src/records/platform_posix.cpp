// POSIX file calls. Every call that a signal interrupts is repeated, except close.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace tavrolin::platform {

namespace {

constexpr mode_t newFileMode = 0644;

// Holds SIGPIPE and SIGXFSZ back from the calling thread while it lives: a write to a pipe or
// FIFO whose reader has gone raises the first, a write at the host's file-size limit the
// second, and the default action of each would end the host. A signal that the writes raised
// is taken back, unless the host holds that signal back itself.
class WriteSignalsHeld {
public:
    WriteSignalsHeld() noexcept {
        sigemptyset(&held_);
        sigaddset(&held_, SIGPIPE);
        sigaddset(&held_, SIGXFSZ);
        sigemptyset(&raised_);
        pthread_sigmask(SIG_BLOCK, &held_, &hostMask_);
    }
    ~WriteSignalsHeld() {
        bool take = false;
        for (const int signal : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&hostMask_, signal) == 1) sigdelset(&raised_, signal);
            take = take || sigismember(&raised_, signal) == 1;
        }
        const timespec now{};
        while (take && (sigtimedwait(&raised_, nullptr, &now) > 0 || errno == EINTR)) {}
        pthread_sigmask(SIG_SETMASK, &hostMask_, nullptr);
    }
    WriteSignalsHeld(const WriteSignalsHeld&) = delete;
    WriteSignalsHeld& operator=(const WriteSignalsHeld&) = delete;

    // Notes the signal that a write's failure raised.
    void failed(int error) noexcept {
        if (error == EPIPE) sigaddset(&raised_, SIGPIPE);
        if (error == EFBIG) sigaddset(&raised_, SIGXFSZ);
    }

private:
    sigset_t held_;
    sigset_t hostMask_;
    sigset_t raised_;
};

int flagsFor(OpenMode mode) noexcept {
    // O_CLOEXEC: a child process that the host starts never inherits a log's descriptor.
    // O_NONBLOCK: a path naming a FIFO with no peer fails or reads nothing instead of waiting;
    // it changes nothing for regular files.
    constexpr int common = O_CREAT | O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
    case OpenMode::append: return O_WRONLY | O_APPEND | common;
    case OpenMode::reset: return O_WRONLY | O_TRUNC | common;
    case OpenMode::read: return O_RDONLY | common;
    }
    return O_RDONLY | common;
}

}  // namespace

FileHandle openFile(const char* path, OpenMode mode) noexcept {
    if (path == nullptr) return noFile;
    int fd;
    do {
        fd = ::open(path, flagsFor(mode), newFileMode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? noFile : fd;
}

bool writeFile(FileHandle file, const char* bytes, std::size_t size) noexcept {
    // A short write (a signal after part of the bytes, a write larger than the system takes
    // at once) continues with the rest; anything else is a failure.
    WriteSignalsHeld signals;
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(file), bytes, size < SSIZE_MAX ? size : SSIZE_MAX);
        if (written < 0) {
            if (errno == EINTR) continue;
            signals.failed(errno);
            return false;
        }
        if (written == 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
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

}  // namespace tavrolin::platform
