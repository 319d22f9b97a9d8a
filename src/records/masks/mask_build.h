// SPDX-License-Identifier: MIT
// The vectors of this build's masks of 64-byte blocks, and the scope of the code that uses them.
//
// NEON code is chosen on 64-bit ARM, which always has it. The SSE2 code is chosen at compile
// time where the compiler targets SSE2 (every x86-64 build; an i686 build with -msse2) and in
// the 32-bit Windows DLL, whose scans alone are compiled for SSE2 (the rest of it, its
// floating-point code included, stays as the compiler targets it, so the DLL needs an SSE2
// processor but moves no arithmetic to SSE). Every other build, and any build with
// TAVROLIN_PORTABLE_MASKS defined, uses the portable loops. All three give the same masks.
#ifndef TAVROLIN_MASKS_MASK_BUILD_H
#define TAVROLIN_MASKS_MASK_BUILD_H

#include <cstdint>

#if defined(__SSE2__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_SSE2_MASKS 1
#  include <emmintrin.h>
#elif defined(_WIN32) && defined(__i386__) && defined(__GNUC__) && !defined(__clang__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_SSE2_MASKS 1
#  define TAVROLIN_SSE2_SCOPE 1
#  include <emmintrin.h>
#elif defined(__aarch64__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_NEON_MASKS 1
#  include <arm_neon.h>
#endif

// 32-bit builds with SSE2 measure the lines of the line scan's chunks on 32-bit halves of the
// masks (LineFeedTally::measureLines).
#if TAVROLIN_SSE2_MASKS && UINTPTR_MAX == 0xFFFF'FFFFu
#  define TAVROLIN_HALF_MASK_LINES 1
#else
#  define TAVROLIN_HALF_MASK_LINES 0
#endif

// TAVROLIN_SCAN_CODE_BEGIN and TAVROLIN_SCAN_CODE_END enclose the code of the scanners, which
// they compile for SSE2 where the build does not target it (the 32-bit DLL). There a scanner's
// entry (TAVROLIN_SCAN_ENTRY) realigns the stack to 16 bytes, which 32-bit Windows code keeps
// only to 4, so that the SSE2 code may keep its vectors on the stack.
#if defined(TAVROLIN_SSE2_SCOPE)
#  define TAVROLIN_SCAN_CODE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse2\")")
#  define TAVROLIN_SCAN_CODE_END _Pragma("GCC pop_options")
#  define TAVROLIN_SCAN_ENTRY [[gnu::force_align_arg_pointer]]
#else
#  define TAVROLIN_SCAN_CODE_BEGIN
#  define TAVROLIN_SCAN_CODE_END
#  define TAVROLIN_SCAN_ENTRY
#endif

// The wide levels (AVX2, AVX-512, chosen on first use: scan/vector_level.h) exist in x86-64
// builds for ELF systems only (docs/design.md says why).
#if defined(__x86_64__) && !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_WIDE_MASKS 1
#endif

#endif
