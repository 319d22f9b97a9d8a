// SPDX-License-Identifier: MIT
#include "number_text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavrolin {
namespace {

// A magnitude rounded to six significant digits, and the power of ten of the first one.
struct SixDigits {
    std::array<char, 6> digits;
    int power;
};

// Appends characters to the caller's buffer and counts them.
struct TextOut {
    char* out;
    std::size_t length = 0;

    void put(char c) noexcept { out[length++] = c; }
    void put(std::span<const char> text) noexcept {
        for (char c : text) put(c);
    }
};

// 1. A finite nonzero float magnitude widened exactly to double, in integer code: loading a
//    subnormal float into an x87 register would raise the denormal-operand flag.
double widenExactly(std::uint32_t magnitudeBits) noexcept {
    int exponent = static_cast<int>(magnitudeBits >> 23);
    std::uint32_t fraction = magnitudeBits & 0x7F'FFFFu;
    if (exponent == 0) {
        // A subnormal: move its top bit into the hidden-bit place, lowering the exponent.
        const int shift = std::countl_zero(fraction) - 8;
        fraction = (fraction << shift) & 0x7F'FFFFu;
        exponent = 1 - shift;
    }
    const auto doubleExponent = static_cast<std::uint64_t>(exponent - 127 + 1023);
    return std::bit_cast<double>(doubleExponent << 52 | std::uint64_t{fraction} << 29);
}

// Steps 3 and 4 for a finite nonzero magnitude.
SixDigits roundToSixDigits(double magnitude) noexcept {
    // 3. The 17-digit rendering "d.dddddddddddddddde-dd": the leading digit at 0, the
    //    other sixteen at 2..17, the exponent sign at 19. It always fits in 32 bytes.
    std::array<char, 32> text{};
    const auto rendered = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                        std::chars_format::scientific, 16);
    SixDigits six{{text[0], text[2], text[3], text[4], text[5], text[6]}, 0};
    // 4. The power of ten; an int from_chars takes '-' but not '+'.
    const char* powerFirst = text.data() + (text[19] == '+' ? 20 : 19);
    std::from_chars(powerFirst, rendered.ptr, six.power);
    // 3. The seventh digit decides alone: 5 or more rounds up, whatever digits follow.
    if (text[7] >= '5') {
        std::size_t i = six.digits.size();
        while (i > 0 && six.digits[i - 1] == '9') six.digits[--i] = '0';
        if (i > 0) {
            ++six.digits[i - 1];
        } else {
            // A round-up carried into a new leading digit: 999999|5 becomes 100000, one
            // power of ten up.
            six.digits[0] = '1';
            ++six.power;
        }
    }
    return six;
}

// 6. How many of the six digits to keep: trailing zeros go, but never the first `least`.
std::size_t keptDigits(const SixDigits& six, std::size_t least) noexcept {
    std::size_t count = six.digits.size();
    while (count > least && six.digits[count - 1] == '0') --count;
    return count;
}

// 5-6. d.ddddde+PPP, without trailing zeros after the point nor a bare point.
void putExponentForm(const SixDigits& six, TextOut& text) noexcept {
    const std::span<const char> digits(six.digits);
    const std::size_t count = keptDigits(six, 1);
    text.put(digits[0]);
    if (count > 1) {
        text.put('.');
        text.put(digits.subspan(1, count - 1));
    }
    text.put('e');
    text.put(six.power < 0 ? '-' : '+');
    // A float's power of ten lies in -45..38, so three digits always suffice.
    const int power = six.power < 0 ? -six.power : six.power;
    text.put(static_cast<char>('0' + power / 100));
    text.put(static_cast<char>('0' + power / 10 % 10));
    text.put(static_cast<char>('0' + power % 10));
}

// 5-6. The six digits with the point after digit power+1 (power in -4..5).
void putFixedForm(const SixDigits& six, TextOut& text) noexcept {
    const std::span<const char> digits(six.digits);
    if (six.power < 0) {
        // 0.000ddd: -power-1 zeros between the point and the digits.
        text.put(std::string_view("0.000").substr(0, static_cast<std::size_t>(1 - six.power)));
        text.put(digits.first(keptDigits(six, 1)));
        return;
    }
    const auto whole = static_cast<std::size_t>(six.power) + 1;
    const std::size_t count = keptDigits(six, whole);
    text.put(digits.first(whole));
    if (count > whole) {
        text.put('.');
        text.put(digits.subspan(whole, count - whole));
    }
}

}  // namespace

std::size_t writeNumberText(float value, char* out) noexcept {
    TextOut text{out};
    // 1. The value is read through its bits, so that no floating-point operation runs.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitudeBits = bits & 0x7FFF'FFFFu;
    constexpr std::uint32_t infinityBits = 0x7F80'0000u;
    // 2. Zeros of either sign, and NaNs of any sign and payload, are written as 0.
    if (magnitudeBits == 0 || magnitudeBits > infinityBits) {
        text.put('0');
        return text.length;
    }
    // 7. A minus sign in front of a negative value; never a plus sign.
    if (bits >> 31 != 0) text.put('-');
    // Infinities are written one power of ten past the largest finite float.
    if (magnitudeBits == infinityBits) {
        text.put(std::string_view("1e+039"));
        return text.length;
    }
    const SixDigits six = roundToSixDigits(widenExactly(magnitudeBits));
    // 5. The exponent form outside 1e-4 <= rounded magnitude < 1e6.
    if (six.power < -4 || six.power >= 6) {
        putExponentForm(six, text);
    } else {
        putFixedForm(six, text);
    }
    return text.length;
}

}  // namespace tavrolin
