// SPDX-License-Identifier: MIT
// The stuff log: storeStuff and gatherStuff.
#include "stuff_log.h"

#include "line_read.h"
#include "line_scan.h"
#include "record_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavrolin::stuff {

namespace {

static_assert(resultBlock > lineLimit, "a line read must fit the result block");

}  // namespace

void store(const char* text, const char* path) noexcept {
    if (text == nullptr) return;
    appendRecord(path, {text, std::strlen(text)});
}

const char* gather(int count, const char* path) noexcept {
    auto* block = static_cast<char*>(std::malloc(resultBlock));
    if (block == nullptr) return nullptr;
    block[0] = '\0';

    RecordReader file(path);
    std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
    // Ask for one byte more than the last scan left, so that a new view holds new bytes.
    std::size_t want = 1;
    // Once the file is not good every read left fails and leaves the empty text: none is made.
    while (left > 0 && file.good()) {
        const std::string_view bytes = file.window(want);
        const BulkReads done = scanLineReads(bytes, left);
        if (done.reads == 0) {
            // The bytes in view do not decide the next read: the line read makes it.
            readLine(file, left == 1 ? block : nullptr);
            --left;
            want = 1;
            continue;
        }
        if (done.reads == left) {
            std::memcpy(block, bytes.data() + done.lastStart, done.lastLength);
            block[done.lastLength] = '\0';
        }
        file.take(done.taken);
        left -= done.reads;
        want = std::min(bytes.size() - done.taken + 1, RecordReader::minimumBuffer);
    }
    return block;
}

}  // namespace tavrolin::stuff
