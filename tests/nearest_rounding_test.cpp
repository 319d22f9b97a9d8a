// SPDX-License-Identifier: MIT
// The host's floating-point state across the operations: whatever rounding mode, precision,
// flush-to-zero setting, flags and trap masks the calling thread has, every operation leaves
// them exactly as they were, and its results are those under the default state.
//
// The state is read and set with the processor's own instructions: on x86 MXCSR and the x87
// control and status words (MXCSR too in a build without SSE, such as the 32-bit Windows DLL's
// tests, where the module itself never touches it), on 64-bit ARM FPCR and FPSR.
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if !(defined(__x86_64__) || defined(__i386__) || defined(__aarch64__))
#  include <cfenv>
#endif

namespace tavrolin::test {
namespace {

#if defined(__x86_64__) || defined(__i386__)
struct FloatingState {
    std::uint32_t mxcsr;
    std::uint16_t control;  // the x87 control word
    std::uint16_t flags;    // the x87 exception flags and stack fault of the status word
    bool operator==(const FloatingState&) const = default;
};

constexpr std::uint16_t x87Flags = 0x007F;

FloatingState currentState() {
    FloatingState state;
    std::uint16_t status;
    __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr) : : "memory");
    __asm__ volatile("fnstcw %0" : "=m"(state.control) : : "memory");
    __asm__ volatile("fnstsw %0" : "=m"(status) : : "memory");
    state.flags = status & x87Flags;
    return state;
}

void setState(const FloatingState& state) {
    __asm__ volatile("ldmxcsr %0" : : "m"(state.mxcsr) : "memory");
    // The flags through the environment image (status word at 2 bytes in), under a control
    // word that masks every trap; then the control word itself.
    const std::uint16_t masked = 0x037F;
    std::uint16_t environment[14];
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(masked) : "memory");
    __asm__ volatile("fnstenv %0" : "=m"(environment) : : "memory");
    environment[2] = static_cast<std::uint16_t>((environment[2] & ~x87Flags) | state.flags);
    __asm__ volatile("fldenv %0" : : "m"(environment) : "memory");
    __asm__ volatile("fldcw %0" : : "m"(state.control) : "memory");
}

std::string describe(const FloatingState& state) {
    char text[80];
    std::snprintf(text, sizeof text, "MXCSR %#06x, x87 control %#06x, x87 flags %#04x", unsigned{state.mxcsr},
                  unsigned{state.control}, unsigned{state.flags});
    return text;
}

// Each rounding mode of MXCSR, without and with all six flags, without and with
// flush-to-zero and denormals-are-zero; each rounding mode and precision of the x87 control
// word, without flags, with one and with all; every trap unmasked in either.
std::vector<FloatingState> hostStates(const FloatingState& initial) {
    constexpr std::uint32_t mxcsrDefault = 0x1F80;
    const auto x87Default = static_cast<std::uint16_t>((initial.control & ~0x0F3Fu) | 0x023Fu);
    std::vector<FloatingState> states;
    for (std::uint32_t rounding = 0; rounding < 4; ++rounding) {
        for (std::uint32_t flags : {0x00u, 0x3Fu}) {
            for (std::uint32_t flush : {0x0000u, 0x8040u}) {
                states.push_back({mxcsrDefault | rounding << 13 | flags | flush, x87Default, 0});
            }
        }
    }
    for (unsigned rounding = 0; rounding < 4; ++rounding) {
        for (unsigned precision : {0u, 2u, 3u}) {
            // No flag, divide-by-zero (which the conversion never raises), every flag.
            for (std::uint16_t flags : {0x00, 0x04, 0x3F}) {
                const auto control = static_cast<std::uint16_t>((x87Default & ~0x0F00u) | rounding << 10 | precision << 8);
                states.push_back({mxcsrDefault, control, flags});
            }
        }
    }
    states.push_back({mxcsrDefault & ~0x1F80u, x87Default, 0});
    states.push_back({mxcsrDefault, static_cast<std::uint16_t>(x87Default & ~0x003Fu), 0});
    return states;
}
#elif defined(__aarch64__)
struct FloatingState {
    std::uint64_t fpcr;
    std::uint64_t fpsr;
    bool operator==(const FloatingState&) const = default;
};

FloatingState currentState() {
    FloatingState state;
    __asm__ volatile("mrs %0, fpcr" : "=r"(state.fpcr) : : "memory");
    __asm__ volatile("mrs %0, fpsr" : "=r"(state.fpsr) : : "memory");
    return state;
}

void setState(const FloatingState& state) {
    __asm__ volatile("msr fpcr, %0" : : "r"(state.fpcr) : "memory");
    __asm__ volatile("msr fpsr, %0" : : "r"(state.fpsr) : "memory");
}

std::string describe(const FloatingState& state) {
    char text[64];
    std::snprintf(text, sizeof text, "FPCR %#010llx, FPSR %#010llx", static_cast<unsigned long long>(state.fpcr),
                  static_cast<unsigned long long>(state.fpsr));
    return text;
}

