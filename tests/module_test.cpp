// SPDX-License-Identifier: MIT
// The module as a host sees it: its exports, loading and unloading.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <dirent.h>
#endif

#include <set>
#include <string>

namespace tavrolin::test {
namespace {

#if defined(_WIN32)
// No handle of any process is open on path: an open that shares nothing can take the file.
// (Wine counts no handles for GetProcessHandleCount.)
bool noHandleOpenOn(const std::string& path) {
    const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}
#else
std::set<std::string> openDescriptors() {
    std::set<std::string> names;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) names.insert(entry->d_name);
        ::closedir(fds);
    }
    return names;
}
#endif

TEST(Module, RecordTerminatorIsLineFeedAndZero) {
    ASSERT_TRUE(module().loaded());
    EXPECT_EQ(module().recordTerminator()[0], '\n');
    EXPECT_EQ(module().recordTerminator()[1], '\0');
}

// Each round loads the module afresh and calls an operation before anything else.
TEST(Module, LoadUseUnloadRepeatedlyLeavesOnlyTheFiles) {
    TempDir dir;
    const std::string path = dir.file("stuff.log");
#if !defined(_WIN32)
    const auto before = openDescriptors();
#endif
    for (int round = 0; round < 5; ++round) {
        const Module fresh;
        ASSERT_TRUE(fresh.loaded());
        EXPECT_EQ(fresh.gatherStuff(round, path), round == 0 ? "" : "line");
        fresh.storeStuff("line", path);
    }
#if defined(_WIN32)
    EXPECT_TRUE(noHandleOpenOn(path));
#else
    EXPECT_EQ(openDescriptors(), before);
#endif
    EXPECT_EQ(readBytes(path), "line\r\nline\r\nline\r\nline\r\nline\r\n");
}

}  // namespace
}  // namespace tavrolin::test
