// SPDX-License-Identifier: MIT
// The tavrolin tool's wait for a file to change.
#include "cli_wait.h"

#include "platform.h"

#include <csignal>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <cerrno>
#  include <fcntl.h>
#  include <poll.h>
#  include <unistd.h>
#  if defined(__linux__)
#    include <sys/inotify.h>
#  endif
#endif

namespace tavrolin::tool {

namespace {

// Polling looks this often, in milliseconds.
constexpr int pollInterval = 250;

volatile std::sig_atomic_t stopped = 0;

#if defined(_WIN32)
void onSignal(int signal) {
    stopped = 1;
    std::signal(signal, onSignal);
}
#else
// The handler's byte on this pipe wakes the wait.
int wakeUp[2] = {-1, -1};

void onSignal(int) {
    const int saved = errno;
    stopped = 1;
    const char byte = 0;
    if (wakeUp[1] >= 0) (void)!::write(wakeUp[1], &byte, 1);
    errno = saved;
}
#endif

}  // namespace

FileState fileState(const char* path) {
    const platform::PathLook look = platform::lookAtPath(path);
    if (look.error != 0) return {};
    return {true, look.device, look.identity, look.size, look.modified};
}

Waiter::Waiter(const char* path) : path_(path) {
#if defined(_WIN32)
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    if (::pipe(wakeUp) == 0) {
        for (const int end : wakeUp) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closed output is an error of the write (or the wait's), not a signal that ends the tool.
    std::signal(SIGPIPE, SIG_IGN);
#  if defined(__linux__)
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#  endif
    rewatch();
#endif
}

Waiter::~Waiter() {
#if !defined(_WIN32)
    if (notify_ >= 0) ::close(notify_);
#endif
}

void Waiter::rewatch() {
#if defined(__linux__)
    if (notify_ < 0) return;
    if (watch_ >= 0) ::inotify_rm_watch(notify_, watch_);
    // A store changes the file; a reset does too; a file moved away or removed is another.
    watch_ = ::inotify_add_watch(notify_, path_,
                                 IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
#endif
}

Waiter::Woken Waiter::wait() {
    if (stopped) return Woken::stop;
#if defined(_WIN32)
    ::Sleep(pollInterval);
    return stopped ? Woken::stop : Woken::change;
#else
    pollfd watched[3] = {{wakeUp[0], POLLIN, 0}, {STDOUT_FILENO, 0, 0}, {notify_, POLLIN, 0}};
    const nfds_t count = polling() ? 2 : 3;
    for (;;) {
        const int ready = ::poll(watched, count, polling() ? pollInterval : -1);
        if (stopped) return Woken::stop;
        if (ready < 0 && errno == EINTR) continue;
        // A pipe whose reader has gone: nothing that the follow prints can arrive.
        if (watched[1].revents & (POLLERR | POLLHUP)) return Woken::stop;
        if (count == 3 && (watched[2].revents & POLLIN)) {
            // The events only say that the file changed: the follow looks at it itself.
            alignas(inotify_event) char events[4096];
            bool gone = false;
            ssize_t got;
            while ((got = ::read(notify_, events, sizeof events)) > 0) {
                for (char* at = events; at < events + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    gone = gone || (event->wd == watch_ && (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)));
                    at += sizeof(inotify_event) + event->len;
                }
            }
            // Until the path names a file again, the wait looks for it.
            if (gone) {
                ::inotify_rm_watch(notify_, watch_);
                watch_ = -1;
            }
        }
        return Woken::change;
    }
#endif
}

}  // namespace tavrolin::tool
