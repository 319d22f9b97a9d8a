// SPDX-License-Identifier: MIT
// The tavrolin tool's byte pass over a regular file, through stdio.
#include "cli_bytes.h"

#include "cli_output.h"
#include "number_chars.h"
#include "record_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace tavrolin::cli {

namespace {

struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

bool readFileBytes(const char* path, std::vector<Place*> places, const Count* wordAt, FileBytes& found) {
    errno = 0;
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path, "rb"));
    if (!file) return false;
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
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0) break;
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
    if (std::ferror(file.get())) {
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

std::string quoted(const std::string& word) {
    constexpr std::size_t shown = 20;
    char text[TAVROLIN_QUOTED_ROOM(shown)];
    return tavrolin_quoted(word.data(), word.size(), shown, text);
}

}  // namespace tavrolin::cli
