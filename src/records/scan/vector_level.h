// SPDX-License-Identifier: MIT
// The widest vectors that the scanners may use: chosen on the first scan that asks, from what
// the processor and the operating system offer, and kept. Nothing runs when the module loads.
// TAVROLIN_PORTABLE_MASKS builds without vectors.
#ifndef TAVROLIN_SCAN_VECTOR_LEVEL_H
#define TAVROLIN_SCAN_VECTOR_LEVEL_H

#include "masks/mask_build.h"

#include <atomic>
#include <cstddef>

#if TAVROLIN_WIDE_MASKS
#  include <cpuid.h>
#endif

namespace tavrolin {

// The levels, each offering what the one before it does: the build's own vectors (SSE2 on
// x86, or none), AVX2, AVX-512.
enum class VectorLevel : int { base = 1, avx2 = 2, avx512 = 3 };

// Views shorter than this keep the build's own code: the wider vectors gain nothing there.
inline constexpr std::size_t wideView = 1024;

namespace detail {
// 0 until the first scan that asks; then the level offered, or the lower one that a test has set.
inline std::atomic<int> chosenLevel{0};

#if TAVROLIN_WIDE_MASKS
// cpuid says what the processor has, xgetbv what the operating system saves on a switch: the
// 256-bit registers for AVX2, and the mask and 512-bit registers for AVX-512 as well.
inline VectorLevel detectLevel() noexcept {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return VectorLevel::base;
    const bool osSaves = (c & (1u << 27)) != 0, avx = (c & (1u << 28)) != 0;
    if (!osSaves || !avx) return VectorLevel::base;
    unsigned saved = 0, high = 0;
    __asm__("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
    if ((saved & 0x06u) != 0x06u) return VectorLevel::base;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return VectorLevel::base;
    const bool avx2 = (b & (1u << 5)) != 0, bmi1 = (b & (1u << 3)) != 0, bmi2 = (b & (1u << 8)) != 0;
    const bool avx512f = (b & (1u << 16)) != 0, avx512bw = (b & (1u << 30)) != 0;
    if (!avx2 || !bmi1 || !bmi2) return VectorLevel::base;
    if (avx512f && avx512bw && (saved & 0xE0u) == 0xE0u) return VectorLevel::avx512;
    return VectorLevel::avx2;
}
#else
inline VectorLevel detectLevel() noexcept { return VectorLevel::base; }
#endif
}  // namespace detail

// The level for this scan: found on the first call (several threads may each find the same
// answer; cpuid is slow under a hypervisor, so it is asked once), later calls read it.
inline VectorLevel vectorLevel() noexcept {
    int level = detail::chosenLevel.load(std::memory_order_relaxed);
    if (level == 0) {
        int unset = 0;
        level = static_cast<int>(detail::detectLevel());
        if (!detail::chosenLevel.compare_exchange_strong(unset, level, std::memory_order_relaxed)) level = unset;
    }
    return static_cast<VectorLevel>(level);
}

// The hook of the tests and the benchmark, which hold each level's code to the same results on
// one machine: the level that the processor and the operating system offer (asked each call),
// and a cap that makes the scans use at most level of those offered.
inline VectorLevel offeredLevel() noexcept {
    return detail::detectLevel();
}

inline void capVectorLevel(VectorLevel level) noexcept {
    const VectorLevel offered = offeredLevel();
    detail::chosenLevel.store(static_cast<int>(level < offered ? level : offered), std::memory_order_relaxed);
}

}  // namespace tavrolin

#endif
