// SPDX-License-Identifier: MIT
// Reading records: the buffered read of the readable text.
#include "record_read.h"

#include "masks/find_byte.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tavrolin {

namespace {

// Reads land on a 64-byte boundary of memory and at file offsets that are multiples of 64.
constexpr std::size_t readAlignment = 64;

// A heap block: the bytes kept from before a read (fewer than windowLimit, ending on a 64-byte
// boundary), a whole read after them, and the room to align them.
constexpr std::size_t blockBytes(std::size_t read) noexcept { return RecordReader::windowLimit + read + readAlignment - 1; }

}  // namespace

RecordReader::RecordReader(const char* path, std::size_t firstRead, platform::OpenMode mode) noexcept
    : file_(platform::openFile(path, mode)),
      state_(file_ == platform::noFile ? State::failed : State::good),
      firstRead_(firstRead) {}

RecordReader::~RecordReader() {
    // A call that its first read settles took no block, and calls no free.
    if (block_ != nullptr) std::free(block_);
    if (file_ != platform::noFile) platform::closeFile(file_);
}

bool RecordReader::startAt(std::uint64_t offset) noexcept {
    if (file_ != platform::noFile && platform::placeFile(file_, offset)) {
        fileEnd_ = offset;
        return true;
    }
    markFailed();
    return false;
}

std::string_view RecordReader::window(std::size_t want) noexcept {
    if (end_ - cursor_ < want && !textEnded_ && file_ != platform::noFile) fill<true>(want);
    return {buffer_ + cursor_, end_ - cursor_};
}

void RecordReader::findEndOfText() noexcept {
    const std::size_t from = searched_ > cursor_ ? searched_ : cursor_;
    if (from < end_) {
        if (const char* const stop = findByte(buffer_ + from, end_ - from, endOfText); stop != nullptr) {
            // Nothing from 0x1A on is ever delivered, so nothing after it is read either.
            const auto at = static_cast<std::size_t>(stop - buffer_);
            fileEnd_ -= end_ - at;
            end_ = at;
            textEnded_ = true;
        }
    }
    searched_ = end_;
}

// Reads until the window holds want bytes or the text has ended. With search, each read's
// bytes are searched for 0x1A (those before them have been: a window, unsearched or not, is
// searched before it is asked for again); without, the bytes of the last read are left to a
// bulk scan's own search, and those of every read before it searched before the next read.
template <bool search>
void RecordReader::fill(std::size_t want) noexcept {
    while (end_ - cursor_ < want) {
        if constexpr (!search) {
            if (searched_ < end_) {
                findEndOfText();
                if (textEnded_) return;
            }
        }
        const std::size_t room = makeRoom();
        const std::ptrdiff_t got = platform::readFile(file_, buffer_ + end_, room);
        // A failed read ends the readable text, as the end of the file does.
        if (got <= 0) {
            textEnded_ = true;
            return;
        }
        end_ += static_cast<std::size_t>(got);
        fileEnd_ += static_cast<std::size_t>(got);
        shortRead_ = static_cast<std::size_t>(got) < room;
        if constexpr (search) {
            findEndOfText();
            if (textEnded_) return;
        }
    }
}

template void RecordReader::fill<false>(std::size_t want) noexcept;

// Prepares the next read and returns how many bytes it asks for. The unread bytes (fewer than
// windowLimit: a window asks for no more) move to the front of the buffer it reads into.
std::size_t RecordReader::makeRoom() noexcept {
    if (buffer_ == nullptr && firstRead_ <= sizeof stack_) {
        buffer_ = stack_;
        return firstRead_;
    }
    // After a short read into the reader's own buffer, the read that finds the end goes there too.
    if (block_ == nullptr && buffer_ == stack_ && shortRead_ && end_ < sizeof stack_) return sizeof stack_ - end_;
    // The heap block is taken at the first read that needs it, so a call that the first read
    // settles allocates nothing.
    if (block_ == nullptr && !noBlock_) {
        block_ = static_cast<char*>(std::malloc(blockBytes(readBlock)));
        noBlock_ = block_ == nullptr;
    }
    const std::size_t kept = end_ - cursor_;
    const std::size_t keptSearched = searched_ > cursor_ ? searched_ - cursor_ : 0;
    const char* const unread = buffer_ + cursor_;
    // A long file: the larger block, once, in the first one's place; the kept bytes move over.
    char* const first = block_;
    if (largeBlock > readBlock && first != nullptr && buffer_ != stack_ && !shortRead_ && blockRead_ == readBlock &&
        ++wholeBlocks_ == largeAfter) {
        if (char* const large = static_cast<char*>(std::malloc(blockBytes(largeBlock))); large != nullptr) {
            block_ = large;
            blockRead_ = largeBlock;
        }
    }
    if (block_ != nullptr) {
        // In the block the kept bytes end on a 64-byte boundary, where the read lands.
        const auto misalignment = reinterpret_cast<std::uintptr_t>(block_) % readAlignment;
        char* const aligned = block_ + (readAlignment - misalignment) % readAlignment;
        const std::size_t start = (readAlignment - kept % readAlignment) % readAlignment;
        if (kept != 0) std::memmove(aligned + start, unread, kept);
        if (block_ != first) std::free(first);
        buffer_ = aligned;
        cursor_ = start;
        end_ = start + kept;
        searched_ = start + keptSearched;
        return blockRead_;
    }
    if (kept != 0) std::memmove(stack_, unread, kept);
    buffer_ = stack_;
    cursor_ = 0;
    end_ = kept;
    searched_ = keptSearched;
    return sizeof stack_ - kept;
}

}  // namespace tavrolin
