// SPDX-License-Identifier: MIT
// The number read: whitespace, the token rules, and the states that reads leave.
#include "number_read.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrolin {
namespace {

using State = RecordReader::State;

// One expected read: the characters it hands back and the state it leaves the reader in. A failed
// read can still hand back characters, as the lone sign in "5\r\n-\r\n7\r\n" does, so both are
// listed.
struct Read {
    std::string token;
    // For a read that succeeds, good means that something follows the token, even a letter as in
    // "12abc"; atEnd means that the token ran up to the end of the text or to 0x1A.
    State state;
};

TEST(NumberRead, FollowsTheTokenRules) {
    const std::string digits25 = "1234567890123456789012345";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Read> reads;
    } cases[] = {
        {"records", "2.5\r\n100\r\n", {{"2.5", State::good}, {"100", State::good}, {"", State::failed}}},
        {"several on a line", "1 2 3", {{"1", State::good}, {"2", State::good}, {"3", State::atEnd}, {"", State::failed}}},
        {"every kind of whitespace", " \t\v\f\r\n\r 7 ", {{"7", State::good}, {"", State::failed}}},
        {"a word fails the read and all after it", "1\r\nabc\r\n3\r\n",
         {{"1", State::good}, {"", State::failed}, {"", State::failed}}},
        {"a lone sign takes the sign and fails", "5\r\n-\r\n7\r\n", {{"5", State::good}, {"-", State::failed}, {"", State::failed}}},
        {"a word after digits stays for the next read", "12abc", {{"12", State::good}, {"", State::failed}}},
        {"a second point starts the next token", "1.2.3", {{"1.2", State::good}, {".3", State::atEnd}}},
        {"a second marker starts the next token", "1e5e6", {{"1e5", State::good}, {"e6", State::failed}}},
        {"a point after the marker ends the token", "1e5.5", {{"1e5", State::good}, {".5", State::atEnd}}},
        {"signs after the marker until its digits", "1e+-5-", {{"1e+-5", State::good}, {"-", State::failed}}},
        {"a sign after the first character ends the token", "+-5", {{"+", State::failed}}},
        {"a marker with no digits", "5e ", {{"5e", State::good}, {"", State::failed}}},
        {"no mantissa digit", "-.e5", {{"-.e5", State::failed}}},
        {"25 digits: 20 taken, and the read fails", digits25, {{digits25.substr(0, 20), State::failed}, {"", State::failed}}},
        {"19 characters at the end of the text", std::string(19, '9'), {{std::string(19, '9'), State::atEnd}}},
        {"20 characters at the end of the text", std::string(20, '9'), {{std::string(20, '9'), State::failed}}},
        {"0x1A ends the text", "7\x1A 8", {{"7", State::atEnd}, {"", State::failed}}},
        {"an empty file", "", {{"", State::failed}}},
        {"only whitespace", " \r\n ", {{"", State::failed}}},
        {".5 and 5.", ".5 5.", {{".5", State::good}, {"5.", State::atEnd}}},
        {"every part in its place", "-1.5e-3 +.5E+07 5.e3", {{"-1.5e-3", State::good}, {"+.5E+07", State::good}, {"5.e3", State::atEnd}}},
        {"a marker with no mantissa before it", "-e5", {{"-e5", State::failed}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string path = dir.file("stats");
        test::writeBytes(path, c.bytes);
        RecordReader file(path.c_str());
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            char token[tokenLimit];
            const std::size_t size = readNumber(file, token);
            EXPECT_EQ(std::string(token, size), c.reads[i].token) << "read " << i + 1;
            EXPECT_EQ(file.state(), c.reads[i].state) << "read " << i + 1;
        }
    }
}

// Tokens that straddle the reader's block boundary are taken whole.
TEST(NumberRead, TokensAcrossBlocks) {
    test::TempDir dir;
    const std::string path = dir.file("stats");
    std::string bytes;
    std::vector<std::string> tokens;
    // Tokens such as "0.0e-0", "7919.1e-1" and "15838.2e-2" vary in length, so they fall unevenly
    // across the text; none exceeds 13 characters, well below the 20 at which a read fails.
    for (int i = 0; bytes.size() < 200000; ++i) {
        tokens.push_back(std::to_string(i * 7919 % 100003) + "." + std::to_string(i % 97) + "e-" + std::to_string(i % 13));
        bytes += tokens.back() + (i % 3 == 0 ? "\r\n" : " ");
    }
    test::writeBytes(path, bytes);
    RecordReader file(path.c_str());
    for (const std::string& expected : tokens) {
        char token[tokenLimit];
        const std::size_t size = readNumber(file, token);
        // One wrong split would shift the tokens that follow, so the first mismatch ends the test.
        ASSERT_EQ(std::string(token, size), expected);
    }
}

}  // namespace
}  // namespace tavrolin
