// SPDX-License-Identifier: MIT
// The line read: 99-character reads, CR LF folding, the end of the readable text.
#include "line_read.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tavrolin {
namespace {

using State = RecordReader::State;

// One read's text with the reader's state taken straight after it, so a case can tell a last line
// without line end (text, atEnd) from a read that found nothing (empty, failed).
struct Read {
    std::string text;
    State state;
};

// Writes the bytes to a temporary file and makes exactly the given number of reads, going on after
// the end of the text. The result therefore has one entry per read, and callers may index it up to
// that count.
std::vector<Read> readLines(const std::string& bytes, std::size_t reads) {
    test::TempDir dir;
    const std::string path = dir.file("stuff");
    test::writeBytes(path, bytes);
    RecordReader file(path.c_str());
    std::vector<Read> result;
    // One more than the limit, for the zero that ends a full line of 99 characters.
    char line[lineLimit + 1];
    for (std::size_t i = 0; i < reads; ++i) {
        const std::size_t length = readLine(file, line);
        EXPECT_EQ(line[length], '\0');
        // Built from the returned length, not up to the first zero, so a zero byte within a line
        // stays in the comparison.
        result.push_back({std::string(line, length), file.state()});
    }
    return result;
}

// The rule taken one character at a time, for comparison on generated files.
std::vector<std::string> referenceLines(const std::string& bytes, std::size_t reads) {
    std::string text;  // the readable text after the read translation
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
        // Looks one byte ahead and drops a CR only when LF follows: "a\r\r\n" becomes "a\r\n", and
        // a CR before 0x1A or at the end of the bytes stays.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Turns false once a read meets the end of the text; each later read then adds an empty line.
    bool good = true;
    for (std::size_t i = 0; i < reads; ++i) {
        std::string line;
        if (good) {
            while (true) {
                // Tested before the character is looked at, so text[at] stays in range. What was
                // gathered so far is still pushed: "abc" gives "abc", then empty lines.
                if (at == text.size()) {
                    good = false;
                    break;
                }
                if (text[at] == '\n') {
                    ++at;
                    break;
                }
                line += text[at++];
                // Tested after the append, so a line of 99 characters leaves its line feed unread
                // and the next read is empty, while one of 98 takes its line feed along.
                if (line.size() == lineLimit) break;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(LineRead, FollowsTheReadRules) {
    const std::string l99(99, 'a'), l98(98, 'b'), l150(150, 'c');
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Read> reads;
    } cases[] = {
        {"records", "alpha\r\nbeta\r\n",
         {{"alpha", State::good}, {"beta", State::good}, {"", State::failed}}},
        {"150 characters make two reads", l150 + "\r\nnext\r\n",
         {{l150.substr(0, 99), State::good}, {l150.substr(99), State::good}, {"next", State::good}}},
        {"99 characters leave the line end for the next read", l99 + "\r\nnext",
         {{l99, State::good}, {"", State::good}, {"next", State::atEnd}}},
        {"98 characters and CR LF are one read", l98 + "\r\nnext\r\n",
         {{l98, State::good}, {"next", State::good}}},
        {"a lone CR as the 99th character", l98 + "\r\r\nnext",
         {{l98 + "\r", State::good}, {"", State::good}, {"next", State::atEnd}}},
        {"empty lines", "\r\n\r\nx\r\n", {{"", State::good}, {"", State::good}, {"x", State::good}}},
        {"a last line without line end", "abc",
         {{"abc", State::atEnd}, {"", State::failed}, {"", State::failed}}},
        {"a lone CR is kept", "a\rb\r\n", {{"a\rb", State::good}}},
        {"bare line feeds", "a\nb\n", {{"a", State::good}, {"b", State::good}, {"", State::failed}}},
        {"a CR that ends the file", "abc\r", {{"abc\r", State::atEnd}}},
        {"CR CR LF", "a\r\r\n", {{"a\r", State::good}, {"", State::failed}}},
        {"0x1A ends the text", "ab\x1A" "cd\r\n", {{"ab", State::atEnd}, {"", State::failed}}},
        {"0x1A after a CR", "ab\r\x1A\n", {{"ab\r", State::atEnd}}},
        {"0x1A alone", "\x1A", {{"", State::failed}}},
        {"an empty file", "", {{"", State::failed}}},
        {"99 characters end the file", l99, {{l99, State::good}, {"", State::failed}}},
        {"100 characters end the file", l99 + "x", {{l99, State::good}, {"x", State::atEnd}}},
        {"a zero byte is a character", std::string("a\0b\r\n", 5), {{std::string("a\0b", 3), State::good}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Read> got = readLines(c.bytes, c.reads.size());
        // Runs over the expected reads, which are as many as were asked for.
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(got[i].text, c.reads[i].text) << "read " << i + 1;
            EXPECT_EQ(got[i].state, c.reads[i].state) << "read " << i + 1;
        }
    }
}

TEST(LineRead, SkippingTakesWhatReadingTakes) {
    test::TempDir dir;
    const std::string path = dir.file("stuff");
    test::writeBytes(path, std::string(250, 'x') + "\r\nafter\r\n");
    RecordReader file(path.c_str());
    // A null buffer skips: 250 characters go as 99, 99 and 52. The third read must also take the
    // CR LF, or the next line would come out empty instead of "after".
    for (int i = 0; i < 3; ++i) EXPECT_EQ(readLine(file, nullptr), i < 2 ? 99u : 52u);
    char line[lineLimit + 1];
    readLine(file, line);
    EXPECT_STREQ(line, "after");
}

// Lines of every length near the limit, with CR, CR LF and 0x1A falling on every offset
// around the reader's block boundaries.
TEST(LineRead, AgreesWithTheCharacterRuleAcrossBlocks) {
    // A fixed seed, so each run generates the same files and a reported round can be repeated.
    std::mt19937 random(20261222);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n'};
    for (int round = 0; round < 40; ++round) {
        std::string bytes;
        // From 65236 to 65835 bytes, plus 0, 64 or 128 KiB by round, so the ends fall on both
        // sides of a multiple of 64 KiB.
        const std::size_t size = 64 * 1024 - 300 + random() % 600 + (round % 3) * 64 * 1024;
        while (bytes.size() < size) {
            // About a third of the runs have 95 to 102 characters, around the limit of 99; the
            // others have 0 to 19.
            const std::size_t run = random() % 3 == 0 ? 95 + random() % 8 : random() % 20;
            bytes.append(run, static_cast<char>('a' + random() % 26));
            bytes += alphabet[random() % sizeof alphabet];
        }
        // Every fourth round overwrites one of the last 400 bytes, so the text ends early with
        // bytes still behind it.
        if (round % 4 == 3) bytes[bytes.size() - 400 + random() % 400] = '\x1A';
        // 9830 reads for both sides; those past the end of the text must be empty in both.
        const std::size_t reads = 64 * 1024 * 3 / 20;
        const std::vector<Read> got = readLines(bytes, reads);
        const std::vector<std::string> expected = referenceLines(bytes, reads);
        for (std::size_t i = 0; i < reads; ++i) {
            ASSERT_EQ(got[i].text, expected[i]) << "round " << round << ", read " << i + 1;
        }
    }
}

}  // namespace
}  // namespace tavrolin
