// SPDX-License-Identifier: MIT
// Reading records: the buffered read of the readable text.
#include "record_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tavrolin {

namespace {

// One read fetches this much; gathering near the start of a large file reads one block.
constexpr std::size_t readBlock = 64 * 1024;

// Reads land on a 64-byte boundary of memory, and (being whole multiples of 64 bytes long) at
// file offsets that are multiples of 64: the system copies from its page cache several times
// faster so (measured on x86-64: about 10 GB/s, against about 2 GB/s into a destination 16
// bytes past a boundary).
constexpr std::size_t readAlignment = 64;

}  // namespace

RecordReader::RecordReader(const char* path) noexcept
    : file_(platform::openFile(path, platform::OpenMode::read)),
      state_(file_ == platform::noFile ? State::failed : State::good) {}

RecordReader::~RecordReader() {
    std::free(block_);
    if (file_ != platform::noFile) platform::closeFile(file_);
}

std::string_view RecordReader::window(std::size_t want) noexcept {
    if (end_ - cursor_ < want && !textEnded_ && file_ != platform::noFile) fill(want);
    return {buffer_ + cursor_, end_ - cursor_};
}

void RecordReader::fill(std::size_t want) noexcept {
    if (buffer_ == nullptr) {
        // The buffer is taken at the first read, so a call that reads nothing allocates nothing.
        block_ = static_cast<char*>(std::malloc(readBlock + readAlignment));
        if (block_ != nullptr) {
            const auto misalignment = reinterpret_cast<std::uintptr_t>(block_) % readAlignment;
            buffer_ = block_ + (readAlignment - misalignment) % readAlignment;
            capacity_ = readBlock;
        } else {
            buffer_ = spare_;
            capacity_ = sizeof spare_;
        }
    }
    // Keep the unread bytes, moved to the front, and read after them: in the block, the kept
    // bytes end on a 64-byte boundary (fewer than minimumBuffer are ever kept, so the read
    // after them still takes most of a block).
    const std::size_t kept = end_ - cursor_;
    const std::size_t start = block_ != nullptr ? (readAlignment - kept % readAlignment) % readAlignment : 0;
    std::memmove(buffer_ + start, buffer_ + cursor_, kept);
    cursor_ = start;
    end_ = start + kept;
    while (end_ - cursor_ < want) {
        const std::ptrdiff_t got = platform::readFile(file_, buffer_ + end_, capacity_ - end_);
        // A failed read ends the readable text, as the end of the file does.
        if (got <= 0) {
            textEnded_ = true;
            return;
        }
        const auto* stop = static_cast<const char*>(std::memchr(buffer_ + end_, endOfText, static_cast<std::size_t>(got)));
        if (stop != nullptr) {
            // Nothing from 0x1A on is ever delivered, so nothing after it is read either.
            end_ = static_cast<std::size_t>(stop - buffer_);
            textEnded_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(got);
    }
}

}  // namespace tavrolin
