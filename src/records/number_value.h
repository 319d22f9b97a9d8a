// SPDX-License-Identifier: MIT
// The value of a number token read back from a record.
#ifndef TAVROLIN_RECORDS_NUMBER_VALUE_H
#define TAVROLIN_RECORDS_NUMBER_VALUE_H

#include <cstdint>
#include <string_view>

namespace tavrolin {

// The value of the longest decimal-number prefix of token (0 when there is none), rounded to
// the nearest double and then brought into single precision: magnitudes beyond the largest
// finite float give +-FLT_MAX, nonzero magnitudes below the smallest normal float give
// +-FLT_MIN, all others the nearest float (ties to even); a zero keeps its sign.
// Safe for any string_view. The thread's floating-point environment (rounding mode,
// exception flags) is the same after the call as before it; the locale is never consulted.
float numberValue(std::string_view token) noexcept;

// The bits of the double nearest to the same prefix, before it is brought into single
// precision: infinity beyond the double range, zero below half its smallest value.
std::uint64_t numberDoubleBits(std::string_view token) noexcept;

}  // namespace tavrolin

#endif
