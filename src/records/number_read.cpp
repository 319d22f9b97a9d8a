// SPDX-License-Identifier: MIT
// The number read of stats files: whitespace, then one token under the token rules.
#include "number_read.h"

#include "number_chars.h"

#include <cstring>

namespace tavrolin {

namespace {

// The whitespace at the start of bytes.
std::size_t spaceAt(std::string_view bytes) noexcept {
    std::size_t skipped = 0;
    while (skipped < bytes.size() && isTokenSpace(bytes[skipped])) ++skipped;
    return skipped;
}

// The end of the run of digits from at, before end.
std::size_t digitsFrom(const char* text, std::size_t at, std::size_t end) noexcept {
    while (at < end && isDigit(text[at])) ++at;
    return at;
}

// Skips whitespace, adding what it took to taken; false when the readable text ends first.
bool skipSpace(RecordReader& file, std::size_t& taken) noexcept {
    for (;;) {
        const std::string_view bytes = file.window(1);
        if (bytes.empty()) return false;
        const std::size_t skipped = spaceAt(bytes);
        file.take(skipped);
        taken += skipped;
        if (skipped < bytes.size()) return true;
    }
}

}  // namespace

PlainToken plainToken(std::string_view bytes) noexcept {
    const std::size_t start = spaceAt(bytes);
    std::size_t end = start;
    while (end < bytes.size() && !isTokenSpace(bytes[end])) ++end;
    return {start, end - start};
}

std::size_t readNumber(RecordReader& file, char* token) noexcept {
    std::size_t taken;
    return readNumber(file, token, taken);
}

std::size_t readNumber(RecordReader& file, char* token, std::size_t& taken) noexcept {
    taken = 0;
    // 1. A read of a file that is not good fails at once.
    // 2. Whitespace is skipped; a text that ends there fails the read.
    if (!file.good() || !skipSpace(file, taken)) {
        file.markFailed();
        return 0;
    }
    // 3. Accept characters while the rules allow: at most tokenLimit of them, and the token
    //    ends at the limit without a look at the character after it. The rules take the
    //    token's parts in their order: a sign, the mantissa's digits with at most one point,
    //    then after an exponent marker its signs and then its digits; any other character (or
    //    one out of that order) ends the token and stays for the next read.
    const std::string_view bytes = file.window(tokenLimit);
    const char* const text = bytes.data();
    const std::size_t end = bytes.size() < tokenLimit ? bytes.size() : tokenLimit;
    std::size_t size = 0;
    if (size < end && isSign(text[size])) ++size;
    const std::size_t wholeDigits = size;
    size = digitsFrom(text, size, end);
    bool mantissaDigit = size > wholeDigits;
    if (size < end && isPoint(text[size])) {
        const std::size_t fraction = ++size;
        size = digitsFrom(text, size, end);
        mantissaDigit = mantissaDigit || size > fraction;
    }
    if (size < end && isMarker(text[size])) {
        ++size;
        while (size < end && isSign(text[size])) ++size;
        size = digitsFrom(text, size, end);
    }
    // The readable text ends inside the token: the next read fails.
    if (size == bytes.size() && size < tokenLimit) file.markAtEnd();
    // A whole window's first tokenLimit bytes copy in a few moves; the token is what counts.
    if (bytes.size() >= tokenLimit && size > 0) {
        std::memcpy(token, text, tokenLimit);
    } else {
        std::memcpy(token, text, size);
    }
    file.take(size);
    taken += size;
    // 4. No mantissa digit, or a token as long as the limit, fails this read and all later ones.
    if (!mantissaDigit || size == tokenLimit) file.markFailed();
    return size;
}

}  // namespace tavrolin
