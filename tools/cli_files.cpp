// SPDX-License-Identifier: MIT
// The tavrolin tool's file check, through the records code's own open call.
#include "cli_files.h"

#include "platform.h"

#include <cerrno>
#include <cstdint>

namespace {

tavrolin::platform::OpenMode modeOf(TavrolinFileUse use) noexcept {
    switch (use) {
    case tavrolin_file_append: return tavrolin::platform::OpenMode::append;
    case tavrolin_file_reset: return tavrolin::platform::OpenMode::reset;
    case tavrolin_file_look: break;
    }
    return tavrolin::platform::OpenMode::existing;
}

}  // namespace

extern "C" int tavrolin_open_file(const char* path, TavrolinFileUse use, std::intptr_t* file) {
    errno = 0;
    *file = tavrolin::platform::openFile(path, modeOf(use));
    if (*file != tavrolin::platform::noFile) return 0;
    return errno != 0 ? errno : EINVAL;
}

extern "C" void tavrolin_close_file(std::intptr_t file) {
    if (file != tavrolin::platform::noFile) tavrolin::platform::closeFile(file);
}

extern "C" int tavrolin_is_regular_file(const char* path) {
    return tavrolin::platform::lookAtPath(path).regular ? 1 : 0;
}
