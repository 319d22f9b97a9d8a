// SPDX-License-Identifier: MIT
// The memory of one call: heap blocks counted by standing in for malloc and free, and the
// stack measured on a thread whose stack was filled with a pattern beforehand.
#ifndef TAVROLIN_BENCH_FOOTPRINT_H
#define TAVROLIN_BENCH_FOOTPRINT_H

#include <cstddef>
#include <functional>

namespace tavrolin::bench {

struct Footprint {
    long heapBlocks = 0;         // malloc, calloc and realloc calls
    std::size_t heapPeak = 0;    // the most bytes held at once (usable sizes of the blocks)
    std::size_t heapLeft = 0;    // bytes still held when the call returned (the caller's)
    std::size_t stackBytes = 0;  // the deepest stack the call reached
};

// Runs call once on a fresh thread and measures it.
Footprint footprintOf(const std::function<void()>& call);

}  // namespace tavrolin::bench

#endif
