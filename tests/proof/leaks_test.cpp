// SPDX-License-Identifier: MIT
// Many calls, half of them failing, leave the host with the descriptors and the heap it had.
#include "emulator.h"
#include "leftovers.h"
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVROLIN_SANITIZER_HEAP 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace tavrolin::test {
namespace {

// The bytes of heap in use: the sanitizer's allocator's exact count when one runs, or glibc's,
// which also counts the few freed blocks that it keeps in its per-thread cache, so that it may
// move by a few hundred bytes; a block kept by every call would move it by megabytes.
std::size_t heapInUse() {
#ifdef TAVROLIN_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return ::mallinfo2().uordblks;
#endif
}
#ifdef TAVROLIN_SANITIZER_HEAP
constexpr std::size_t heapSlack = 0;
#else
constexpr std::size_t heapSlack = 4096;
#endif

// 100,000 calls of each operation, 10,000 under an emulator: a block or a descriptor lost in
// a call shows either way, far beyond the slack.
TEST(Leaks, ManyCallsOfEachOperation) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    TempDir dir;
    // Half the calls succeed; of the rest, half fail to open and half open but fail to write.
    const std::string paths[] = {dir.file("log"), dir.path().string(), dir.file("log"), "/dev/full"};
    const std::string text = "a record\nof two lines";
    std::size_t blocks = 0;
    auto callEach = [&](int call) {
        const std::string& path = paths[call % 4];
        lib.storeStuff(text, path);
        lib.storeStats(call % 1000 == 999 ? -1.0f : static_cast<float>(call), path);
        const char* block = lib.rawGatherStuff()(3, const_cast<char*>(path.c_str()));
        if (block != lib.recordTerminator() + 1) {
            std::free(const_cast<char*>(block));
            ++blocks;
        }
        lib.gatherStats(3, path);
    };
    // The first calls may leave what the C library keeps for good (its heap grows once).
    for (int call = 0; call < 4; ++call) callEach(call);

    const std::set<std::string> descriptors = openDescriptors();
    const std::size_t heap = heapInUse();
    blocks = 0;
    const int calls = underEmulator() ? 10000 : 100000;
    for (int call = 0; call < calls; ++call) callEach(call);
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_LE(heapInUse(), heap + heapSlack) << "heap in use before: " << heap;
    EXPECT_EQ(blocks, static_cast<std::size_t>(calls)) << "every gatherStuff returned a block of its own";
    EXPECT_FALSE(leaksFound()) << "LeakSanitizer found blocks that nothing points to";
}

}  // namespace
}  // namespace tavrolin::test