// Each rounding mode of FPCR, without and with flush-to-zero, without and with every
// cumulative flag of FPSR.
std::vector<FloatingState> hostStates(const FloatingState& initial) {
    std::vector<FloatingState> states;
    for (std::uint64_t rounding = 0; rounding < 4; ++rounding) {
        for (std::uint64_t flush : {0ull, 1ull << 24}) {
            for (std::uint64_t flags : {0x00ull, 0x9Full}) {
                states.push_back({(initial.fpcr & ~0x01C0'0000ull) | rounding << 22 | flush, flags});
            }
        }
    }
    return states;
}
#else
struct FloatingState {
    int rounding;
    int flags;
    bool operator==(const FloatingState&) const = default;
};

FloatingState currentState() { return {std::fegetround(), std::fetestexcept(FE_ALL_EXCEPT)}; }

void setState(const FloatingState& state) {
    std::fesetround(state.rounding);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(state.flags);
}

std::string describe(const FloatingState& state) {
    return "rounding " + std::to_string(state.rounding) + ", flags " + std::to_string(state.flags);
}

std::vector<FloatingState> hostStates(const FloatingState&) {
    std::vector<FloatingState> states;
    for (int rounding : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (int flags : {0, FE_ALL_EXCEPT}) states.push_back({rounding, flags});
    }
    return states;
}
#endif

// Numbers whose conversion depends on the rounding: inexact decimals, halfway cases, values
// beyond the float and the double range, and below them; each token shorter than the 20
// characters that end the reads.
constexpr const char* numberTokens =
    "2.5 0.1 0.3333333333333333 1e400 -1e400 1e-310 1e-50 3.4028235e38 3.40282357e38\r\n"
    "1.0000000596046448 1.00000005960464501 123456789 -0.0 7e22 9007199254740993\r\n"
    "0.30000000000000004 4.9e-324 2.2250738585072e-308\r\n";
constexpr int tokenCount = 18;

// Floats whose number text needs rounding, a subnormal, the largest, a negative zero, a NaN.
constexpr std::uint32_t storedBits[] = {0x40200000, 0x3DCCCCCD, 0x3EAAAAAB, 0x00000001,
                                        0x7F7FFFFF, 0x80000000, 0x7FC00000, 0x4B3C614E};

struct Results {
    std::string statsFile;
    std::string stuffFile;
    std::string gatheredText;
    std::vector<std::uint32_t> gatheredBits;
};

void expectSame(const Results& actual, const Results& expected) {
    EXPECT_EQ(actual.statsFile, expected.statsFile);
    EXPECT_EQ(actual.stuffFile, expected.stuffFile);
    EXPECT_EQ(actual.gatheredText, expected.gatheredText);
    EXPECT_EQ(actual.gatheredBits, expected.gatheredBits);
}

// All four operations under state, each followed by a look at the state.
Results operateUnder(const FloatingState& state, const FloatingState& initial, const TempDir& dir) {
    const Module& lib = module();
    const std::string stats = dir.file("stats.log");
    const std::string stuff = dir.file("stuff.log");
    const std::string numbers = dir.file("numbers.log");
    writeBytes(numbers, numberTokens);
    writeBytes(stuff, "");
    Results results;
    const auto expectState = [&](const char* operation) {
        const FloatingState after = currentState();
        EXPECT_EQ(after, state) << operation << " left " << describe(after);
    };
    setState(state);
    lib.storeStats(-1.0f, stats);
    expectState("storeStats(-1)");
    for (std::uint32_t bits : storedBits) {
        lib.storeStats(std::bit_cast<float>(bits), stats);
        expectState("storeStats");
    }
    lib.storeStuff("text\nline", stuff);
    expectState("storeStuff");
    results.gatheredText = lib.gatherStuff(2, stuff);
    expectState("gatherStuff");
    for (int count = 1; count <= tokenCount; ++count) {
        results.gatheredBits.push_back(std::bit_cast<std::uint32_t>(lib.gatherStats(count, numbers)));
        expectState("gatherStats");
    }
    setState(initial);
    results.statsFile = readBytes(stats);
    results.stuffFile = readBytes(stuff);
    return results;
}

TEST(NearestRounding, OperationsLeaveTheHostsStateAndTheirResultsAsTheyWere) {
    const Module& lib = module();
    ASSERT_TRUE(lib.loaded());
    const FloatingState initial = currentState();
    TempDir dir;
    const Results expected = operateUnder(initial, initial, dir);
    ASSERT_EQ(expected.gatheredBits.size(), std::size_t{tokenCount});
    EXPECT_EQ(expected.gatheredBits[1], 0x3DCCCCCDu) << "0.1";
    EXPECT_EQ(expected.gatheredBits[2], 0x3EAAAAABu) << "0.3333333333333333";
    EXPECT_EQ(expected.gatheredBits[3], 0x7F7FFFFFu) << "1e400";
    EXPECT_EQ(expected.gatheredBits[5], 0x00800000u) << "1e-310";
    EXPECT_EQ(expected.gatheredBits[9], 0x3F800000u) << "halfway between 1 and the next float, to even";
    EXPECT_EQ(expected.gatheredBits[10], 0x3F800001u) << "just above halfway";
    EXPECT_EQ(expected.gatheredText, "line");
    for (const FloatingState& state : hostStates(initial)) {
        SCOPED_TRACE(describe(state));
        expectSame(operateUnder(state, initial, dir), expected);
    }
    EXPECT_EQ(currentState(), initial);
}

}  // namespace
}  // namespace tavrolin::test
