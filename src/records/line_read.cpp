// SPDX-License-Identifier: MIT
// The line read of stuff files, one memchr over the bytes that can decide it.
#include "line_read.h"

#include <cstring>

namespace tavrolin {

LineReadSpan lineReadSpan(std::string_view bytes) noexcept {
    // lineLimit characters, then a CR and the line feed: no read looks further.
    const std::size_t scanned = bytes.size() < lineLimit + 2 ? bytes.size() : lineLimit + 2;
    const auto* found = static_cast<const char*>(std::memchr(bytes.data(), '\n', scanned));
    LineReadSpan span{};
    if (found != nullptr) {
        const auto at = static_cast<std::size_t>(found - bytes.data());
        // A CR right before the line feed belongs to it: CR LF reads as one line feed.
        span.length = at > 0 && bytes[at - 1] == '\r' ? at - 1 : at;
        span.taken = at + 1;
    } else {
        span.length = bytes.size();
        span.taken = span.length;
    }
    if (span.length >= lineLimit) {
        // The read ends after lineLimit characters, before the line end if one follows.
        span.length = lineLimit;
        span.taken = lineLimit;
    } else {
        // The readable text ended within this read.
        span.ended = found == nullptr;
    }
    return span;
}

std::size_t readLine(RecordReader& file, char* line, std::size_t& taken) noexcept {
    std::size_t length = 0;
    taken = 0;
    if (!file.good()) {
        file.markFailed();
    } else {
        const std::string_view bytes = file.window(lineLimit + 2);
        const LineReadSpan span = lineReadSpan(bytes);
        if (span.ended) {
            file.markAtEnd();
            if (span.length == 0) file.markFailed();
        }
        length = span.length;
        taken = span.taken;
        if (line != nullptr) std::memcpy(line, bytes.data(), length);
        file.take(taken);
    }
    if (line != nullptr) line[length] = '\0';
    return length;
}

std::size_t readLine(RecordReader& file, char* line) noexcept {
    std::size_t taken;
    return readLine(file, line, taken);
}

}  // namespace tavrolin
