// SPDX-License-Identifier: MIT
// The tavrolin tool's byte pass over a regular file, through the records code's file calls.
#include "cli_bytes.h"

#include "cli_output.h"
#include "number_chars.h"
#include "platform.h"
#include "record_format.h"

#include <algorithm>
#include <cerrno>

namespace tavrolin::cli {

namespace {

// A file of the records code's, opened for reading without creating it, closed at the end.
class OpenFile {
public:
    explicit OpenFile(const char* path) noexcept
        : file_(platform::openFile(path, platform::OpenMode::existing)) {}
    ~OpenFile() {
        if (file_ != platform::noFile) platform::closeFile(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    platform::FileHandle handle() const noexcept { return file_; }

private:
    platform::FileHandle file_;
};

}  // namespace

bool readFileBytes(const char* path, std::vector<Place*> places, const Count* wordAt, FileBytes& found) {
    errno = 0;
    const OpenFile file(path);
    if (file.handle() == platform::noFile) return false;
    std::sort(places.begin(), places.end(), [](const Place* a, const Place* b) { return a->offset < b->offset; });
    std::size_t next = 0;  // the first place not yet placed
    Count offset = 0, line = 1, lineStart = 0;
    const auto place = [&](Place& at) {
        at.line = line;
        at.column = at.offset - lineStart + 1;
    };
    const auto bareCR = [&](Count at) {
        found.bareCRs.push_back({at});
        place(found.bareCRs.back());
    };
    bool cr = false;  // the byte before was a CR, at offset - 1
    char last = '\n';
    bool inWord = false;
    bool ended = false;
    std::vector<char> buffer(64 * 1024);
    std::ptrdiff_t read;
    while ((read = platform::readFile(file.handle(), buffer.data(), buffer.size())) > 0) {
        const auto got = static_cast<std::size_t>(read);
        for (std::size_t i = 0; i < got; ++i, ++offset) {
            const char c = buffer[i];
            while (next < places.size() && places[next]->offset <= offset) place(*places[next++]);
            if (ended) {
                found.hiddenLines += c == '\n';
                last = c;
                continue;
            }
            if (cr && c != '\n') bareCR(offset - 1);
            cr = c == '\r';
            if (c == endOfText) {
                ended = true;
                found.textEnded = true;
                found.textEnd.offset = offset;
                place(found.textEnd);
                found.openLastLine = last != '\n' && offset > 0;
                found.readableEnd = found.textEnd;
                last = '\n';
                continue;
            }
            if (wordAt != nullptr && offset >= *wordAt) {
                if (offset - *wordAt == found.word.size() && found.word.size() <= 20 && !isTokenSpace(c)) {
                    found.word += c;
                    inWord = true;
                } else if (isTokenSpace(c)) {
                    inWord = false;
                } else if (!inWord) {
                    inWord = true;
                    found.wordsAfter += offset - *wordAt > found.word.size();
                }
            }
            last = c;
            if (c == '\n') {
                ++line;
                lineStart = offset + 1;
            }
        }
    }
    if (read < 0) {
        if (errno == 0) errno = EIO;
        return false;
    }
    while (next < places.size()) place(*places[next++]);
    if (cr && !ended) bareCR(offset - 1);
    if (ended) {
        found.hiddenBytes = offset - found.textEnd.offset - 1;
        found.hiddenLines += found.hiddenBytes > 0 && last != '\n';
    } else {
        found.openLastLine = offset > 0 && last != '\n';
        found.readableEnd.offset = offset;
        place(found.readableEnd);
    }
    return true;
}

std::string bytesAt(const char* path, Count offset, std::size_t size) {
    const OpenFile file(path);
    std::string bytes(size, '\0');
    std::size_t got = 0;
    if (file.handle() != platform::noFile && platform::placeFile(file.handle(), offset)) {
        std::ptrdiff_t read;
        while (got < size && (read = platform::readFile(file.handle(), bytes.data() + got, size - got)) > 0)
            got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

std::string quoted(const std::string& word) {
    constexpr std::size_t shown = 20;
    char text[TAVROLIN_QUOTED_ROOM(shown)];
    return tavrolin_quoted(word.data(), word.size(), shown, text);
}

}  // namespace tavrolin::cli
