// SPDX-License-Identifier: MIT
// The number read of stats files: one token of a number at a time.
#ifndef TAVROLIN_NUMBER_READ_H
#define TAVROLIN_NUMBER_READ_H

#include "record_read.h"

#include <cstddef>
#include <string_view>

namespace tavrolin {

// Performs one number read of file: skips whitespace, then takes the characters of one token
// (signs, digits, one point, one exponent marker) into token (tokenLimit bytes, no
// terminator; those after the token may change too) and returns how many it took; a read that
// takes nothing leaves token as it was.
// The read fails, and every later read with it, when the file is not good, when the text ends
// before a token, when the token holds no mantissa digit and when it reaches tokenLimit
// characters; a token that the text's end cuts off leaves the file at end. A failed read may
// still have taken a token, whose value then counts.
std::size_t readNumber(RecordReader& file, char* token) noexcept;

// The same, and sets taken to the bytes the read took from the file: the whitespace it
// skipped and its token.
std::size_t readNumber(RecordReader& file, char* token, std::size_t& taken) noexcept;

// The whitespace that a number read skips at the start of bytes, and the plain token after it
// that whitespace ends: for the reads that a bulk scan made, which are all plain.
struct PlainToken {
    std::size_t start;   // the token's first byte
    std::size_t length;
};
PlainToken plainToken(std::string_view bytes) noexcept;

}  // namespace tavrolin

#endif
