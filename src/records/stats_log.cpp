// SPDX-License-Identifier: MIT
// The stats log: storeStats and gatherStats.
#include "stats_log.h"

#include "gather_reads.h"
#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "record_read.h"
#include "record_write.h"
#include "scan/number_scan.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tavrolin::stats {

namespace {

// Number reads: each read whose token holds a character replaces the current value, so only
// the last such token is kept, and converted once the reads are done.
struct NumberReads {
    // A record takes at most 15 bytes ("-1.17549e-038" and CR LF); room for more space.
    static constexpr std::size_t readBytes = 32;
    // Checking a 64-byte block in bulk costs about what the character rules take for three
    // tokens: fewer reads than that are left to them.
    static constexpr std::size_t fewestBulkReads = 3;
    static BulkReads scan(std::string_view bytes, std::size_t wanted) noexcept {
        return wanted < fewestBulkReads ? BulkReads{} : scanNumberReads(bytes, wanted);
    }
    void keep(std::string_view text, bool) noexcept {
        std::memcpy(token, text.data(), text.size());
        size = text.size();
    }
    void readOne(RecordReader& file, bool) noexcept {
        // A read that takes nothing leaves the token as it was.
        if (const std::size_t taken = readNumber(file, token); taken > 0) size = taken;
    }

    char token[tokenLimit];
    std::size_t size = 0;
};

}  // namespace

bool storedAsResetValue(float value) noexcept {
    char text[maxNumberText];
    const std::size_t size = writeNumberText(value, text);
    return !isResetValue(value) && std::string_view(text, size) == "-1";
}

std::size_t numberRecord(float value, char* out) noexcept {
    static_assert(numberRecordSize >= maxNumberText + 2);
    // A number text holds no line feed and no 0x1A: stored, it is itself and the CR LF.
    std::size_t size = writeNumberText(value, out);
    out[size++] = '\r';
    out[size++] = '\n';
    return size;
}

void store(float value, const char* path) noexcept {
    if (isResetValue(value)) {
        resetFile(path);
        return;
    }
    char record[numberRecordSize];
    appendStored(path, record, numberRecord(value, record));
}

// The value of the last of count reads, -1 when none took a token.
float gather(int count, const char* path) noexcept {
    NumberReads reads;
    gatherReads(path, count, reads);
    return reads.size > 0 ? numberValue({reads.token, reads.size}) : resetValue;
}

}  // namespace tavrolin::stats
