// SPDX-License-Identifier: MIT
// Rounding to nearest for the span of a scope, with the thread's floating-point environment
// (rounding modes, exception flags, trap masks) exactly as it was once the scope ends.
//
// The <cfenv> calls (feholdexcept, fesetround, fesetenv) do that anywhere, but on x86 they
// save and load the whole x87 environment, about 150 ns a conversion. Where the compiler
// targets SSE, the scope works on the registers directly: MXCSR (the SSE rounding mode, flags
// and masks) is saved and loaded again, which drops every flag raised meanwhile; the x87
// control word is changed only when it does not already round to nearest with every trap
// masked (and, where doubles are x87 arithmetic, at double precision); the x87 status flags, which SSE arithmetic never sets, are put back, through the
// slow environment load, only when something in the scope did set one.
#ifndef TAVROLIN_NEAREST_ROUNDING_H
#define TAVROLIN_NEAREST_ROUNDING_H

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE__) && (defined(__GNUC__) || defined(__clang__))
#  define TAVROLIN_X86_ROUNDING 1
#  include <xmmintrin.h>
#  include <cstdint>
#else
#  include <cfenv>
#endif

namespace tavrolin {

class NearestRounding {
public:
#if TAVROLIN_X86_ROUNDING
    NearestRounding() noexcept {
        // SSE: every trap masked, round to nearest; the flags stay, to be dropped at the end.
        mxcsr_ = _mm_getcsr();
        _mm_setcsr((mxcsr_ | mxcsrMasks) & ~mxcsrRounding);
        // x87: the same, where the control word does not already say so.
        __asm__ volatile("fnstcw %0" : "=m"(control_) : : "memory");
        __asm__ volatile("fnstsw %0" : "=m"(status_) : : "memory");
        std::uint16_t wanted = static_cast<std::uint16_t>((control_ & ~x87Rounding) | x87Masks);
#if !defined(__SSE2_MATH__)
        // Doubles are x87 arithmetic here: at the thread's precision (64 bits, say) the
        // conversion's fast path would round twice and could miss the nearest double.
        wanted = static_cast<std::uint16_t>((wanted & ~x87Precision) | x87Double);
#endif
        controlChanged_ = wanted != control_;
        if (controlChanged_) __asm__ volatile("fldcw %0" : : "m"(wanted) : "memory");
    }
    ~NearestRounding() {
        _mm_setcsr(mxcsr_);
        std::uint16_t status;
        __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
        if (((status ^ status_) & x87Flags) != 0) {
            // The environment image: control word, status word, then the rest (28 bytes in
            // 32-bit protected mode, which is what fnstenv stores in 64-bit mode too).
            std::uint16_t environment[14];
            __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
            environment[2] = static_cast<std::uint16_t>((environment[2] & ~x87Flags) | (status_ & x87Flags));
            // fnstenv masked the traps; the image holds the control word from before that.
            __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
        }
        if (controlChanged_) __asm__ volatile("fldcw %0" : : "m"(control_) : "memory");
    }
#else
    NearestRounding() noexcept {
        std::feholdexcept(&saved_);
        std::fesetround(FE_TONEAREST);
#  if defined(__i386__) && !defined(__SSE2_MATH__)
        // x87 registers round to the thread's precision control: at 64 bits the conversion's
        // fast path would round twice and could miss the nearest double by one step. Double
        // precision for the conversion; fesetenv puts the thread's control word back.
        unsigned short control;
        __asm__ volatile("fnstcw %0" : "=m"(control));
        control = static_cast<unsigned short>((control & ~0x300u) | 0x200u);
        __asm__ volatile("fldcw %0" : : "m"(control));
#  endif
    }
    ~NearestRounding() { std::fesetenv(&saved_); }
#endif
    NearestRounding(const NearestRounding&) = delete;
    NearestRounding& operator=(const NearestRounding&) = delete;

private:
#if TAVROLIN_X86_ROUNDING
    static constexpr unsigned mxcsrMasks = 0x1F80;     // the six trap masks
    static constexpr unsigned mxcsrRounding = 0x6000;  // the rounding field (0: to nearest)
    static constexpr std::uint16_t x87Masks = 0x003F;
    static constexpr std::uint16_t x87Rounding = 0x0C00;
    static constexpr std::uint16_t x87Precision = 0x0300;
    static constexpr std::uint16_t x87Double = 0x0200;
    static constexpr std::uint16_t x87Flags = 0x003F;
    unsigned mxcsr_;
    std::uint16_t control_;
    std::uint16_t status_;
    bool controlChanged_;
#else
    std::fenv_t saved_;
#endif
};

}  // namespace tavrolin

#endif
