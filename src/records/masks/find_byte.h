// SPDX-License-Identifier: MIT
// The search of a run of bytes for one byte.
#ifndef TAVROLIN_MASKS_FIND_BYTE_H
#define TAVROLIN_MASKS_FIND_BYTE_H

#include "masks/mask_bits.h"
#include "masks/sse2_masks.h"

#include <cstddef>
#include <cstring>

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

#if TAVROLIN_SSE2_MASKS
// The first byte of bytes (size of them) that equals byte, or null: memchr, but 64 bytes at a
// time inline for a short run (a small call's first read), and for the C runtime of Windows,
// whose memchr looks at one byte at a time, for every run.
TAVROLIN_SCAN_ENTRY inline const char* findByte(const char* bytes, std::size_t size, char byte) noexcept {
#if defined(_WIN32)
    constexpr bool everyRun = true;
#else
    constexpr bool everyRun = false;
#endif
    std::size_t at = 0;
    if (everyRun || size <= 256) {
        const __m128i wanted = _mm_set1_epi8(byte);
        for (; size - at >= 64; at += 64) {
            const __m128i a = _mm_cmpeq_epi8(sse2::load(bytes + at), wanted), b = _mm_cmpeq_epi8(sse2::load(bytes + at + 16), wanted);
            const __m128i c = _mm_cmpeq_epi8(sse2::load(bytes + at + 32), wanted), d = _mm_cmpeq_epi8(sse2::load(bytes + at + 48), wanted);
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
                return bytes + at + lowestBit(sse2::gather(a, b, c, d));
            }
        }
        if (at == size) return nullptr;
    }
    return static_cast<const char*>(std::memchr(bytes + at, byte, size - at));
}
#else
inline const char* findByte(const char* bytes, std::size_t size, char byte) noexcept {
    return static_cast<const char*>(std::memchr(bytes, byte, size));
}
#endif

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
