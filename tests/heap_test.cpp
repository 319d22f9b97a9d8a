// SPDX-License-Identifier: MIT
// The operations on a heap that has nothing left to give: no crash, and the same files.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#  include <sys/resource.h>
#  include <sys/wait.h>
#  include <unistd.h>
#endif

#include <cstdlib>
#include <string>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVROLIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TAVROLIN_SANITIZED 1
#endif
#endif

namespace tavrolin::test {
namespace {

#ifdef TAVROLIN_SANITIZED
TEST(Heap, ExhaustedHeapLeavesEveryCallWorking) {
    GTEST_SKIP() << "a sanitizer's allocator cannot be exhausted this way";
}
#elif defined(_WIN64)
TEST(Heap, ExhaustedHeapLeavesEveryCallWorking) {
    GTEST_SKIP() << "a 64-bit Windows process cannot exhaust its heap here: taking blocks commits "
                    "more memory than the machine has, and Wine keeps a byte for every page of a "
                    "reserved range (tens of gigabytes for the whole address space)";
}
#else
// The blocks that exhaustHeap took, in a chain that the compiler cannot prove unused.
void* volatile heapChain = nullptr;

// Takes every block the heap can give, largest first, and keeps them in heapChain.
void exhaustHeap() {
    for (std::size_t size = std::size_t{1} << 24; size >= sizeof(void*); size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = heapChain;
            heapChain = block;
        }
    }
}

struct Files {
    std::string stuff, stats;
};

#if defined(_WIN32)
// Windows has no fork: check runs in this process with the heap exhausted, and the heap gets
// its blocks back afterwards. The system's own calls (CreateFileA) keep working meanwhile
// from the process heap, apart from the C runtime's. Returns 0 when check held.
int withoutHeap(bool (*check)(const Module&, const Files&), const Module& lib, const Files& files) {
    exhaustHeap();
    const bool good = check(lib, files);
    while (void* block = heapChain) {
        heapChain = *static_cast<void**>(block);
        std::free(block);
    }
    return good ? 0 : 1;
}

bool exitedWell(int status) { return status == 0; }
#else
// The exit status of a child process that runs check with the heap exhausted. Everything
// check needs is allocated before.
int withoutHeap(bool (*check)(const Module&, const Files&), const Module& lib, const Files& files) {
    const pid_t child = ::fork();
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 256u << 20;  // well above what the process holds, far below the machine
        ::setrlimit(RLIMIT_AS, &limit);
        exhaustHeap();
        ::_exit(check(lib, files) ? 0 : 1);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return status;
}

bool exitedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
#endif

TEST(Heap, ExhaustedHeapLeavesEveryCallWorking) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    std::string stats;
    for (int i = 0; i < 1000; ++i) stats += std::to_string(i) + ".5\r\n";
    const Files files{dir.file("stuff.log"), dir.file("stats.log")};
    writeBytes(files.stats, stats);
    const std::string lines = std::string(5000, 'x') + "\r\nlast\r\n";
    writeBytes(files.stuff, lines);

    const auto check = [](const Module& module, const Files& paths) {
        // gatherStuff has no block to return: the read-only empty text, never null.
        const char* text = module.rawGatherStuff()(52, const_cast<char*>(paths.stuff.c_str()));
        if (text != module.recordTerminator() + 1) return false;
        // A short record is still stored; the reads work from a small buffer on the stack.
        module.rawStoreStuff()(const_cast<char*>("short"), const_cast<char*>(paths.stuff.c_str()));
        module.storeStats(7.25f, paths.stats);
        return module.gatherStats(1001, paths.stats) == 7.25f && module.gatherStats(900, paths.stats) == 899.5f;
    };
    const int status = withoutHeap(check, lib, files);
    EXPECT_TRUE(exitedWell(status)) << "status " << status;
    EXPECT_TRUE(readBytes(files.stuff) == lines + "short\r\n");
    EXPECT_EQ(lib.gatherStuff(52, files.stuff), "last");
}
#endif

}  // namespace
}  // namespace tavrolin::test
