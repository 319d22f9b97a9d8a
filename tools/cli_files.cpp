// SPDX-License-Identifier: MIT
// The tavrolin tool's file check, through the records code's own open call.
#include "cli_files.h"

#include "platform.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace {

tavrolin::platform::OpenMode modeOf(TavrolinFileUse use) noexcept {
    switch (use) {
    case tavrolin_file_append: return tavrolin::platform::OpenMode::append;
    case tavrolin_file_reset: return tavrolin::platform::OpenMode::reset;
    case tavrolin_file_read:
    case tavrolin_file_look: break;
    }
    return tavrolin::platform::OpenMode::read;
}

// The reason of a failed open or look as POSIX gives it, where Windows and its C library give
// a vaguer one: a folder opened is "access denied", a path through a file or with a name too
// long "not found".
int refined(const char* path, int error) noexcept {
#if defined(_WIN32)
    std::error_code ignored;
    if (error == EACCES && std::filesystem::is_directory(path, ignored)) return EISDIR;
    if (error == ENOENT) {
        constexpr std::size_t longestName = 255;
        std::filesystem::path part(path);
        for (const auto& name : part)
            if (name.native().size() > longestName) return ENAMETOOLONG;
        // The first part of the path that exists, if any, is not a folder.
        while (part.has_relative_path() && part.has_parent_path()) {
            part = part.parent_path();
            const auto status = std::filesystem::status(part, ignored);
            if (std::filesystem::exists(status)) return std::filesystem::is_directory(status) ? ENOENT : ENOTDIR;
        }
    }
#else
    (void)path;
#endif
    return error;
}

}  // namespace

extern "C" int tavrolin_open_file(const char* path, TavrolinFileUse use, std::intptr_t* file) {
    *file = tavrolin::platform::noFile;
    if (use == tavrolin_file_look) {
        // The records code's read open creates a missing file: a look asks first whether
        // there is one (a dangling symbolic link is none).
        std::error_code error;
        if (const auto status = std::filesystem::status(path, error); !std::filesystem::exists(status))
            return refined(path, error ? error.value() : ENOENT);
    }
    errno = 0;
    *file = tavrolin::platform::openFile(path, modeOf(use));
    if (*file != tavrolin::platform::noFile) return 0;
    return errno != 0 ? refined(path, errno) : EINVAL;
}

extern "C" void tavrolin_close_file(std::intptr_t file) {
    if (file != tavrolin::platform::noFile) tavrolin::platform::closeFile(file);
}

extern "C" int tavrolin_is_regular_file(const char* path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? 1 : 0;
}
