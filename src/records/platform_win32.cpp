// SPDX-License-Identifier: MIT
// Win32 file calls: the same bytes and the same results as the POSIX layer.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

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
    case OpenMode::read:
    case OpenMode::existing: return GENERIC_READ;
    }
    return GENERIC_READ;
}

// The C library's error number for the system's reason, which a failed call leaves in errno,
// as the POSIX calls do: a caller that reports the failure (the tool) can say why.
int errorNumberOf(DWORD error) noexcept {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    default: return EIO;
    }
}

bool isSeparator(char c) noexcept {
    return c == '\\' || c == '/';
}

// The attributes of the first length bytes of path; INVALID_FILE_ATTRIBUTES where they name
// nothing (or too long a path to copy).
DWORD attributesOf(const char* path, std::size_t length) noexcept {
    char part[MAX_PATH];
    if (length >= sizeof part) return INVALID_FILE_ATTRIBUTES;
    std::memcpy(part, path, length);
    part[length] = '\0';
    return ::GetFileAttributesA(part);
}

// The reason of a failed open of path as POSIX gives it, where Windows gives a vaguer one: a
// folder opened is "access denied", a path through a file or with a name too long "not found".
int openErrorOf(const char* path, int error) noexcept {
    if (error == EACCES) {
        const DWORD attributes = ::GetFileAttributesA(path);
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EISDIR : error;
    }
    if (error != ENOENT) return error;
    constexpr std::size_t longestName = 255;
    std::size_t name = 0;
    for (const char* at = path;; ++at) {
        if (*at == '\0' || isSeparator(*at)) {
            if (name > longestName) return ENAMETOOLONG;
            name = 0;
            if (*at == '\0') break;
        } else {
            ++name;
        }
    }
    // The longest leading part of the path that names something: a file is no folder to pass.
    for (std::size_t end = std::strlen(path); end > 0; --end) {
        if (!isSeparator(path[end - 1]) || end == 1 || isSeparator(path[end - 2]) || path[end - 2] == ':') continue;
        const DWORD attributes = attributesOf(path, end - 1);
        if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
    }
    return error;
}

// A failed call's result, with the system's reason in errno: one copy, kept out of line and
// off the paths of the flattened operations.
[[gnu::noinline, gnu::cold]] void setErrorNumber() noexcept {
    errno = errorNumberOf(::GetLastError());
}

template <typename Result>
Result failed(Result result) noexcept {
    setErrorNumber();
    return result;
}

[[gnu::noinline, gnu::cold]] FileHandle failedOpen(const char* path) noexcept {
    errno = openErrorOf(path, errorNumberOf(::GetLastError()));
    return noFile;
}

// ASCII letters in upper case; every other byte as it is.
char upper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where text goes on after word (in capitals) when it starts with word in any case of its
// letters; nullptr when it does not.
const char* startsWith(const char* text, const char* word) noexcept {
    for (; *word != '\0'; ++text, ++word) {
        if (upper(*text) != *word) return nullptr;
    }
    return text;
}

// Whether the path component at name is a name that the system gives to a device in any
// folder: CON, CONIN$, CONOUT$, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9 (with a
// superscript digit too, a byte of 0x80 or more in the ANSI code page), followed by the end
// of the component (a separator or the end of the path), an extension, a colon or a space.
bool isDeviceName(const char* name) noexcept {
    const char* end = nullptr;
    for (const char* word : {"CONIN$", "CONOUT$", "CON", "PRN", "AUX", "NUL"}) {
        if ((end = startsWith(name, word)) != nullptr) break;
    }
    if (end == nullptr) {
        end = startsWith(name, "COM");
        if (end == nullptr) end = startsWith(name, "LPT");
        if (end == nullptr) return false;
        const unsigned char digit = static_cast<unsigned char>(*end);
        if (!((digit >= '0' && digit <= '9') || digit >= 0x80)) return false;
        ++end;
    }
    return *end == '\0' || *end == '.' || *end == ':' || *end == ' ' || *end == '\\' || *end == '/';
}

