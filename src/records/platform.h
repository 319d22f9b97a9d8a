// SPDX-License-Identifier: MIT
// The operating system's file calls, the only place the records code reaches the system.
// One implementation per platform: platform_posix.cpp and platform_win32.cpp.
#ifndef TAVROLIN_PLATFORM_H
#define TAVROLIN_PLATFORM_H

#include <cstddef>
#include <cstdint>

namespace tavrolin::platform {

// A descriptor on POSIX, a HANDLE on Windows; noFile when an open failed.
using FileHandle = std::intptr_t;
inline constexpr FileHandle noFile = -1;

enum class OpenMode {
    append,  // write-only, created if missing, contents kept, every write lands at the end
    reset,   // write-only, created if missing, truncated to zero length
    read,    // read-only from the first byte, created empty if missing
    existing,  // read-only from the first byte, never created: a missing file or a folder fails
};

// Opens path with no sharing restriction; a new file is readable and writable by its owner.
// A failed open leaves the system's reason in errno, as POSIX names it.
FileHandle openFile(const char* path, OpenMode mode) noexcept;

// Writes all of bytes, as one write where the system allows; false if any of it failed.
bool writeFile(FileHandle file, const char* bytes, std::size_t size) noexcept;

// Reads up to size bytes: the count read, 0 at the end of the file, -1 on a failure.
std::ptrdiff_t readFile(FileHandle file, char* into, std::size_t size) noexcept;

void closeFile(FileHandle file) noexcept;

// Places the next read at offset bytes from the start of the file; false if it cannot be
// placed there. For the tool's follow of a growing file.
bool placeFile(FileHandle file, std::uint64_t offset) noexcept;

// What a look at a path finds, after symbolic links: for the tool, which tells a person why
// it cannot use a file, and follows a file as it changes. Not used by the operations.
struct PathLook {
    int error = 0;  // 0, or the system's reason in errno's names (ENOENT: nothing there)
    bool folder = false;
    bool regular = false;  // a file on a disk: no folder, device, FIFO or socket
    std::uint64_t size = 0;
    std::uint64_t device = 0, identity = 0;  // the same file where both are the same
    std::int64_t modified = 0;               // the time of the last change, in the system's unit
};
PathLook lookAtPath(const char* path) noexcept;

// Renames the file from to the path to, replacing the file there; false with errno if not.
bool replaceFile(const char* from, const char* to) noexcept;

// Acts on a pending cancel of the host thread, then holds off any other for one operation;
// returns the host's state and type (docs/design.md). Nothing where there is no cancellation.
int holdCancellation();
// Puts back what holdCancellation returned, acting on a cancel that came meanwhile.
void restoreCancellation(int held);

}  // namespace tavrolin::platform

#endif
