// SPDX-License-Identifier: MIT
#include "number_value.h"

#include "rounding_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrolin {
namespace {

struct ValueCase {
    std::string_view token;
    std::uint32_t bits;  // the expected float, as its bit pattern
};

constexpr std::uint32_t floatMax = 0x7F7F'FFFF;
constexpr std::uint32_t floatMin = 0x0080'0000;
constexpr std::uint32_t negative = 0x8000'0000;

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

void expectValues(const std::vector<ValueCase>& cases) {
    for (const ValueCase& c : cases) {
        EXPECT_EQ(bitsOf(numberValue(c.token)), c.bits)
            << "token \"" << c.token << "\": expected 0x" << std::hex << c.bits;
    }
}

// Every case runs under each rounding mode; the mode must be unchanged afterwards.
class NumberValue : public test::UnderRoundingMode {};

TEST_P(NumberValue, ReadsTheLongestDecimalPrefix) {
    expectValues({
        {"2.5", bitsOf(2.5f)},
        {".5", bitsOf(0.5f)},
        {"5.", bitsOf(5.0f)},
        {"+5", bitsOf(5.0f)},
        {"-0.5", bitsOf(-0.5f)},
        {"0012.50", bitsOf(12.5f)},
        {"5e", bitsOf(5.0f)},
        {"5e+", bitsOf(5.0f)},
        {"5E-", bitsOf(5.0f)},
        {"5e-3", bitsOf(0.005f)},
        {"1.5e+3", bitsOf(1500.0f)},
        {"1.5E3", bitsOf(1500.0f)},
        {"1.2.3", bitsOf(1.2f)},
        {"1e5e3", bitsOf(1e5f)},
        {"5-3", bitsOf(5.0f)},
        {"5e+-3", bitsOf(5.0f)},
        {"12345678901234567890", bitsOf(1.2345679e19f)},
    });
}

TEST_P(NumberValue, GivesPositiveZeroWithoutAPrefix) {
    expectValues({
        {"", 0}, {"-", 0}, {"+", 0}, {".", 0}, {"+.", 0}, {"-.", 0}, {"..5", 0},
        {"e5", 0}, {".e5", 0}, {"-e5", 0}, {"--5", 0}, {"+-5", 0}, {" 5", 0},
        {"inf", 0}, {"-infinity", 0}, {"nan", 0}, {"x1", 0},
    });
}

TEST_P(NumberValue, KeepsTheSignOfZero) {
    expectValues({
        {"0", 0}, {"-0", negative}, {"-0.000e5", negative}, {"0e999999", 0},
        {"-0e-999999", negative}, {"1e-400", 0}, {"-1e-400", negative},
    });
}

TEST_P(NumberValue, ClampsIntoTheNormalFloatRange) {
    expectValues({
        {"1e39", floatMax},
        {"1e+039", floatMax},
        {"3.5e38", floatMax},  // nearer to infinity than to the largest float
        {"1e400", floatMax},
        {"1e99999999999999999999", floatMax},
        {"-1e39", negative | floatMax},
        {"-1e400", negative | floatMax},
        {"3.40282e+038", 0x7F7F'FFEE},
        {"1e-40", floatMin},
        {"9.99995e-041", floatMin},
        {"1.1754942e-38", floatMin},  // would be the subnormal 0x007FFFFF
        {"1.17549435e-38", floatMin},
        {"1e-310", floatMin},         // a subnormal double
        {"2e-324", 0},                // below half the smallest double
        {"-1e-40", negative | floatMin},
        {"-1e-310", negative | floatMin},
    });
}

// Beyond the double range, the magnitude decides, not the sign of the exponent.
TEST_P(NumberValue, TellsOverflowFromUnderflowByMagnitude) {
    const std::string manyZeros(400, '0');
    EXPECT_EQ(bitsOf(numberValue("1" + manyZeros + "e-50")), floatMax);
    EXPECT_EQ(bitsOf(numberValue("-1" + manyZeros)), negative | floatMax);
    EXPECT_EQ(bitsOf(numberValue("0." + manyZeros + "1e50")), 0u);
    EXPECT_EQ(bitsOf(numberValue("-." + manyZeros + "1")), negative);
    EXPECT_EQ(bitsOf(numberValue("0." + manyZeros + "1e390")), bitsOf(1e-11f));
}

// The token goes to the nearest double first, and only then to the nearest float.
TEST_P(NumberValue, RoundsToDoubleThenToFloatTiesToEven) {
    expectValues({
        {"3.355447e+07", 0x4C00'000A},
        {"0.1", 0x3DCC'CCCD},
        {"16777217", 0x4B80'0000},           // a tie goes to the even neighbour
        {"16777219", 0x4B80'0002},
        {"16777217.000000001", 0x4B80'0000},  // whose nearest double is the tie itself
        {"16777217.00000001", 0x4B80'0001},   // whose nearest double is above the tie
        {"-16777219", negative | 0x4B80'0002},
        // Just below a float tie whose nearest double is the tie: a conversion that follows
        // a downward or toward-zero mode lands one double lower, and so one float lower.
        {"2.967159729450941e-02", 0x3CF3'11DA},
        {"1.684925648288822e+19", 0x5F69'D496},
    });
}

// On x87 at 64-bit precision control, a one-multiply conversion rounds twice and lands one
// double step low for these tokens; the conversion must not follow the thread's precision.
TEST_P(NumberValue, IgnoresTheX87PrecisionControl) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
    unsigned short saved, extended;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    extended = static_cast<unsigned short>(saved | 0x300u);
    __asm__ volatile("fldcw %0" : : "m"(extended));
#endif
    const std::uint32_t first = bitsOf(numberValue("2364923058712889e6"));
    const std::uint32_t second = bitsOf(numberValue("2373719151735097e6"));
#if defined(__i386__) && !defined(__SSE2_MATH__)
    unsigned short after;
    __asm__ volatile("fnstcw %0" : "=m"(after));
    EXPECT_EQ(after, extended) << "the thread's precision control was changed";
    __asm__ volatile("fldcw %0" : : "m"(saved));
#endif
    EXPECT_EQ(first, 0x6300'33E7u);
    EXPECT_EQ(second, 0x6300'ADF9u);
}

TEST_P(NumberValue, LeavesTheExceptionFlagsAsTheyWere) {
    for (std::string_view token : {"0.1", "1e400", "1e-400", "1e-40", "3.5e38", "-"}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        numberValue(token);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0) << token;
        std::feraiseexcept(FE_DIVBYZERO | FE_INVALID);
        numberValue(token);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_DIVBYZERO | FE_INVALID) << token;
        std::feclearexcept(FE_ALL_EXCEPT);
    }
}

// The float nearest to the double nearest to the whole of text, clamped, converted here
// under round-to-nearest.
std::uint32_t expectedBits(std::string_view text) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    const float big = std::numeric_limits<float>::max();
    const float small = std::numeric_limits<float>::min();
    float result = static_cast<float>(value);
    if (value > big || value < -big) result = value > 0 ? big : -big;
    if (value > 0 && value < small) result = small;
    if (value < 0 && value > -small) result = -small;
    std::fesetround(mode);
    return bitsOf(result);
}

// Every token of up to four characters from the token alphabet and one stray character. A
// token without '+' in front is checked against from_chars on the whole token, which reads
// the same grammar of prefix; a token with it must read as the token without it.
TEST_P(NumberValue, AgreesWithFromCharsOnAllShortTokens) {
    constexpr std::string_view alphabet = "0123456789+-.eEx";
    std::string token;
    std::size_t mismatches = 0;
    for (std::size_t length = 0; length <= 4; ++length) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < length; ++i) count *= alphabet.size();
        for (std::size_t n = 0; n < count; ++n) {
            token.clear();
            for (std::size_t i = 0, rest = n; i < length; ++i, rest /= alphabet.size()) {
                token += alphabet[rest % alphabet.size()];
            }
            const std::uint32_t actual = bitsOf(numberValue(token));
            const bool plus = !token.empty() && token[0] == '+';
            const bool signAfterPlus = plus && token.size() > 1 && (token[1] == '+' || token[1] == '-');
            const std::uint32_t expected = signAfterPlus ? 0
                                           : plus        ? bitsOf(numberValue(token.substr(1)))
                                                         : expectedBits(token);
            if (actual != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "token \"" << token << "\": 0x" << std::hex << actual
                              << " instead of 0x" << expected;
            }
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

// The bits of the double nearest to the whole of text, converted here under round-to-nearest
// (and, where doubles are x87 arithmetic, at double precision: from_chars rounds twice at the
// x87's own 64 bits).
std::uint64_t expectedDoubleBits(std::string_view text) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
#if defined(__i386__) && !defined(__SSE2_MATH__)
    unsigned short saved, atDouble;
    __asm__ volatile("fnstcw %0" : "=m"(saved));
    atDouble = static_cast<unsigned short>((saved & ~0x300u) | 0x200u);
    __asm__ volatile("fldcw %0" : : "m"(atDouble));
#endif
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
#if defined(__i386__) && !defined(__SSE2_MATH__)
    __asm__ volatile("fldcw %0" : : "m"(saved));
#endif
    std::fesetround(mode);
    return std::bit_cast<std::uint64_t>(value);
}

// The text of significand * 10^power in one of several spellings: with an exponent, with the
// point moved into or before the digits, with zeros in front or behind.
std::string spelled(std::uint64_t significand, int power, unsigned form) {
    std::string digits = std::to_string(significand);
    switch (form % 5) {
    case 0: return digits + "e" + std::to_string(power);
    case 1: {  // the point inside the digits or before them, the rest in the exponent
        const auto shift = static_cast<int>(form / 5 % (digits.size() + 1));
        digits.insert(digits.end() - shift, '.');
        return digits + "E" + (power + shift >= 0 ? "+" : "") + std::to_string(power + shift);
    }
    case 2:  // zeros in front and zeros after a point
        return "000" + digits + ".000e" + std::to_string(power);
    case 3:  // as a plain decimal where the power allows it
        if (power >= 0) return digits + std::string(static_cast<std::size_t>(power), '0');
        if (static_cast<std::size_t>(-power) < digits.size()) {
            digits.insert(digits.end() + power, '.');
            return digits;
        }
        return "0." + std::string(static_cast<std::size_t>(-power) - digits.size(), '0') + digits;
    default:  // the significand times ten to the twelfth, the zeros taken back by the exponent
        return digits + "000000000000e" + std::to_string(power - 12);
    }
}

// The double before single precision, on tokens at and around the limits of one exact
// multiply or divide (2^53, 10^22, 19 digits) and on a random sample across them.
TEST_P(NumberValue, FindsTheNearestDoubleAsFromCharsDoes) {
    std::vector<std::string> tokens = {
        "9007199254740992", "9007199254740993", "9007199254740991", "9007199254740994",
        "9007199254740992e22", "9007199254740993e22", "9007199254740992e-22",
        "9007199254740993e-22", "1e22", "1e23", "1e-22", "1e-23", "-1e22", "-4.5e-22",
        "1234567890123456789", "12345678901234567890", "1234567890123456789e3",
        "123.4560000000000000000000", "1000000000000000000000000", "100000000000000000000000e-2",
        "0.000000000000000000000000000001e30", "18014398509481985e-1", "4503599627370497.5",
        "9007199254740991e1", "2.5e-324", "1.7976931348623157e308",
        "2.2250738585072011e-308", "4.9406564584124654e-324", "-0", "0e5", "0.1", "0.2", "0.3",
    };
    std::mt19937_64 random(20270103);
    for (int n = 0; n < 200'000; ++n) {
        // Significands of every length up to 2^54, powers a little beyond +-22.
        const std::uint64_t significand = random() >> (random() % 64) >> (n % 2 == 0 ? 10 : 0);
        const int power = static_cast<int>(random() % 61) - 30;
        std::string token = n % 3 == 0 ? "-" : "";
        token += spelled(significand, power, static_cast<unsigned>(random()));
        tokens.push_back(std::move(token));
    }
    std::size_t mismatches = 0;
    for (const std::string& token : tokens) {
        const std::uint64_t actual = numberDoubleBits(token);
        const std::uint64_t expected = expectedDoubleBits(token);
        if (actual != expected && ++mismatches <= 10) {
            ADD_FAILURE() << "token \"" << token << "\": 0x" << std::hex << actual << " instead of 0x" << expected;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllRoundingModes, NumberValue, test::allRoundingModes, test::roundingModeName);

}  // namespace
}  // namespace tavrolin
