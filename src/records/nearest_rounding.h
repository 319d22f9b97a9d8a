// SPDX-License-Identifier: MIT
// Rounding to nearest for the span of a scope, with the thread's floating-point state
// (rounding modes, precision, flush-to-zero, exception flags, trap masks) exactly as it was
// once the scope ends.
//
// The scope works on the registers directly. The x87 registers, FPCR and FPSR it writes only
// where the scope needs another value than the thread's; MXCSR it writes on every entry and exit:
// - x86: the x87 control word is changed only when it does not already round to nearest with
//   every trap masked (and, where doubles are x87 arithmetic, at double precision); the x87
//   status flags are put back only when something in the scope changed them. Where the
//   compiler targets SSE, MXCSR (the SSE rounding mode, flush-to-zero, denormals-are-zero,
//   flags and masks) is saved, set to round to nearest and loaded again, whatever it held. A
//   build without SSE (the 32-bit Windows DLL) never touches MXCSR: nothing in it runs an SSE
//   instruction, and the processor it runs on may have none.
// - 64-bit ARM: FPCR (rounding mode, flush-to-zero, trap enables) is changed only when it does
//   not already round to nearest with every trap off, and FPSR (the flags) put back only when
//   something in the scope changed it.
// - Anywhere else the <cfenv> calls: feholdexcept, fesetround and fesetenv.
#ifndef TAVROLIN_NEAREST_ROUNDING_H
#define TAVROLIN_NEAREST_ROUNDING_H

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#  define TAVROLIN_X86_ROUNDING 1
#  include <cstdint>
#  if defined(__SSE__)
#    define TAVROLIN_SSE_ROUNDING 1
#    include <xmmintrin.h>
#  endif
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#  define TAVROLIN_ARM64_ROUNDING 1
#  include <cstdint>
#else
#  include <cfenv>
#endif

namespace tavrolin {

#if TAVROLIN_X86_ROUNDING
class NearestRounding {
public:
    NearestRounding() noexcept {
#  if TAVROLIN_SSE_ROUNDING
        mxcsr_ = _mm_getcsr();
        _mm_setcsr(mxcsrNearest);
#  endif
        __asm__ volatile("fnstcw %0" : "=m"(control_) : : "memory");
        __asm__ volatile("fnstsw %0" : "=m"(status_) : : "memory");
        std::uint16_t wanted = static_cast<std::uint16_t>((control_ & ~x87Rounding) | x87Masks);
#  if !defined(__SSE2_MATH__)
        // Doubles are x87 arithmetic here: at the thread's precision (64 bits, say) the
        // conversion's fast path would round twice and could miss the nearest double.
        wanted = static_cast<std::uint16_t>((wanted & ~x87Precision) | x87Double);
#  endif
        controlChanged_ = wanted != control_;
        if (controlChanged_) __asm__ volatile("fldcw %0" : : "m"(wanted) : "memory");
    }
    ~NearestRounding() {
#  if TAVROLIN_SSE_ROUNDING
        _mm_setcsr(mxcsr_);
#  endif
        std::uint16_t status;
        __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
        if (((status ^ status_) & x87Flags) != 0) {
            if ((status_ & x87Flags) == 0) {
                __asm__ volatile("fnclex" : : : "memory");
            } else {
                // The environment image: control word, status word, then the rest (28 bytes
                // in 32-bit protected mode, which is what fnstenv stores in 64-bit mode too).
                std::uint16_t environment[14];
                __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
                environment[2] = static_cast<std::uint16_t>((environment[2] & ~x87Flags) | (status_ & x87Flags));
                // fnstenv masked the traps; the image holds the control word from before that.
                __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
            }
        }
        if (controlChanged_) __asm__ volatile("fldcw %0" : : "m"(control_) : "memory");
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
#  if TAVROLIN_SSE_ROUNDING
    // Every trap masked, to nearest, no flush-to-zero or denormals-are-zero, no flags.
    static constexpr unsigned mxcsrNearest = 0x1F80;
    unsigned mxcsr_;
#  endif
    static constexpr std::uint16_t x87Masks = 0x003F;
    static constexpr std::uint16_t x87Rounding = 0x0C00;
    static constexpr std::uint16_t x87Precision = 0x0300;
    static constexpr std::uint16_t x87Double = 0x0200;
    static constexpr std::uint16_t x87Flags = 0x007F;  // the six exception flags and stack fault
    std::uint16_t control_;
    std::uint16_t status_;
    bool controlChanged_;
};
#elif TAVROLIN_ARM64_ROUNDING
class NearestRounding {
public:
    NearestRounding() noexcept {
        __asm__ volatile("mrs %0, fpcr" : "=r"(control_) : : "memory");
        __asm__ volatile("mrs %0, fpsr" : "=r"(status_) : : "memory");
        const std::uint64_t wanted = control_ & ~nonNearest;
        controlChanged_ = wanted != control_;
        if (controlChanged_) __asm__ volatile("msr fpcr, %0" : : "r"(wanted) : "memory");
    }
    ~NearestRounding() {
        std::uint64_t status;
        __asm__ volatile("mrs %0, fpsr" : "=r"(status) : : "memory");
        if (status != status_) __asm__ volatile("msr fpsr, %0" : : "r"(status_) : "memory");
        if (controlChanged_) __asm__ volatile("msr fpcr, %0" : : "r"(control_) : "memory");
    }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    // The FPCR fields that the scope clears: the rounding mode (0: to nearest), flush-to-zero,
    // the trap enables, and the alternate handling and input flushing of newer processors.
    static constexpr std::uint64_t rounding = 0x00C0'0000;
    static constexpr std::uint64_t flushToZero = 0x0100'0000;
    static constexpr std::uint64_t trapEnables = 0x0000'9F00;
    static constexpr std::uint64_t alternateHandling = 0x0000'0003;
    static constexpr std::uint64_t nonNearest = rounding | flushToZero | trapEnables | alternateHandling;
    std::uint64_t control_;
    std::uint64_t status_;
    bool controlChanged_;
};
#else
class NearestRounding {
public:
    NearestRounding() noexcept {
        std::feholdexcept(&saved_);
        std::fesetround(FE_TONEAREST);
    }
    ~NearestRounding() { std::fesetenv(&saved_); }
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
    std::fenv_t saved_;
};
#endif

#if TAVROLIN_SSE_ROUNDING && defined(__SSE2_MATH__)
// Rounding to nearest for the span of a scope that runs plain double arithmetic and no call:
// where doubles are SSE2 arithmetic, that arithmetic reads and changes MXCSR alone, so MXCSR
// alone is saved, set to round to nearest with every trap masked, and loaded again.
class NearestArithmetic {
public:
    NearestArithmetic() noexcept : mxcsr_(_mm_getcsr()) { _mm_setcsr(mxcsrNearest); }
    ~NearestArithmetic() { _mm_setcsr(mxcsr_); }
    NearestArithmetic(const NearestArithmetic&) = delete;
    NearestArithmetic& operator=(const NearestArithmetic&) = delete;

private:
    static constexpr unsigned mxcsrNearest = 0x1F80;
    unsigned mxcsr_;
};
#else
using NearestArithmetic = NearestRounding;
#endif

}  // namespace tavrolin

#endif
