// SPDX-License-Identifier: MIT
// Reading records: the file that every read of a call takes its bytes from.
#ifndef TAVROLIN_RECORD_READ_H
#define TAVROLIN_RECORD_READ_H

#include "platform.h"
#include "record_format.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrolin {

// A file opened for reading (by default as a gather opens it: created empty if it is missing).
// Its state starts good when the open succeeded, and once it has left good it never returns.
// The first read asks for firstRead bytes into the reader's own buffer (stackBuffer bytes),
// later ones fill a heap block a readBlock at a time, a long file's a largeBlock at a time
// (docs/design.md says when each is used, and why).
class RecordReader {
public:
    static constexpr std::size_t readBlock = 64 * 1024;
#if defined(_WIN32)
    static constexpr std::size_t largeBlock = readBlock;
#else
    static constexpr std::size_t largeBlock = 256 * 1024;
#endif
    static constexpr int largeAfter = 8;
    static constexpr std::size_t stackBuffer = 4096;

    explicit RecordReader(const char* path, std::size_t firstRead = readBlock,
                          platform::OpenMode mode = platform::OpenMode::read) noexcept;
    ~RecordReader();
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    enum class State { good, atEnd, failed };
    State state() const noexcept { return state_; }
    bool good() const noexcept { return state_ == State::good; }
    void markAtEnd() noexcept {
        if (state_ == State::good) state_ = State::atEnd;
    }
    void markFailed() noexcept { state_ = State::failed; }

    // The readable bytes from the cursor on, as they are on disk (a CR LF is still two
    // bytes): at least want of them (want <= windowLimit), fewer only where the readable
    // text ends. Never holds 0x1A.
    std::string_view window(std::size_t want) noexcept;
    // The same bytes, as many, before the search for 0x1A: those from the first unsearched
    // one on may hold it, and the text then ends there. For a bulk scan, which finds 0x1A in
    // the same pass as it reads the bytes and vouches for those it found free of it (searched).
    std::string_view unsearchedWindow(std::size_t want) noexcept {
        if (end_ - cursor_ < want && !textEnded_ && file_ != platform::noFile) fill<false>(want);
        return {buffer_ + cursor_, end_ - cursor_};
    }
    // The first n bytes of the window hold no 0x1A.
    void searched(std::size_t n) noexcept {
        if (cursor_ + n > searched_) searched_ = cursor_ + n;
    }
    // Ends the text at the first 0x1A of the window that no scan vouched for, if it holds one:
    // before a read by the character rules, which asks for a searched window.
    void findEndOfText() noexcept;
    // Moves the cursor past n bytes of the window.
    void take(std::size_t n) noexcept { cursor_ += n; }

    // Starts the reads at offset bytes from the start of the file instead of its first byte:
    // before any window is asked for. False, and the state failed, if the file cannot be
    // placed there.
    bool startAt(std::uint64_t offset) noexcept;
    // The offset in the file of the cursor: how far the reads have taken the file.
    std::uint64_t place() const noexcept { return fileEnd_ - (end_ - cursor_); }

    // The most bytes that a window may be asked for.
    static constexpr std::size_t windowLimit = 512;

private:
    template <bool search>
    void fill(std::size_t want) noexcept;
    std::size_t makeRoom() noexcept;

    platform::FileHandle file_;
    State state_;
    bool textEnded_ = false;
    bool noBlock_ = false;    // the heap had no block: the reads go on in stack_
    bool shortRead_ = false;  // the last read gave fewer bytes than it asked for
    int wholeBlocks_ = 0;     // the reads that filled the first heap block whole
    std::size_t blockRead_ = readBlock;  // what a read into the heap block asks for
    char* block_ = nullptr;   // the heap block, when the reader has one
    char* buffer_ = nullptr;  // where the bytes are: stack_, or the block's first 64-byte boundary
    std::size_t firstRead_;
    std::size_t cursor_ = 0;
    std::size_t end_ = 0;
    std::size_t searched_ = 0;  // the bytes before this one (from the cursor on) hold no 0x1A
    std::uint64_t fileEnd_ = 0;  // the offset in the file of the byte at end_
    alignas(64) char stack_[stackBuffer];
};

}  // namespace tavrolin

#endif