// Whether path may name something other than a file on a disk: a console, a pipe, a
// mailslot, a port or another device. Only such paths pay for asking the system what a
// handle is. The test errs on the safe side: it takes in every path that starts with two
// separators (UNC paths, which reach pipes and mailslots on other machines too, and the
// device namespaces \\.\ and \\?\), every path that starts with \??\ (the system's own
// names), and every path with a component that starts as a device name does. In a double-byte
// code page a trail byte may be a backslash; that only makes more paths pay.
bool mayNameDevice(const char* path) noexcept {
    if (isSeparator(path[0]) && (isSeparator(path[1]) || (path[1] == '?' && path[2] == '?'))) return true;
    for (const char* at = path; *at != '\0'; ++at) {
        if ((at == path || isSeparator(at[-1]) || at[-1] == ':') && isDeviceName(at)) return true;
    }
    return false;
}

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE create(const char* path, DWORD access, DWORD disposition) noexcept {
    // bInheritHandle FALSE: a child process that the host starts never inherits a log's
    // handle. No security descriptor: a new file takes the default one of its folder.
    SECURITY_ATTRIBUTES security{};
    security.nLength = sizeof security;
    security.bInheritHandle = FALSE;
    // No sharing restriction: other handles, in this process or another, may read, write,
    // rename and delete the file while it is open here, as on POSIX.
    // A path naming a folder fails: opening one needs FILE_FLAG_BACKUP_SEMANTICS.
    return ::CreateFileA(path, access, shareAll, &security, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A reset: an existing file is truncated where it is, and keeps its attributes; a missing
// one is created. (CREATE_ALWAYS would do both in one call, but fails with "access denied"
// on a file that is hidden or a system file, unless the call asks for those attributes.) A
// file made or removed by another process between the two calls sends the reset round again.
HANDLE openEmptied(const char* path, DWORD access) noexcept {
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int round = 0; round < 4 && file == INVALID_HANDLE_VALUE; ++round) {
        file = create(path, access, TRUNCATE_EXISTING);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_NOT_FOUND) break;
        file = create(path, access, CREATE_NEW);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return file;
}

}  // namespace

FileHandle openFile(const char* path, OpenMode mode) noexcept {
    if (path == nullptr) return noFile;
    // OPEN_ALWAYS opens the file or creates it empty.
    const DWORD access = accessFor(mode);
    const HANDLE file = mode == OpenMode::reset      ? openEmptied(path, access)
                        : mode == OpenMode::existing ? create(path, access, OPEN_EXISTING)
                                                     : create(path, access, OPEN_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return failedOpen(path);
    // A read from a console or a pipe waits for someone to type or write: a gather reads
    // only files on a disk, and refuses the rest as a file it cannot open.
    if ((mode == OpenMode::read || mode == OpenMode::existing) && mayNameDevice(path) && ::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return noFile;
    }
    // INVALID_HANDLE_VALUE is (HANDLE)-1, the same value as noFile.
    return reinterpret_cast<FileHandle>(file);
}

bool writeFile(FileHandle file, const char* bytes, std::size_t size) noexcept {
    // One WriteFile for everything that fits a DWORD; a short write continues with the rest,
    // a write that takes nothing or fails ends it.
    while (size > 0) {
        const DWORD want = static_cast<DWORD>(size < largestWrite ? size : largestWrite);
        DWORD written = 0;
        if (!::WriteFile(handleOf(file), bytes, want, &written, nullptr)) return failed(false);
        if (written == 0) return false;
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

bool placeFile(FileHandle file, std::uint64_t offset) noexcept {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return offset <= static_cast<std::uint64_t>(INT64_MAX) && ::SetFilePointerEx(handleOf(file), to, nullptr, FILE_BEGIN);
}

PathLook lookAtPath(const char* path) noexcept {
    PathLook look;
    // FILE_FLAG_BACKUP_SEMANTICS: a folder opens too; reading its attributes needs no access.
    const HANDLE file = ::CreateFileA(path, FILE_READ_ATTRIBUTES, shareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        look.error = openErrorOf(path, errorNumberOf(::GetLastError()));
        return look;
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information)) {
        look.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        look.regular = !look.folder;
        look.size = static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
        look.device = information.dwVolumeSerialNumber;
        look.identity = static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
        look.modified = static_cast<std::int64_t>(static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32 |
                                                  information.ftLastWriteTime.dwLowDateTime);
    }
    ::CloseHandle(file);
    return look;
}

bool replaceFile(const char* from, const char* to) noexcept {
    return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) || failed(false);
}

// Windows threads have no cancellation to hold off.
int holdCancellation() {
    return 0;
}

void restoreCancellation(int) {}

}  // namespace tavrolin::platform
