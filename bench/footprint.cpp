// SPDX-License-Identifier: MIT
#include "footprint.h"

#include <malloc.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

// The C library's own allocator, under the names it exports alongside malloc.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);
extern "C" void __libc_free(void* block);

namespace {

// Counting is on only while footprintOf measures a call; otherwise these cost two loads.
std::atomic<bool> counting{false};
std::atomic<long> blocks{0};
std::atomic<long> held{0};
std::atomic<long> peak{0};

void gained(void* block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    blocks.fetch_add(1, std::memory_order_relaxed);
    const long now = held.fetch_add(static_cast<long>(malloc_usable_size(block))) +
                     static_cast<long>(malloc_usable_size(block));
    long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void lost(void* block) {
    if (block == nullptr || !counting.load(std::memory_order_relaxed)) return;
    held.fetch_sub(static_cast<long>(malloc_usable_size(block)));
}

}  // namespace

// The executable's definitions come before the C library's for every module, the Tavrolin
// module that the benchmark loads included.
extern "C" void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    gained(block);
    return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    gained(block);
    return block;
}

extern "C" void* realloc(void* block, std::size_t size) {
    lost(block);
    void* moved = __libc_realloc(block, size);
    gained(moved != nullptr ? moved : (size == 0 ? nullptr : block));
    return moved;
}

extern "C" void free(void* block) {
    lost(block);
    __libc_free(block);
}

namespace tavrolin::bench {

namespace {

constexpr std::size_t threadStack = 1024 * 1024;
constexpr unsigned char unused = 0xA5;

// Counts the heap only around the call itself, not the thread's start and end.
struct CountedCall {
    const std::function<void()>* call;
    bool count;
};

void* runCall(void* argument) {
    const auto* counted = static_cast<const CountedCall*>(argument);
    // The thread's first heap block sets up its share of the allocator, deeper in the stack
    // than the calls measured: the empty call's thread does it too, and is subtracted.
    std::free(std::malloc(1));
    counting = counted->count;
    (*counted->call)();
    counting = false;
    return nullptr;
}

// How far down from the top the thread's stack was written while it ran call.
std::size_t stackReached(const std::function<void()>& call, bool count) {
    void* stack = std::aligned_alloc(4096, threadStack);
    std::memset(stack, unused, threadStack);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, threadStack);
    pthread_t thread;
    CountedCall counted{&call, count};
    if (pthread_create(&thread, &attributes, runCall, &counted) == 0) {
        pthread_join(thread, nullptr);
    }
    pthread_attr_destroy(&attributes);
    const auto* bytes = static_cast<const unsigned char*>(stack);
    std::size_t low = 0;
    while (low < threadStack && bytes[low] == unused) ++low;
    std::free(stack);
    return threadStack - low;
}

}  // namespace

Footprint footprintOf(const std::function<void()>& call) {
    Footprint result;
    // The thread's own start and the call's wrapping, measured alone, are not the call's.
    const std::size_t start = stackReached([] {}, false);
    // A first run, not counted: the allocator may still be growing the area it serves threads from.
    stackReached(call, false);
    blocks = 0;
    held = 0;
    peak = 0;
    const std::size_t reached = stackReached(call, true);
    result.heapBlocks = blocks;
    result.heapPeak = static_cast<std::size_t>(peak.load());
    result.heapLeft = static_cast<std::size_t>(held.load());
    result.stackBytes = reached > start ? reached - start : 0;
    return result;
}

}  // namespace tavrolin::bench
