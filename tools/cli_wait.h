// SPDX-License-Identifier: MIT
// The tavrolin tool's wait for a file to change: inotify on Linux, which wakes only when the
// file changes, and elsewhere (or where inotify cannot watch the file) a look every quarter of
// a second. SIGINT, SIGTERM and the end of standard output (a pipe whose reader has gone)
// end the wait too.
#ifndef TAVROLIN_CLI_WAIT_H
#define TAVROLIN_CLI_WAIT_H

#include <cstdint>

namespace tavrolin::tool {

// What a path names, as far as a follow needs to know: whether it is the same file, and
// whether it changed.
struct FileState {
    bool exists = false;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t modified = 0;  // in the system's own unit
    bool operator==(const FileState&) const = default;
};

FileState fileState(const char* path);

class Waiter {
public:
    // Installs the handlers of SIGINT and SIGTERM and watches path.
    explicit Waiter(const char* path);
    ~Waiter();
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;

    enum class Woken { change, stop };
    // Waits until the file may have changed (change) or a signal or the output's end says to
    // stop (stop).
    Woken wait();
    // Watches the file that path names now, after it named another.
    void rewatch();
    bool polling() const { return watch_ < 0; }

private:
    const char* path_;
    int notify_ = -1;  // the inotify descriptor
    int watch_ = -1;   // its watch of the file
};

}  // namespace tavrolin::tool

#endif
