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
    //    ends at the limit without a look at the character after it.
    const std::string_view bytes = file.window(tokenLimit);
    bool point = false, marker = false, mantissaDigit = false, exponentDigit = false;
    std::size_t size = 0;
    for (; size < tokenLimit; ++size) {
        if (size == bytes.size()) {
            // The readable text ends inside the token: the next read fails.
            file.markAtEnd();
            break;
        }
        const char c = bytes[size];
        if (isDigit(c)) {
            (marker ? exponentDigit : mantissaDigit) = true;
        } else if (isSign(c)) {
            // A sign leads the token or follows the exponent marker before its digits.
            if (size != 0 && !(marker && !exponentDigit)) break;
        } else if (isPoint(c)) {
            if (point || marker) break;
            point = true;
        } else if (isMarker(c)) {
            if (marker) break;
            marker = true;
        } else {
            // Any other character ends the token and stays for the next read.
            break;
        }
    }
    std::memcpy(token, bytes.data(), size);
    file.take(size);
    taken += size;
    // 4. No mantissa digit, or a token as long as the limit, fails this read and all later ones.
    if (!mantissaDigit || size == tokenLimit) file.markFailed();
    return size;
}

}  // namespace tavrolin
