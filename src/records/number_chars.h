// SPDX-License-Identifier: MIT
// The character classes of number tokens: what the number read takes, skips and stops at, and
// what a token's value is read from.
#ifndef TAVROLIN_NUMBER_CHARS_H
#define TAVROLIN_NUMBER_CHARS_H

namespace tavrolin {

// Space, horizontal tab, line feed, vertical tab, form feed and carriage return.
constexpr bool isTokenSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isPoint(char c) noexcept { return c == '.'; }
// The exponent marker.
constexpr bool isMarker(char c) noexcept { return c == 'e' || c == 'E'; }
constexpr bool isSign(char c) noexcept { return c == '+' || c == '-'; }

}  // namespace tavrolin

#endif
