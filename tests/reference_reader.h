// SPDX-License-Identifier: MIT
// The reading rules written out one character at a time, with no buffering and no shortcut:
// the oracle that the library's readers are compared with. It shares no code with them but
// numberValue, the token's value, which has exhaustive tests of its own.
#ifndef TAVROLIN_TEST_REFERENCE_READER_H
#define TAVROLIN_TEST_REFERENCE_READER_H

#include "number_value.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrolin::reference {

enum class State { good, atEnd, failed };

// One file's bytes, read under the translation: CR LF is one line feed, a CR that no line feed
// follows is a CR (at the very end of the bytes too), and 0x1A ends the readable text.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    State state = State::good;

    // The next character of the readable text without taking it; false at its end.
    bool peek(char& c) const {
        if (at_ >= bytes_.size() || bytes_[at_] == '\x1A') return false;
        if (bytes_[at_] == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n') {
            c = '\n';
        } else {
            c = bytes_[at_];
        }
        return true;
    }
    void take() { at_ += bytes_[at_] == '\r' && at_ + 1 < bytes_.size() && bytes_[at_ + 1] == '\n' ? 2 : 1; }

    void fail() { state = State::failed; }
    void end() {
        if (state == State::good) state = State::atEnd;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// One line read: characters up to a line feed (taken, not stored), the end of the text (at
// end; failed if nothing was taken) or 99 stored characters (the next one stays).
inline std::string readLine(Reader& in) {
    std::string line;
    if (in.state != State::good) {
        in.fail();
        return line;
    }
    for (;;) {
        char c;
        if (!in.peek(c)) {
            in.end();
            if (line.empty()) in.fail();
            return line;
        }
        in.take();
        if (c == '\n') return line;
        line += c;
        if (line.size() == 99) return line;
    }
}

inline bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One number read: skip whitespace (failing if the text ends there), then take a token of at
// most 20 characters: a sign first or after the exponent marker before its digits, digits, one
// point before the marker, one marker e or E. The text ending inside the token leaves the
// file at end; a token without a mantissa digit, or of 20 characters, fails the read.
inline std::string readToken(Reader& in) {
    std::string token;
    if (in.state != State::good) {
        in.fail();
        return token;
    }
    char c;
    for (;;) {
        if (!in.peek(c)) {
            in.fail();
            return token;
        }
        if (!isSpace(c)) break;
        in.take();
    }
    bool point = false, marker = false, mantissaDigit = false, exponentDigit = false;
    while (token.size() < 20) {
        if (!in.peek(c)) {
            in.end();
            break;
        }
        bool accepted = false;
        if (isDigit(c)) {
            accepted = true;
            if (marker) exponentDigit = true;
            else mantissaDigit = true;
        } else if (c == '+' || c == '-') {
            accepted = token.empty() || (marker && !exponentDigit);
        } else if (c == '.') {
            accepted = !point && !marker;
            point = point || accepted;
        } else if (c == 'e' || c == 'E') {
            accepted = !marker;
            marker = true;
        }
        if (!accepted) break;
        token += c;
        in.take();
    }
    if (!mantissaDigit || token.size() == 20) in.fail();
    return token;
}

// What gatherStuff and gatherStats return for every count from 1 to last, from one pass: entry
// count - 1 of each. The entries stop where every later read fails, as the results then stay.
struct Gathers {
    std::vector<std::string> lines;
    std::vector<float> values;

    std::string line(long long count) const { return count <= 0 ? "" : lines[at(count)]; }
    float value(long long count) const { return count <= 0 ? -1.0f : values[at(count)]; }

private:
    std::size_t at(long long count) const { return std::min(static_cast<std::size_t>(count), lines.size()) - 1; }
};

inline Gathers gathersUpTo(std::string_view bytes, long long last) {
    Gathers all;
    Reader lineFile(bytes), numberFile(bytes);
    std::string token;
    for (long long count = 1; count <= last; ++count) {
        std::string line = readLine(lineFile);
        if (lineFile.state == State::failed) line.clear();
        all.lines.push_back(std::move(line));
        if (const std::string read = readToken(numberFile); !read.empty()) token = read;
        all.values.push_back(token.empty() ? -1.0f : numberValue(token));
        if (lineFile.state == State::failed && numberFile.state == State::failed) break;
    }
    return all;
}

// gatherStuff: count line reads from the start; the text of the last one, empty for none.
inline std::string gatherStuff(std::string_view bytes, long long count) { return gathersUpTo(bytes, count).line(count); }

// gatherStats: count number reads from the start; the value of the last token that held a
// character, -1 when none did.
inline float gatherStats(std::string_view bytes, long long count) { return gathersUpTo(bytes, count).value(count); }

}  // namespace tavrolin::reference

#endif
