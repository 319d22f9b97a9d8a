// SPDX-License-Identifier: MIT
// The tavrolin tool's number arguments, read with std::from_chars (no locale), and its number
// results, written by the records code's writeNumberText.
#include "cli_numbers.h"

#include "number_text.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// Reads all of text as a T; a leading '+' is taken as from_chars does not.
template <typename T>
TavrolinArgument readWhole(const char* text, T& value) noexcept {
    const char* first = text;
    const char* last = text + std::strlen(text);
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range && end == last) return tavrolin_argument_out_of_range;
    if (error != std::errc() || end != last || first == last) return tavrolin_argument_malformed;
    return tavrolin_argument_ok;
}

}  // namespace

extern "C" TavrolinArgument tavrolin_read_count(const char* text, int* count) {
    return readWhole(text, *count);
}

extern "C" TavrolinArgument tavrolin_read_value(const char* text, float* value) {
    return readWhole(text, *value);
}

extern "C" std::size_t tavrolin_number_text(float value, char* out) {
    static_assert(TAVROLIN_NUMBER_TEXT_SIZE >= tavrolin::maxNumberText + 1);
    const std::size_t length = tavrolin::writeNumberText(value, out);
    out[length] = '\0';
    return length;
}

