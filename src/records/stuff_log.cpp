// SPDX-License-Identifier: MIT
// The stuff log: storeStuff and gatherStuff.
#include "stuff_log.h"

#include "gather_reads.h"
#include "line_read.h"
#include "scan/line_scan.h"
#include "record_read.h"
#include "record_write.h"

#include <cstdlib>
#include <cstring>

namespace tavrolin::stuff {

namespace {

static_assert(resultBlock > lineLimit, "a line read must fit the result block");

// Line reads into the result block: only the last one's text is kept.
struct LineReads {
    // A read takes at most lineLimit characters and a CR LF.
    static constexpr std::size_t readBytes = lineLimit + 2;
    static BulkReads scan(std::string_view bytes, std::size_t wanted) noexcept { return scanLineReads(bytes, wanted); }
    void keep(std::string_view text, bool last) noexcept {
        if (!last) return;
        std::memcpy(block, text.data(), text.size());
        block[text.size()] = '\0';
    }
    void readOne(RecordReader& file, bool last) noexcept { readLine(file, last ? block : nullptr); }

    char* block;
};

}  // namespace

void store(const char* text, const char* path) noexcept {
    if (text == nullptr) return;
    appendRecord(path, {text, std::strlen(text)});
}

const char* gather(int count, const char* path) noexcept {
    auto* block = static_cast<char*>(std::malloc(resultBlock));
    if (block == nullptr) return nullptr;
    block[0] = '\0';
    LineReads reads{block};
    gatherReads(path, count, reads);
    return block;
}

}  // namespace tavrolin::stuff
