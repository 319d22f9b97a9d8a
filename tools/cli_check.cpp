// SPDX-License-Identifier: MIT
// The tavrolin tool's check: the records code's line reads and number reads of the file find
// what they stop at and where, a byte pass finds what they never see (0x1A and what follows
// it) and turns each finding's offset into a line and a column.
#include "cli_check.h"

#include "number_chars.h"
#include "cli_output.h"
#include "line_read.h"
#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "record_read.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using tavrolin::RecordReader;
using tavrolin::tool::Finding;
using Count = unsigned long long;

std::string number(Count value) { return std::to_string(value); }

std::string plural(Count count, const char* one, const char* many) {
    return number(count) + " " + (count == 1 ? one : many);
}

// A word of the file as a message quotes it: at most 20 characters, each byte outside
// printable ASCII (and a backslash or a quote) as \xNN.
std::string quoted(std::string_view word) {
    constexpr std::size_t shown = 20;
    std::string text = "'";
    for (const char c : word.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '\'') {
            text += c;
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            text += "\\x";
            text += hex[byte >> 4];
            text += hex[byte & 15];
        }
    }
    if (word.size() > shown) text += "...";
    return text + "'";
}

// The line reads: a zero byte inside one, which ends the text that gatherStuff returns, and
// each line that takes more than one read.
void checkLines(const char* path, std::vector<Finding>& findings) {
    RecordReader file(path);
    char line[tavrolin::lineLimit + 1];
    Count offset = 0;
    Count reads = 0;
    // The line being read: where its second read starts, its first read and its characters.
    Count secondRead = 0;
    Count firstRead = 1;
    Count characters = 0;
    const auto lineDone = [&](bool emptyLast) {
        if (reads > firstRead) {
            std::string message = "a line of " + plural(characters, "character", "characters") + " takes " +
                                  number(reads - firstRead + 1) + " line reads, " + number(firstRead) + " to " +
                                  number(reads);
            if (emptyLast) message += ", the last of them empty";
            findings.push_back({secondRead, false, message + "; read " + number(firstRead + 1) + " starts here"});
        }
        firstRead = reads + 1;
        characters = 0;
    };
    while (file.good()) {
        // A window of windowLimit bytes holds all that a line read looks at, so the read
        // fetches nothing and the bytes stay in place: how far the window moves is how many
        // bytes the read took.
        const char* const start = file.window(RecordReader::windowLimit).data();
        const std::size_t length = tavrolin::readLine(file, line);
        if (file.state() == RecordReader::State::failed) break;
        ++reads;
        const auto taken = static_cast<std::size_t>(file.window(0).data() - start);
        if (const std::size_t text = std::strlen(line); text < length) {
            findings.push_back({offset + text, true,
                                "a zero byte ends line read " + number(reads) + ": gather-stuff " + number(reads) +
                                    " gives only the " + plural(text, "character", "characters") + " before it"});
        }
        if (reads == firstRead) secondRead = offset + taken;
        offset += taken;
        characters += length;
        // A read that takes more than its characters took the line end.
        if (taken > length) lineDone(length == 0);
    }
    lineDone(false);
}

// Skips whitespace as the number read does; returns how many bytes it skipped.
Count skipSpace(RecordReader& file) {
    Count skipped = 0;
    for (;;) {
        const std::string_view bytes = file.window(RecordReader::windowLimit);
        std::size_t at = 0;
        while (at < bytes.size() && tavrolin::isTokenSpace(bytes[at])) ++at;
        file.take(at);
        skipped += at;
        if (at < bytes.size() || bytes.empty()) return skipped;
    }
}

// The whitespace-separated words from the reader's place to the end of the readable text,
// the one that it stands in not counted.
Count wordsAfter(RecordReader& file) {
    Count words = 0;
    bool inWord = true;
    for (;;) {
        const std::string_view bytes = file.window(RecordReader::windowLimit);
        if (bytes.empty()) return words;
        for (const char c : bytes) {
            if (tavrolin::isTokenSpace(c)) {
                inWord = false;
            } else if (!inWord) {
                inWord = true;
                ++words;
            }
        }
        file.take(bytes.size());
    }
}

