// SPDX-License-Identifier: MIT
// The number text: the magnitude rounded to six digits in integer arithmetic, then laid out.
#include "number_text.h"

#include <array>
#include <bit>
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

// A finite nonzero magnitude as m * 2^(power - 23), with the top bit of m at bit 23.
struct Binary {
    std::uint32_t m;
    int power;
};

Binary binaryOf(std::uint32_t magnitudeBits) noexcept {
    const int exponent = static_cast<int>(magnitudeBits >> 23);
    const std::uint32_t fraction = magnitudeBits & 0x7F'FFFFu;
    if (exponent != 0) return {fraction | 0x80'0000u, exponent - 127};
    // A subnormal: its top bit moved into the hidden-bit place, the power lowered with it.
    const int shift = std::countl_zero(fraction) - 8;
    return {fraction << shift, -126 - shift};
}

// 10^q for q from lowestPower on: its top 64 bits, rounded down, and the power of two of the
// lowest of them, so that 10^q is mantissa * 2^exponent or a little more.
// Made by powers_of_ten.py beside this file; the number-text-table test holds it to that.
struct PowerOfTen {
    std::uint64_t mantissa;
    int exponent;
};
constexpr int lowestPower = -34;
constexpr PowerOfTen powersOfTen[] = {
    {0x84EC'3C97'DA62'4AB4u, -176},  // 10^-34
    {0xA627'4BBD'D0FA'DD61u, -173},  // 10^-33
    {0xCFB1'1EAD'4539'94BAu, -170},  // 10^-32
    {0x81CE'B32C'4B43'FCF4u, -166},  // 10^-31
    {0xA242'5FF7'5E14'FC31u, -163},  // 10^-30
    {0xCAD2'F7F5'359A'3B3Eu, -160},  // 10^-29
    {0xFD87'B5F2'8300'CA0Du, -157},  // 10^-28
    {0x9E74'D1B7'91E0'7E48u, -153},  // 10^-27
    {0xC612'0625'7658'9DDAu, -150},  // 10^-26
    {0xF796'87AE'D3EE'C551u, -147},  // 10^-25
    {0x9ABE'14CD'4475'3B52u, -143},  // 10^-24
    {0xC16D'9A00'9592'8A27u, -140},  // 10^-23
    {0xF1C9'0080'BAF7'2CB1u, -137},  // 10^-22
    {0x971D'A050'74DA'7BEEu, -133},  // 10^-21
    {0xBCE5'0864'9211'1AEAu, -130},  // 10^-20
    {0xEC1E'4A7D'B695'61A5u, -127},  // 10^-19
    {0x9392'EE8E'921D'5D07u, -123},  // 10^-18
    {0xB877'AA32'36A4'B449u, -120},  // 10^-17
    {0xE695'94BE'C44D'E15Bu, -117},  // 10^-16
    {0x901D'7CF7'3AB0'ACD9u, -113},  // 10^-15
    {0xB424'DC35'095C'D80Fu, -110},  // 10^-14
    {0xE12E'1342'4BB4'0E13u, -107},  // 10^-13
    {0x8CBC'CC09'6F50'88CBu, -103},  // 10^-12
    {0xAFEB'FF0B'CB24'AAFEu, -100},  // 10^-11
    {0xDBE6'FECE'BDED'D5BEu, -97},  // 10^-10
    {0x8970'5F41'36B4'A597u, -93},  // 10^-9
    {0xABCC'7711'8461'CEFCu, -90},  // 10^-8
    {0xD6BF'94D5'E57A'42BCu, -87},  // 10^-7
    {0x8637'BD05'AF6C'69B5u, -83},  // 10^-6
    {0xA7C5'AC47'1B47'8423u, -80},  // 10^-5
    {0xD1B7'1758'E219'652Bu, -77},  // 10^-4
    {0x8312'6E97'8D4F'DF3Bu, -73},  // 10^-3
    {0xA3D7'0A3D'70A3'D70Au, -70},  // 10^-2
    {0xCCCC'CCCC'CCCC'CCCCu, -67},  // 10^-1
    {0x8000'0000'0000'0000u, -63},  // 10^0
    {0xA000'0000'0000'0000u, -60},  // 10^1
    {0xC800'0000'0000'0000u, -57},  // 10^2
    {0xFA00'0000'0000'0000u, -54},  // 10^3
    {0x9C40'0000'0000'0000u, -50},  // 10^4
    {0xC350'0000'0000'0000u, -47},  // 10^5
    {0xF424'0000'0000'0000u, -44},  // 10^6
    {0x9896'8000'0000'0000u, -40},  // 10^7
    {0xBEBC'2000'0000'0000u, -37},  // 10^8
    {0xEE6B'2800'0000'0000u, -34},  // 10^9
    {0x9502'F900'0000'0000u, -30},  // 10^10
    {0xBA43'B740'0000'0000u, -27},  // 10^11
    {0xE8D4'A510'0000'0000u, -24},  // 10^12
    {0x9184'E72A'0000'0000u, -20},  // 10^13
    {0xB5E6'20F4'8000'0000u, -17},  // 10^14
    {0xE35F'A931'A000'0000u, -14},  // 10^15
    {0x8E1B'C9BF'0400'0000u, -10},  // 10^16
    {0xB1A2'BC2E'C500'0000u, -7},  // 10^17
    {0xDE0B'6B3A'7640'0000u, -4},  // 10^18
    {0x8AC7'2304'89E8'0000u, 0},  // 10^19
    {0xAD78'EBC5'AC62'0000u, 3},  // 10^20
    {0xD8D7'26B7'177A'8000u, 6},  // 10^21
    {0x8786'7832'6EAC'9000u, 10},  // 10^22
    {0xA968'163F'0A57'B400u, 13},  // 10^23
    {0xD3C2'1BCE'CCED'A100u, 16},  // 10^24
    {0x8459'5161'4014'84A0u, 20},  // 10^25
    {0xA56F'A5B9'9019'A5C8u, 23},  // 10^26
    {0xCECB'8F27'F420'0F3Au, 26},  // 10^27
    {0x813F'3978'F894'0984u, 30},  // 10^28
    {0xA18F'07D7'36B9'0BE5u, 33},  // 10^29
    {0xC9F2'C9CD'0467'4EDEu, 36},  // 10^30
    {0xFC6F'7C40'4581'2296u, 39},  // 10^31
    {0x9DC5'ADA8'2B70'B59Du, 43},  // 10^32
    {0xC537'1912'364C'E305u, 46},  // 10^33
    {0xF684'DF56'C3E0'1BC6u, 49},  // 10^34
    {0x9A13'0B96'3A6C'115Cu, 53},  // 10^35
    {0xC097'CE7B'C907'15B3u, 56},  // 10^36
    {0xF0BD'C21A'BB48'DB20u, 59},  // 10^37
    {0x9676'9950'B50D'88F4u, 63},  // 10^38
    {0xBC14'3FA4'E250'EB31u, 66},  // 10^39
    {0xEB19'4F8E'1AE5'25FDu, 69},  // 10^40
    {0x92EF'D1B8'D0CF'37BEu, 73},  // 10^41
    {0xB7AB'C627'0503'05ADu, 76},  // 10^42
    {0xE596'B7B0'C643'C719u, 79},  // 10^43
    {0x8F7E'32CE'7BEA'5C6Fu, 83},  // 10^44
    {0xB35D'BF82'1AE4'F38Bu, 86},  // 10^45
    {0xE035'2F62'A19E'306Eu, 89},  // 10^46
    {0x8C21'3D9D'A502'DE45u, 93},  // 10^47
    {0xAF29'8D05'0E43'95D6u, 96},  // 10^48
    {0xDAF3'F046'51D4'7B4Cu, 99},  // 10^49
    {0x88D8'762B'F324'CD0Fu, 103},  // 10^50
};

// The scaled magnitudes are fixed-point numbers with this many fraction bits.
constexpr int fractionBits = 44;
constexpr std::uint64_t one = std::uint64_t{1} << fractionBits;

// The magnitude times 10^(5 - power) in fixed point, rounded down; at most 3 units below the
// exact product (the mantissa's rounding, at most 2, and the shift's, below 1). Only for a
// power of ten whose product is below 10^6 + 1, which the 64 bits then hold.
std::uint64_t scaled(const Binary& binary, int power) noexcept {
    const PowerOfTen& ten = powersOfTen[5 - power - lowestPower];
    // m * mantissa in two 32-bit halves of the mantissa, each product below 2^56; the shift is
    // 23 to 29 for every float and power of ten used here, so the high half needs no carry.
    const int shift = -(binary.power - 23 + ten.exponent + fractionBits);
    const std::uint64_t low = binary.m * (ten.mantissa & 0xFFFF'FFFFu);
    const std::uint64_t high = binary.m * (ten.mantissa >> 32);
    return (high << (32 - shift)) + (low >> shift);
}

// The magnitude rounded to six significant digits, as the 17-digit decimal text decides it:
// the seventh digit of that text, 5 or more, rounds up, whatever digits follow. Done in integer
// arithmetic, which decides every float exactly as the text does (the sweep of all 2^32 bit
// patterns in the tests checks that).
SixDigits roundToSixDigits(const Binary& binary) noexcept {
    // The power of ten of the magnitude is floor(power * log10 2) or one more.
    const int low = (binary.power * 78913) >> 18;
    int power = low + 1;
    std::uint64_t fixed = scaled(binary, power);
    if (fixed < 100'000 * one) {
        power = low;
        fixed = scaled(binary, power);
    }
    if (fixed >= 1'000'000 * one) {
        // The magnitude is 10^(low + 1), or at most the first try's 3 units above it: that try,
        // through a rounded-down power of ten, scaled it to just below 10^5 (of all floats,
        // 1e6 does this).
        fixed = 100'000 * one;
        ++power;
    }
    auto whole = static_cast<std::uint32_t>(fixed >> fractionBits);
    const std::uint64_t fraction = fixed & (one - 1);
    // The 17-digit text rounds the magnitude to 11 digits after the sixth, so its seventh digit
    // is 5 or more exactly where those digits are at least 0.5 - 0.5e-11 of the sixth digit's
    // unit: 87.96 units below one half. The fixed value lies up to 3 units below the exact one;
    // no float lies so near that edge that the 3 units change the decision.
    constexpr std::uint64_t half = one / 2;
    if (fraction >= half - 87 && ++whole == 1'000'000) {
        // A round-up carried into a new leading digit: 999999|5 becomes 100000, one power of
        // ten up.
        whole = 100'000;
        ++power;
    }
    SixDigits six{{}, power};
    for (std::size_t i = six.digits.size(); i > 0; --i) {
        six.digits[i - 1] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    return six;
}

// How many of the six digits to keep: trailing zeros go, but never the first `least`.
std::size_t keptDigits(const SixDigits& six, std::size_t least) noexcept {
    std::size_t count = six.digits.size();
    while (count > least && six.digits[count - 1] == '0') --count;
    return count;
}

// The exponent form, d.ddddde+PPP, without trailing zeros after the point nor a bare point.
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

// The fixed form: the six digits with the point after digit power+1 (power in -4..5).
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
    // The value is read through its bits, so that no floating-point operation runs (nor raises
    // a flag: on x87, loading a subnormal float raises the denormal-operand flag).
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitudeBits = bits & 0x7FFF'FFFFu;
    constexpr std::uint32_t infinityBits = 0x7F80'0000u;
    // Zeros of either sign, and NaNs of any sign and payload, are written as 0.
    if (magnitudeBits == 0 || magnitudeBits > infinityBits) {
        text.put('0');
        return text.length;
    }
    // A minus sign in front of a negative value; never a plus sign.
    if (bits >> 31 != 0) text.put('-');
    // Infinities are written one power of ten past the largest finite float.
    if (magnitudeBits == infinityBits) {
        text.put(std::string_view("1e+039"));
        return text.length;
    }
    const Binary binary = binaryOf(magnitudeBits);
    const SixDigits six = roundToSixDigits(binary);
    // The exponent form outside 1e-4 <= rounded magnitude < 1e6.
    if (six.power < -4 || six.power >= 6) {
        putExponentForm(six, text);
    } else {
        putFixedForm(six, text);
    }
    return text.length;
}

}  // namespace tavrolin
