// SPDX-License-Identifier: MIT
// The gathers against the reference reader on files larger than the fuzz targets reach:
// soups of the bytes that the readers decide on, across several of the reader's fetches.
#include "gathered.h"
#include "reference_reader.h"
#include "stats_log.h"
#include "stuff_log.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace tavrolin {
namespace {

using test::gathered;

// [sign] digits [point digits] [marker [sign] digits]: up to 19 characters, taken whole, but
// one in thousands longer, which ends the number reads there.
std::string numberToken(std::mt19937& random) {
    auto digits = [&](std::size_t most) {
        std::string some;
        for (std::size_t n = 1 + random() % most; n > 0; --n) some += static_cast<char>('0' + random() % 10);
        return some;
    };
    std::string token = random() % 4 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
    token += digits(random() % 3000 == 0 ? 30 : 7);
    if (random() % 2 == 0) {
        // Appended on its own: GCC 12 at -O3 warns falsely (-Wrestrict) of an overlapping copy
        // in "." + std::string.
        token += '.';
        token += digits(4);
    }
    if (random() % 3 == 0) token += std::string(random() % 2 ? "e" : "E") + (random() % 2 ? "-" : "") + digits(3);
    return token;
}

TEST(Oracle, GathersAgreeWithTheReferenceOnLargeSoups) {
    const std::string soup = std::string("\r\r\n\n\x1A") + "0123456789+-.eE  \t\v\fxy";
    std::mt19937 random(20261223);
    test::TempDir dir;
    const std::string path = dir.file("soup");
    for (int round = 0; round < 12; ++round) {
        // Runs of one kind of byte, so that long lines, long tokens and long stretches of
        // whitespace all occur; or, in every other round, tokens that the number read accepts,
        // so that its reads go on across the whole file too. 0x1A only near the end.
        std::string bytes;
        const std::size_t size = 64 * 1024 * (1 + round % 3) - 200 + random() % 400;
        while (bytes.size() < size) {
            if (round % 2 == 1) {
                bytes += numberToken(random);
                bytes.append(1 + random() % 3, " \t\v\f\r\n\r\n"[random() % 8]);
                continue;
            }
            const char c = soup[random() % soup.size()];
            bytes.append(random() % 4 == 0 ? 1 + random() % 120 : 1, c == '\x1A' ? ' ' : c);
        }
        if (round % 4 == 3) bytes[bytes.size() - 1 - random() % 300] = '\x1A';
        test::writeBytes(path, bytes);
        const reference::Gathers expected = reference::gathersUpTo(bytes, 1 << 30);
        const auto reads = static_cast<int>(expected.lines.size());
        EXPECT_GT(reads, 1000) << "round " << round;
        for (int count = 1; count <= reads + 1; count += 1 + static_cast<int>(random() % 97)) {
            ASSERT_EQ(gathered(count, path), expected.line(count)) << "round " << round << ", count " << count;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(stats::gather(count, path.c_str())),
                      std::bit_cast<std::uint32_t>(expected.value(count)))
                << "round " << round << ", count " << count;
        }
    }
}

}  // namespace
}  // namespace tavrolin