// The number reads: the first one that fails on a token, which every later read fails with.
void checkNumbers(const char* path, std::vector<Finding>& findings) {
    RecordReader file(path);
    char token[tavrolin::tokenLimit];
    Count offset = 0;
    Count reads = 0;
    while (file.good()) {
        // The read skips no whitespace after this, so it takes exactly its token.
        offset += skipSpace(file);
        const std::string_view ahead = file.window(RecordReader::windowLimit);
        const std::string_view word = ahead.substr(
            0, static_cast<std::size_t>(std::find_if(ahead.begin(), ahead.end(), tavrolin::isTokenSpace) - ahead.begin()));
        const std::size_t size = tavrolin::readNumber(file, token);
        ++reads;
        if (file.state() != RecordReader::State::failed) {
            offset += size;
            continue;
        }
        // A read that fails at the end of the text hides nothing.
        if (ahead.empty()) return;
        std::string message = quoted(word);
        if (size == 0) {
            message += " stops the number reads: number read " + number(reads) + " fails";
        } else {
            char text[tavrolin::maxNumberText];
            const std::string value(text, tavrolin::writeNumberText(tavrolin::numberValue({token, size}), text));
            if (size == tavrolin::tokenLimit)
                message += " reaches " + number(tavrolin::tokenLimit) + " characters";
            else if (std::find_if(token, token + size, tavrolin::isMarker) != token + size)
                message += " holds no digit before its exponent";
            else
                message += " holds no digit";
            message += ": number read " + number(reads) + " fails and leaves " + value;
        }
        if (const Count after = wordsAfter(file); after > 0)
            message += "; the " + plural(after, "token", "tokens") + " after it and every record stored later are never read";
        else
            message += "; no record stored later is ever read";
        findings.push_back({offset, true, message});
        return;
    }
}

struct CloseFile {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// The byte pass: 0x1A and what it hides, CRs with no line feed after them (the line reads
// only), a last record with no line end; and each finding's line and column. The findings
// come in the order of their offsets; those of the pass join them there. False when the file
// cannot be read.
bool checkBytes(const char* path, bool lines, std::vector<Finding>& findings) {
    const std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path, "rb"));
    if (!file) return false;
    std::vector<Finding> found;
    std::size_t next = 0;  // the first finding of the reads without its line yet
    Count offset = 0, line = 1, lineStart = 0;
    const auto place = [&](Finding& finding) {
        finding.line = line;
        finding.column = finding.offset - lineStart + 1;
    };
    const auto add = [&](Count at, bool hides, std::string message) {
        found.push_back({at, hides, std::move(message)});
        place(found.back());
    };
    bool cr = false;  // the byte before was a CR, at offset - 1
    char last = '\n';
    Finding textEnd{0, true, ""};
    Count hiddenLineFeeds = 0;
    bool ended = false;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (got == 0) break;
        for (std::size_t i = 0; i < got; ++i, ++offset) {
            const char c = buffer[i];
            while (next < findings.size() && findings[next].offset <= offset) place(findings[next++]);
            if (ended) {
                hiddenLineFeeds += c == '\n';
                last = c;
            } else {
                if (cr && c != '\n' && lines) add(offset - 1, false, "a CR with no line feed after it stays in the text");
                cr = c == '\r';
                if (c == tavrolin::endOfText) {
                    ended = true;
                    textEnd.offset = offset;
                    place(textEnd);
                    last = '\n';
                    continue;
                }
                last = c;
            }
            if (c == '\n') {
                ++line;
                lineStart = offset + 1;
            }
        }
    }
    if (std::ferror(file.get())) return false;
    while (next < findings.size()) place(findings[next++]);
    if (cr && lines) add(offset - 1, false, "a CR with no line feed after it stays in the text");
    if (ended) {
        const Count hidden = offset - textEnd.offset - 1;
        const Count hiddenLines = hiddenLineFeeds + (last != '\n');
        textEnd.message = "0x1A ends the readable text: ";
        if (hidden > 0)
            textEnd.message += "the " + plural(hidden, "byte", "bytes") + " after it (" +
                                 plural(hiddenLines, "line", "lines") + ") and every record stored later are never read";
        else
            textEnd.message += "no record stored later is ever read";
        found.push_back(textEnd);
    } else if (offset > 0 && last != '\n') {
        add(offset, true, "the last record has no line end: the next record stored joins it");
    }
    findings.insert(findings.end(), found.begin(), found.end());
    return true;
}

}  // namespace

bool tavrolin::tool::checkFindings(const char* path, int kinds, std::vector<Finding>& findings) {
    if (kinds & tavrolin_check_stuff) checkLines(path, findings);
    if (kinds & tavrolin_check_stats) checkNumbers(path, findings);
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    errno = 0;
    if (!checkBytes(path, kinds & tavrolin_check_stuff, findings)) {
        if (errno == 0) errno = EIO;
        return false;
    }
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return a.offset < b.offset; });
    return true;
}

extern "C" int tavrolin_check(const char* path, int kinds) {
    std::vector<Finding> findings;
    if (!tavrolin::tool::checkFindings(path, kinds, findings)) return -1;
    bool hides = false;
    for (const Finding& finding : findings) {
        const std::string line = std::string(path) + ":" + number(finding.line) + ":" + number(finding.column) +
                                 (finding.hides ? ": warning: " : ": note: ") + finding.message;
        if (!tavrolin_put_line(line.data(), line.size())) break;
        hides = hides || finding.hides;
    }
    return hides ? 1 : 0;
}
