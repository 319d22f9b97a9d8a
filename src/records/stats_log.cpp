// SPDX-License-Identifier: MIT
// The stats log: storeStats and gatherStats.
#include "stats_log.h"

#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "record_file.h"
#include "token_scan.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace tavrolin::stats {

namespace {

// The reset value -1, recognised by its bit pattern alone.
constexpr std::uint32_t resetBits = 0xBF800000;
constexpr float resetValue = -1.0f;
static_assert(std::bit_cast<std::uint32_t>(resetValue) == resetBits);

}  // namespace

void store(float value, const char* path) noexcept {
    if (std::bit_cast<std::uint32_t>(value) == resetBits) {
        resetFile(path);
        return;
    }
    char text[maxNumberText];
    appendRecord(path, {text, writeNumberText(value, text)});
}

float gather(int count, const char* path) noexcept {
    RecordReader file(path);
    // Each read whose token holds a character replaces the current value, so only the last
    // such token is converted. A read that takes nothing leaves token as it was.
    char token[tokenLimit];
    std::size_t size = 0;
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Ask for one byte more than the last scan left, so that a new view holds new bytes.
    std::size_t want = 1;
    while (left > 0 && file.good()) {
        const std::string_view bytes = file.window(want);
        const BulkReads done = scanTokenReads(bytes, left);
        if (done.reads != 0) {
            std::memcpy(token, bytes.data() + done.lastStart, done.lastLength);
            size = done.lastLength;
            file.take(done.taken);
            left -= done.reads;
            want = std::min(bytes.size() - done.taken + 1, RecordReader::minimumBuffer);
        }
        if (left > 0 && (done.reads == 0 || done.blocked)) {
            // The next token is not plain, or the view does not decide it: the number read
            // takes it by the character rules.
            if (const std::size_t taken = readToken(file, token); taken > 0) size = taken;
            --left;
            want = 1;
        }
    }
    return size > 0 ? numberValue({token, size}) : resetValue;
}

}  // namespace tavrolin::stats
