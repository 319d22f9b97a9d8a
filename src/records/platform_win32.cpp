// SPDX-License-Identifier: MIT
// Win32 file calls: the same bytes and the same results as the POSIX layer.
#include "platform.h"

#include <algorithm>
#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace tavrolin::platform {

namespace {

// The most that one WriteFile call takes, and one ReadFile call whose count fits the result.
constexpr std::size_t largestWrite = MAXDWORD;
constexpr std::size_t largestRead = std::min<std::size_t>(PTRDIFF_MAX, MAXDWORD);

HANDLE handleOf(FileHandle file) noexcept {
    return reinterpret_cast<HANDLE>(file);
}

DWORD accessFor(OpenMode mode) noexcept {
    switch (mode) {
    // FILE_APPEND_DATA without FILE_WRITE_DATA: the handle can only append, so the system puts
    // every write at the end of the file as one piece, whatever other writers do meanwhile.
    // (Seeking to the end and then writing would let two writers land at the same offset.)
    case OpenMode::append: return FILE_APPEND_DATA;
    case OpenMode::reset: return GENERIC_WRITE;
    case OpenMode::read: return GENERIC_READ;
    }
    return GENERIC_READ;
}

DWORD dispositionFor(OpenMode mode) noexcept {
    // OPEN_ALWAYS opens the file or creates it empty; CREATE_ALWAYS also truncates an
    // existing file to zero length.
    return mode == OpenMode::reset ? CREATE_ALWAYS : OPEN_ALWAYS;
}

}  // namespace

FileHandle openFile(const char* path, OpenMode mode) noexcept {
    if (path == nullptr) return noFile;
    // bInheritHandle FALSE: a child process that the host starts never inherits a log's
    // handle. No security descriptor: a new file takes the default one of its folder.
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = FALSE;
    // No sharing restriction: other handles, in this process or another, may read, write,
    // rename and delete the file while it is open here, as on POSIX.
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // A path naming a folder fails: opening one needs FILE_FLAG_BACKUP_SEMANTICS.
    const HANDLE file = ::CreateFileA(path, accessFor(mode), shareAll, &security, dispositionFor(mode),
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // INVALID_HANDLE_VALUE is (HANDLE)-1, the same value as noFile.
    return file == INVALID_HANDLE_VALUE ? noFile : reinterpret_cast<FileHandle>(file);
}

bool writeFile(FileHandle file, const char* bytes, std::size_t size) noexcept {
    // One WriteFile for everything that fits a DWORD; a short write continues with the rest,
    // a write that takes nothing or fails ends it.
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(size < largestWrite ? size : largestWrite);
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), bytes, want, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

std::ptrdiff_t readFile(FileHandle file, char* into, std::size_t size) noexcept {
    const DWORD want = static_cast<DWORD>(size < largestRead ? size : largestRead);
    DWORD got = 0;
    if (::ReadFile(handleOf(file), into, want, &got, nullptr)) return static_cast<std::ptrdiff_t>(got);
    // A pipe whose writer has gone and a read at the end of the file both mean the end.
    const DWORD error = ::GetLastError();
    return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : -1;
}

void closeFile(FileHandle file) noexcept {
    ::CloseHandle(handleOf(file));
}

}  // namespace tavrolin::platform
