// The module as a host sees it: its exports, loading and unloading.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <set>
#include <string>

namespace tavrolin::test {
namespace {

std::set<std::string> openDescriptors() {
    std::set<std::string> names;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(fds)) names.insert(entry->d_name);
        ::closedir(fds);
    }
    return names;
}

TEST(Module, RecordTerminatorIsLineFeedAndZero) {
    ASSERT_TRUE(module().loaded());
    EXPECT_EQ(module().recordTerminator()[0], '\n');
    EXPECT_EQ(module().recordTerminator()[1], '\0');
}

// Each round loads the module afresh and calls an operation before anything else.
TEST(Module, LoadUseUnloadRepeatedlyLeavesOnlyTheFiles) {
    TempDir dir;
    const std::string path = dir.file("stuff.log");
    const auto before = openDescriptors();
    for (int round = 0; round < 5; ++round) {
        const Module fresh;
        ASSERT_TRUE(fresh.loaded());
        EXPECT_EQ(fresh.gatherStuff(round, path), round == 0 ? "" : "line");
        fresh.storeStuff("line", path);
    }
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(readBytes(path), "line\r\nline\r\nline\r\nline\r\nline\r\n");
}

}  // namespace
}  // namespace tavrolin::test
