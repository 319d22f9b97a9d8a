// SPDX-License-Identifier: MIT
// Counts and sizes at their limits: each call returns what the rules say, and a count far
// beyond a file's records does no work past its end (a hang would meet the test's timeout).
#include "module.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavrolin::test {
namespace {

class Limits : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()); }

    // Each count on the file at path, and the text or value that it must give.
    void expectStuff(const std::vector<std::pair<int, std::string>>& gathers) const {
        for (const auto& [count, text] : gathers) EXPECT_TRUE(lib.gatherStuff(count, path) == text) << count;
    }
    void expectStats(const std::vector<std::pair<int, float>>& gathers) const {
        for (const auto& [count, value] : gathers) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(lib.gatherStats(count, path)), std::bit_cast<std::uint32_t>(value))
                << count;
        }
    }

    const Module& lib = module();
    TempDir dir;
    const std::string path = dir.file("log");
};

// Counts of none, less than none, and the extremes of int, on a file of records.
TEST_F(Limits, CountsAtTheirExtremes) {
    lib.storeStuff("1.5 alpha", path);
    lib.storeStuff("2.5", path);
    expectStuff({{0, ""}, {-1, ""}, {INT_MIN, ""}, {1, "1.5 alpha"}, {2, "2.5"}, {3, ""}, {INT_MAX, ""}});
    expectStats({{0, -1.0f}, {-1, -1.0f}, {INT_MIN, -1.0f}, {1, 1.5f}, {2, 1.5f}, {INT_MAX, 1.5f}});
}

// 64 MB in one record, with line feeds and 0x1A in it: stored whole, translated, read back.
TEST_F(Limits, TextOf64MB) {
    // 16384 lines of 4095 characters and a line feed, but the last of 4096 characters, and
    // every 256th with a 0x1A in it: 42 reads each, 41 of 99 characters and one of the rest.
    std::string text, stored;
    for (int line = 0; line < 16384; ++line) {
        std::string characters(line == 16383 ? 4096 : 4095, 'q');
        if (line % 256 == 0) characters[77] = '\x1A';
        text += characters + (line == 16383 ? "" : "\n");
        if (line % 256 == 0) characters.erase(77, 1);
        stored += characters + "\r\n";
    }
    ASSERT_EQ(text.size(), std::size_t{64} << 20);
    lib.storeStuff(text, path);
    lib.storeStuff("next", path);
    EXPECT_TRUE(readBytes(path) == stored + "next\r\n");
    const int reads = 16384 * 42;
    expectStuff({{reads, std::string(4096 - 41 * 99, 'q')}, {reads + 1, "next"}, {reads + 2, ""}, {INT_MAX, ""}});
    expectStats({{INT_MAX, -1.0f}});
}

// One line of 100 MB with no line end: 99 characters a read, up to the end of the file.
TEST_F(Limits, LineOf100MBWithoutLineEnd) {
    constexpr int size = 100'000'000;  // 1010101 reads of 99, and one of 1
    writeBytes(path, std::string(size - 1, ' ') + "7");
    expectStuff({{1, std::string(99, ' ')}, {1010101, std::string(99, ' ')}, {1010102, "7"}, {1010103, ""}, {INT_MAX, ""}});
    expectStats({{1, 7.0f}, {INT_MAX, 7.0f}});
}

TEST_F(Limits, FileOfOnlyEndOfText) {
    writeBytes(path, "\x1A");
    expectStuff({{1, ""}, {INT_MAX, ""}});
    expectStats({{1, -1.0f}, {INT_MAX, -1.0f}});
}

// Ten million blank lines, then one record.
TEST_F(Limits, TenMillionBlankLines) {
    std::string bytes(20'000'000, '\n');
    for (std::size_t at = 0; at < bytes.size(); at += 2) bytes[at] = '\r';
    writeBytes(path, bytes + "7\r\n");
    expectStuff({{10'000'001, "7"}, {10'000'002, ""}, {INT_MAX, ""}});
    expectStats({{1, 7.0f}, {INT_MAX, 7.0f}});
}

}  // namespace
}  // namespace tavrolin::test
