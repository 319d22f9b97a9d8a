// SPDX-License-Identifier: MIT
#include "number_value.h"

#include "number_chars.h"
#include "nearest_rounding.h"

#include <bit>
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
    bool nonzero = false;        // some digit of the mantissa is not 0
    std::int64_t leadPower = 0;  // power of ten of the first nonzero digit, exponent included
};

// Finds the prefix: [sign] digits with at most one point and at least one digit,
// then [e|E [sign] digits] only when the exponent has at least one digit.
DecimalPrefix scanDecimal(std::string_view token) noexcept {
    DecimalPrefix prefix;
    std::size_t at = 0;
    // 1. An optional sign, kept apart: from_chars takes '-' but refuses '+'.
    if (at < token.size() && isSign(token[at])) {
        prefix.negative = token[at] == '-';
        ++at;
    }
    const std::size_t first = at;
    // 2. The mantissa, noting where its first nonzero digit stands against the point.
    bool digits = false;
    bool point = false;
    std::int64_t wholeFromLead = 0;  // digits before the point, from the first nonzero one on
    std::int64_t fractionZeros = 0;  // zeros after the point before the first nonzero digit
    for (; at < token.size(); ++at) {
        const char c = token[at];
        if (isPoint(c) && !point) {
            point = true;
            continue;
        }
        if (!isDigit(c)) break;
        digits = true;
        if (!point && (c != '0' || prefix.nonzero)) {
            ++wholeFromLead;
        } else if (point && !prefix.nonzero && c == '0') {
            ++fractionZeros;
        }
        prefix.nonzero = prefix.nonzero || c != '0';
    }
    // Without a digit there is no prefix at all, and so no sign either.
    if (!digits) return DecimalPrefix{};
    prefix.leadPower = wholeFromLead > 0 ? wholeFromLead - 1 : -fractionZeros - 1;
    std::size_t end = at;
    // 3. The exponent, saturated far beyond any double so that it cannot overflow.
    if (at < token.size() && isMarker(token[at])) {
        std::size_t e = at + 1;
        const bool negativePower = e < token.size() && token[e] == '-';
        if (e < token.size() && isSign(token[e])) ++e;
        std::int64_t power = 0;
        for (; e < token.size() && isDigit(token[e]); ++e) {
            if (power < 1'000'000'000'000'000) power = power * 10 + (token[e] - '0');
            end = e + 1;
        }
        prefix.leadPower += negativePower ? -power : power;
    }
    prefix.magnitude = token.substr(first, end - first);
    return prefix;
}

// The bits of the double nearest to a prefix's magnitude, converted under round-to-nearest
// whatever the thread's mode. Only bits leave, so no floating-point value lives across the
// environment calls, and the call keeps the conversion itself between them.
[[gnu::noinline]] std::uint64_t nearestDoubleBits(const DecimalPrefix& prefix) noexcept {
    constexpr std::uint64_t infinityBits = 0x7FF0'0000'0000'0000;
    // 1. An empty prefix or a mantissa of zeros is zero, whatever its exponent.
    if (!prefix.nonzero) return 0;
    // 2. Round to nearest, with every trap masked: the conversion follows the thread's
    //    rounding mode otherwise. 3. At the end of the scope the thread has its rounding mode
    //    and flags back exactly as they were (nearest_rounding.h).
    double value = 0;
    const char* first = prefix.magnitude.data();
    std::from_chars_result converted;
    {
        const NearestRounding nearest;
        converted = std::from_chars(first, first + prefix.magnitude.size(), value, std::chars_format::general);
    }
    // 4. Beyond the double range the value is left untouched: a first digit at 10^0 or above
    //    means an overflow (infinity), below it an underflow (zero).
    if (converted.ec == std::errc::result_out_of_range) {
        return prefix.leadPower >= 0 ? infinityBits : 0;
    }
    return std::bit_cast<std::uint64_t>(value);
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

}  // namespace

float numberValue(std::string_view token) noexcept {
    const DecimalPrefix prefix = scanDecimal(token);
    std::uint64_t bits = nearestDoubleBits(prefix);
    // The sign is put back on the bits, so that a zero keeps it too.
    if (prefix.negative) bits |= std::uint64_t{1} << 63;
    return std::bit_cast<float>(narrowToFloatBits(bits));
}

}  // namespace tavrolin
