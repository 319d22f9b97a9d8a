// SPDX-License-Identifier: MIT
#include "record_write.h"

#include "platform.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace tavrolin {

namespace {

// Records up to this size are translated on the stack; larger ones in one heap block, or in
// pieces of this size where the heap has no block for them.
constexpr std::size_t stackRecord = 4096;

// Copies [from, to) to out without its 0x1A bytes.
char* copyText(const char* from, const char* to, char* out) noexcept {
    while (from < to) {
        const auto* stop = static_cast<const char*>(std::memchr(from, endOfText, static_cast<std::size_t>(to - from)));
        const char* segmentEnd = stop != nullptr ? stop : to;
        std::memcpy(out, from, static_cast<std::size_t>(segmentEnd - from));
        out += segmentEnd - from;
        from = stop != nullptr ? stop + 1 : to;
    }
    return out;
}

// A text of up to this size is translated into the stack buffer without counting first: a byte
// takes at most two on disk, and the terminator two.
constexpr std::size_t stackText = (stackRecord - 2) / 2;

// A record with no block to hold it whole: written in pieces of the stack buffer, one write
// each, so that it lands whole unless another writer's record comes between two of them.
[[gnu::cold]] [[gnu::noinline]] void appendInPieces(const char* path, std::string_view text, char (&buffer)[stackRecord]) noexcept {
    const platform::FileHandle file = platform::openFile(path, platform::OpenMode::append);
    if (file == platform::noFile) return;
    for (std::size_t at = 0; at < text.size(); at += stackText) {
        // storeRecord ends every piece with the terminator: only the last piece keeps it.
        const bool last = text.size() - at <= stackText;
        const std::string_view piece(text.data() + at, last ? text.size() - at : stackText);
        const char* const end = storeRecord(piece, buffer) - (last ? 0 : 2);
        if (!platform::writeFile(file, buffer, static_cast<std::size_t>(end - buffer))) break;
    }
    platform::closeFile(file);
}

}  // namespace

char* storeRecord(std::string_view text, char* out) noexcept {
    const char* from = text.data();
    const char* const end = from + text.size();
    // Each line feed, and the terminator after the text, is stored as CR LF.
    for (;;) {
        const auto* lineFeed = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
        out = copyText(from, lineFeed != nullptr ? lineFeed : end, out);
        *out++ = '\r';
        *out++ = '\n';
        if (lineFeed == nullptr) return out;
        from = lineFeed + 1;
    }
}

void appendRecord(const char* path, std::string_view text) noexcept {
    char onStack[stackRecord];
    char* record = onStack;
    std::unique_ptr<char, FreeBlock> onHeap;
    if (text.size() > stackText) {
        const std::optional<std::size_t> size = storedSize<std::size_t>(text);
        if (!size || *size > sizeof onStack) {
            if (size) onHeap.reset(static_cast<char*>(std::malloc(*size)));
            if (!onHeap) {
                appendInPieces(path, text, onStack);
                return;
            }
            record = onHeap.get();
        }
    }
    const char* const end = storeRecord(text, record);
    appendStored(path, record, static_cast<std::size_t>(end - record));
}

void appendStored(const char* path, const char* record, std::size_t size) noexcept {
    const platform::FileHandle file = platform::openFile(path, platform::OpenMode::append);
    if (file == platform::noFile) return;
    platform::writeFile(file, record, size);
    platform::closeFile(file);
}

void resetFile(const char* path) noexcept {
    const platform::FileHandle file = platform::openFile(path, platform::OpenMode::reset);
    if (file != platform::noFile) platform::closeFile(file);
}

}  // namespace tavrolin
