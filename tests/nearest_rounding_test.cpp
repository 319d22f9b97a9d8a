// SPDX-License-Identifier: MIT
// The scope of the number conversion puts back the thread's floating-point state as found:
// on x86 the SSE and the x87 state apart, whatever each held.
#include "nearest_rounding.h"
#include "number_value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace tavrolin {
namespace {

#if TAVROLIN_X86_ROUNDING
struct State {
    unsigned mxcsr;
    std::uint16_t control, status;
};

State currentState() {
    State state;
    state.mxcsr = _mm_getcsr();
    __asm__ volatile("fnstcw %0" : "=m"(state.control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(state.status) : : "memory");
    return state;
}

void setState(unsigned mxcsr, std::uint16_t control) {
    _mm_setcsr(mxcsr);
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(control) : "memory");
}

// Sets the x87 divide-by-zero flag (masked: no trap), as x87 arithmetic of a host would.
void raiseX87DivideByZero() {
    __asm__ volatile("fldz\n\tfld1\n\tfdivp %%st, %%st(1)\n\tfstp %%st(0)" : : : "memory");
}

TEST(NearestRounding, PutsBackTheSseAndX87StatesApart) {
    const State original = currentState();
    const struct {
        const char* what;
        unsigned mxcsr;
        std::uint16_t control;
        bool x87Flag;
    } cases[] = {
        {"SSE upward with its inexact flag set", 0x1F80 | 0x4000 | 0x20, 0x037F, false},
        {"x87 downward", 0x1F80, 0x037F | 0x0400, false},
        {"SSE down, x87 toward zero", 0x1F80 | 0x2000, 0x037F | 0x0C00, false},
        {"flush to zero, denormals as zero, 53-bit x87 precision", 0x1F80 | 0x8040, 0x027F, false},
        {"an x87 flag already set", 0x1F80, 0x037F, true},
        {"the SSE overflow and inexact traps unmasked", 0x1F80 & ~0x1200u, 0x037F, false},
    };
    for (const auto& c : cases) {
        setState(c.mxcsr, c.control);
        if (c.x87Flag) raiseX87DivideByZero();
        const State before = currentState();
        const float tenth = numberValue("0.1");
        const float third = numberValue("0.333333333333333333");
        const float huge = numberValue("1e400");
        const State after = currentState();
        setState(original.mxcsr, original.control);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(tenth), std::bit_cast<std::uint32_t>(0.1f)) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(third), 0x3EAAAAABu) << c.what;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(huge), 0x7F7FFFFFu) << c.what;
        EXPECT_EQ(after.mxcsr, before.mxcsr) << c.what;
        EXPECT_EQ(after.control, before.control) << c.what;
        EXPECT_EQ(after.status, before.status) << c.what;
    }
}
#endif

}  // namespace
}  // namespace tavrolin
