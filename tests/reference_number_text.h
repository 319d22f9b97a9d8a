// SPDX-License-Identifier: MIT
// The number text of a float written straight from the rule, on strings: the 17-digit
// rendering rounded by hand on its seventh digit. It shares nothing with the library's code.
#ifndef TAVROLIN_TEST_REFERENCE_NUMBER_TEXT_H
#define TAVROLIN_TEST_REFERENCE_NUMBER_TEXT_H

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace tavrolin::reference {

inline std::string numberText(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const bool minus = (bits >> 31) != 0;
    const float magnitude = std::bit_cast<float>(bits & 0x7FFF'FFFFu);
    if (magnitude != magnitude || magnitude == 0.0f) return "0";
    const std::string sign = minus ? "-" : "";
    if (magnitude == std::numeric_limits<float>::infinity()) return sign + "1e+039";
    std::array<char, 40> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                   static_cast<double>(magnitude), std::chars_format::scientific, 16).ptr;
    const std::string_view full(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // Seven leading digits and the exponent of the first one.
    std::string seven = std::string(1, full[0]) + std::string(full.substr(2, 6));
    const std::size_t e = full.find('e');
    int exponent = 0;
    for (std::size_t i = e + 2; i < full.size(); ++i) exponent = exponent * 10 + (full[i] - '0');
    if (full[e + 1] == '-') exponent = -exponent;
    // Round on the seventh digit, by hand on the digit string.
    std::string six = seven.substr(0, 6);
    if (seven[6] >= '5') {
        int i = 5;
        while (i >= 0 && six[static_cast<std::size_t>(i)] == '9') six[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            six = "100000";
            ++exponent;
        } else {
            ++six[static_cast<std::size_t>(i)];
        }
    }
    auto strip = [](std::string text) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
        return text;
    };
    if (exponent < -4 || exponent >= 6) {
        const int a = exponent < 0 ? -exponent : exponent;
        std::string power = {exponent < 0 ? '-' : '+', static_cast<char>('0' + a / 100),
                             static_cast<char>('0' + a / 10 % 10), static_cast<char>('0' + a % 10)};
        return sign + strip(six.substr(0, 1) + "." + six.substr(1)) + "e" + power;
    }
    if (exponent >= 0) {
        const auto whole = static_cast<std::size_t>(exponent + 1);
        return sign + strip(six.substr(0, whole) + "." + six.substr(whole));
    }
    return sign + strip("0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + six);
}

}  // namespace tavrolin::reference

#endif
