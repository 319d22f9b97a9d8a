// SPDX-License-Identifier: MIT
#include "number_value.h"

#include "number_chars.h"
#include "nearest_rounding.h"

#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace tavrolin {
namespace {

// The longest prefix of a token that forms a decimal number, split for conversion.
struct DecimalPrefix {
    bool negative = false;
    std::string_view magnitude;  // the prefix without its sign; empty when there is none
    std::int64_t leadPower = 0;  // power of ten of the first nonzero digit, exponent included
    // The first significantDigits digits from the first nonzero one on (none: the mantissa is
    // zero), as an integer, and whether they are all of the nonzero digits.
    std::uint64_t significand = 0;
    std::int64_t significantDigits = 0;
    bool wholeSignificand = true;
};

// Up to 19 decimal digits always fit in 64 bits.
constexpr std::int64_t maxSignificantDigits = 19;

// A decimal digit's value; any other character gives more than 9.
constexpr unsigned digitValue(char c) noexcept {
    return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// The end of the run of digits from at, each taken into value, which wraps beyond 19 digits
// (the caller counts them).
std::size_t takeDigits(std::string_view token, std::size_t at, std::uint64_t& value) noexcept {
    for (; at < token.size(); ++at) {
        const unsigned digit = digitValue(token[at]);
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    return at;
}

// The first 19 of the digits in two runs (before and after the point), and whether those are
// all the nonzero ones: for more than 19 significant digits.
struct LongSignificand {
    std::uint64_t value;
    bool whole;
};
[[gnu::noinline]] LongSignificand takeLongSignificand(std::string_view whole, std::string_view fraction) noexcept {
    std::uint64_t value = 0;
    std::int64_t taken = 0;
    std::uint64_t dropped = 0;  // nonzero where a digit past the kept ones is
    for (const std::string_view run : {whole, fraction}) {
        for (const char c : run) {
            const unsigned digit = digitValue(c);
            if (taken < maxSignificantDigits) {
                value = value * 10 + digit;
                ++taken;
            } else {
                dropped |= digit;
            }
        }
    }
    return {value, dropped == 0};
}

// Finds the prefix: [sign] digits with at most one point and at least one digit,
// then [e|E [sign] digits] only when the exponent has at least one digit.
DecimalPrefix scanDecimal(std::string_view token) noexcept {
    DecimalPrefix prefix;
    const std::size_t size = token.size();
    std::size_t at = 0;
    // 1. An optional sign, kept apart: from_chars takes '-' but refuses '+'.
    if (at < size && isSign(token[at])) {
        prefix.negative = token[at] == '-';
        ++at;
    }
    const std::size_t first = at;
    // 2. The digits before the point: the zeros in front, then the rest, from the first
    //    nonzero one on.
    while (at < size && token[at] == '0') ++at;
    const std::size_t wholeLead = at;
    std::uint64_t significand = 0;
    at = takeDigits(token, at, significand);
    const std::string_view whole(token.data() + wholeLead, at - wholeLead);
    bool digits = at > first;
    // 3. The digits after a point, where there is one: zeros before the first nonzero digit
    //    count only where none came before the point.
    std::int64_t fractionZeros = 0;
    std::string_view fraction;
    if (at < size && isPoint(token[at])) {
        const std::size_t point = ++at;
        if (whole.empty()) {
            while (at < size && token[at] == '0') ++at;
            fractionZeros = static_cast<std::int64_t>(at - point);
        }
        const std::size_t fractionLead = at;
        at = takeDigits(token, at, significand);
        fraction = std::string_view(token.data() + fractionLead, at - fractionLead);
        digits = digits || at > point;
    }
    // Without a digit there is no prefix at all, and so no sign either (one named result, so
    // that the prefix is built where it is used).
    if (!digits) {
        prefix.negative = false;
        return prefix;
    }
    const auto taken = static_cast<std::int64_t>(whole.size() + fraction.size());
    if (taken <= maxSignificantDigits) {
        prefix.significand = significand;
        prefix.significantDigits = taken;
    } else {
        const LongSignificand kept = takeLongSignificand(whole, fraction);
        prefix.significand = kept.value;
        prefix.significantDigits = maxSignificantDigits;
        prefix.wholeSignificand = kept.whole;
    }
    const auto wholeFromLead = static_cast<std::int64_t>(whole.size());
    prefix.leadPower = wholeFromLead > 0 ? wholeFromLead - 1 : -fractionZeros - 1;
    std::size_t end = at;
    // 4. The exponent, saturated far beyond any double so that it cannot overflow.
    if (at < size && isMarker(token[at])) {
        std::size_t e = at + 1;
        const bool negativePower = e < size && token[e] == '-';
        if (e < size && isSign(token[e])) ++e;
        const std::size_t powerDigits = e;
        std::int64_t power = 0;
        for (; e < size; ++e) {
            const unsigned digit = digitValue(token[e]);
            if (digit > 9) break;
            if (power < 1'000'000'000'000'000) power = power * 10 + digit;
        }
        if (e > powerDigits) {
            end = e;
            prefix.leadPower += negativePower ? -power : power;
        }
    }
    prefix.magnitude = std::string_view(token.data() + first, end - first);
    return prefix;
}

#if FLT_EVAL_METHOD == 0
// The nearest double to significand * 10^power when one IEEE multiply or divide gives it: the
// significand and 10^|power| are then both exact doubles, so the one rounding is the only one.
// Where doubles are evaluated wider (x87), that rounding would happen twice, so there is none.
constexpr bool exactProductPath = true;
#else
constexpr bool exactProductPath = false;
#endif

// The powers of ten that a double holds exactly.
constexpr std::array<double, 23> exactPowersOfTen = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22,
};

// Whether a prefix's nonzero magnitude is an exact double times or over an exact power of ten.
bool fitsExactProduct(const DecimalPrefix& prefix, std::int64_t power) noexcept {
    constexpr std::uint64_t maxExactInteger = std::uint64_t{1} << 53;
    constexpr auto maxPower = static_cast<std::int64_t>(exactPowersOfTen.size()) - 1;
    return exactProductPath && prefix.wholeSignificand && prefix.significand <= maxExactInteger && power >= -maxPower && power <= maxPower;
}

// The bits of the double nearest to a nonzero prefix's magnitude, by the full conversion under
// round-to-nearest whatever the thread's mode. Only bits leave, so no floating-point value
// lives across the environment calls, and the call keeps the conversion itself between them.
[[gnu::noinline]] std::uint64_t convertedDoubleBits(std::string_view magnitude, std::int64_t leadPower) noexcept {
    constexpr std::uint64_t infinityBits = 0x7FF0'0000'0000'0000;
    double value = 0;
    std::from_chars_result converted;
    {
        const NearestRounding nearest;
        converted = std::from_chars(magnitude.data(), magnitude.data() + magnitude.size(), value,
                                    std::chars_format::general);
    }
    // Beyond the double range the value is left untouched: a first digit at 10^0 or above
    // means an overflow (infinity), below it an underflow (zero).
    if (converted.ec == std::errc::result_out_of_range) {
        return leadPower >= 0 ? infinityBits : 0;
    }
    return std::bit_cast<std::uint64_t>(value);
}

// The bits of the double nearest to a prefix's magnitude, converted under round-to-nearest
// whatever the thread's mode.
std::uint64_t nearestDoubleBits(const DecimalPrefix& prefix) noexcept {
    // 1. An empty prefix or a mantissa of zeros is zero, whatever its exponent.
    if (prefix.significantDigits == 0) return 0;
    // 2. Round to nearest, with every trap masked: the conversion follows the thread's
    //    rounding mode otherwise. 3. At the end of the scope the thread has its rounding mode
    //    and flags back exactly as they were (nearest_rounding.h).
    // 3a. A significand and power that a double holds exactly take one multiply or divide. The
    //     operands and the result pass through volatile so that the arithmetic stays in the scope.
    const std::int64_t power = prefix.leadPower - prefix.significantDigits + 1;
    if (fitsExactProduct(prefix, power)) {
        volatile double significand = static_cast<double>(prefix.significand);
        volatile double scale = exactPowersOfTen[static_cast<std::size_t>(power < 0 ? -power : power)];
        volatile double product;
        {
            const NearestArithmetic nearest;
            product = power < 0 ? significand / scale : significand * scale;
        }
        return std::bit_cast<std::uint64_t>(static_cast<double>(product));
    }
    // 3b. Any other magnitude goes to the full conversion.
    return convertedDoubleBits(prefix.magnitude, prefix.leadPower);
}

// Single precision from a double's bits, clamped into the normal range, in integer code so
// that neither the rounding mode nor x87 excess precision can change it.
std::uint32_t narrowToFloatBits(std::uint64_t bits) noexcept {
    constexpr std::uint64_t floatMaxBits =
        std::bit_cast<std::uint64_t>(static_cast<double>(std::numeric_limits<float>::max()));
    constexpr std::uint64_t floatMinBits =
        std::bit_cast<std::uint64_t>(static_cast<double>(std::numeric_limits<float>::min()));
    const auto sign = static_cast<std::uint32_t>(bits >> 63) << 31;
    const std::uint64_t magnitude = bits & 0x7FFF'FFFF'FFFF'FFFF;
    // 1. A zero keeps its sign.
    if (magnitude == 0) return sign;
    // 2. Beyond the largest finite float, infinity included: the largest finite float.
    if (magnitude > floatMaxBits) return sign | 0x7F7F'FFFF;
    // 3. Nonzero but below the smallest normal float: the smallest normal float.
    if (magnitude < floatMinBits) return sign | 0x0080'0000;
    // 4. The nearest float, ties to even: drop 29 of the 52 fraction bits. A carry moves into
    //    the exponent and stays in range, as nothing above the largest float is left.
    std::uint64_t kept = magnitude >> 29;
    const std::uint64_t dropped = magnitude & 0x1FFF'FFFF;
    constexpr std::uint64_t half = 0x1000'0000;
    if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
    // 5. Rebias the exponent from the double's 1023 to the float's 127.
    return sign | static_cast<std::uint32_t>(kept - (std::uint64_t{1023 - 127} << 23));
}

// The same bits with the token's sign, which a zero keeps too.
std::uint64_t signedDoubleBits(std::string_view token) noexcept {
    const DecimalPrefix prefix = scanDecimal(token);
    const std::uint64_t bits = nearestDoubleBits(prefix);
    return prefix.negative ? bits | std::uint64_t{1} << 63 : bits;
}

}  // namespace

std::uint64_t numberDoubleBits(std::string_view token) noexcept {
    return signedDoubleBits(token);
}

// Out of line: it runs after a gather's last system call (docs/design.md, flattened operations).
[[gnu::noinline]] float numberValue(std::string_view token) noexcept {
    return std::bit_cast<float>(narrowToFloatBits(signedDoubleBits(token)));
}

}  // namespace tavrolin
