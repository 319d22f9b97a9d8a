// Reading records: the buffered read of the readable text.
#include "record_file.h"

#include <cstdlib>
#include <cstring>

namespace tavrolin {

namespace {

// One read fetches this much; gathering near the start of a large file reads one block.
constexpr std::size_t readBlock = 64 * 1024;

}  // namespace

RecordReader::RecordReader(const char* path) noexcept
    : file_(platform::openFile(path, platform::OpenMode::read)),
      state_(file_ == platform::noFile ? State::failed : State::good) {}

RecordReader::~RecordReader() {
    if (buffer_ != spare_) std::free(buffer_);
    if (file_ != platform::noFile) platform::closeFile(file_);
}

std::string_view RecordReader::window(std::size_t want) noexcept {
    if (end_ - cursor_ < want && !textEnded_ && file_ != platform::noFile) fill(want);
    return {buffer_ + cursor_, end_ - cursor_};
}

void RecordReader::fill(std::size_t want) noexcept {
    if (buffer_ == nullptr) {
        // The buffer is taken at the first read, so a call that reads nothing allocates nothing.
        buffer_ = static_cast<char*>(std::malloc(readBlock));
        capacity_ = readBlock;
        if (buffer_ == nullptr) {
            buffer_ = spare_;
            capacity_ = sizeof spare_;
        }
    }
    // Keep the unread bytes, moved to the front, and read after them.
    const std::size_t kept = end_ - cursor_;
    std::memmove(buffer_, buffer_ + cursor_, kept);
    cursor_ = 0;
    end_ = kept;
    while (end_ < want) {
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
