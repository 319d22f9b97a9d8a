// SPDX-License-Identifier: MIT
// What calls may leave behind in the test process: descriptors, and heap blocks that nothing
// points to.
#ifndef TAVROLIN_TEST_LEFTOVERS_H
#define TAVROLIN_TEST_LEFTOVERS_H

#include <dirent.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVROLIN_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#endif
#endif

#include <set>
#include <string>

namespace tavrolin::test {

// The numbers of the open descriptors, but for the one that lists them.
inline std::set<std::string> openDescriptors() {
    std::set<std::string> names;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const std::string own = std::to_string(::dirfd(fds));
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name != own) names.insert(entry->d_name);
        }
        ::closedir(fds);
    }
    return names;
}

// Whether LeakSanitizer finds heap blocks that nothing points to (the asan build); false in
// the other builds, which have no such check.
inline bool leaksFound() {
#ifdef TAVROLIN_LEAK_CHECK
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

}  // namespace tavrolin::test

#endif
