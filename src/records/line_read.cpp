// SPDX-License-Identifier: MIT
// The line read of stuff files, one memchr over the bytes that can decide it.
#include "line_read.h"

#include <cstring>

namespace tavrolin {

std::size_t readLine(RecordReader& file, char* line) noexcept {
    std::size_t length = 0;
    std::size_t taken = 0;
    if (!file.good()) {
        file.markFailed();
    } else {
        // lineLimit characters, then a CR and the line feed: no read looks further.
        const std::string_view bytes = file.window(lineLimit + 2);
        const std::size_t scanned = bytes.size() < lineLimit + 2 ? bytes.size() : lineLimit + 2;
        const auto* found = static_cast<const char*>(std::memchr(bytes.data(), '\n', scanned));
        if (found != nullptr) {
            const auto at = static_cast<std::size_t>(found - bytes.data());
            // A CR right before the line feed belongs to it: CR LF reads as one line feed.
            length = at > 0 && bytes[at - 1] == '\r' ? at - 1 : at;
            taken = at + 1;
        } else {
            length = bytes.size();
            taken = length;
        }
        if (length >= lineLimit) {
            // The read ends after lineLimit characters, before the line end if one follows.
            length = lineLimit;
            taken = lineLimit;
        } else if (found == nullptr) {
            // The readable text ended within this read.
            file.markAtEnd();
            if (length == 0) file.markFailed();
        }
        if (line != nullptr) std::memcpy(line, bytes.data(), length);
        file.take(taken);
    }
    if (line != nullptr) line[length] = '\0';
    return length;
}

}  // namespace tavrolin
