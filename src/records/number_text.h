// SPDX-License-Identifier: MIT
// The text form of a stored number: six significant digits, fixed or exponent layout.
#ifndef TAVROLIN_RECORDS_NUMBER_TEXT_H
#define TAVROLIN_RECORDS_NUMBER_TEXT_H

#include <cstddef>

namespace tavrolin {

// Room enough for the longest number text ("-1.17549e-038" is 13 characters).
inline constexpr std::size_t maxNumberText = 16;

// Writes the text of value into out (at least maxNumberText bytes, no terminator) and returns
// its length. Zeros and NaNs are written as "0", infinities as "1e+039" and "-1e+039".
// The result does not depend on the thread's rounding mode or locale.
std::size_t writeNumberText(float value, char* out) noexcept;

}  // namespace tavrolin

#endif
