// SPDX-License-Identifier: MIT
// The bulk scanners against the simple path: readLine and readNumber one read at a time.
//
// Two levels. The scans of one view (scanLineReads, scanNumberReads) are held to what they claim
// on many short generated texts: the reads they report performed are the simple reads, leaving
// the reader where they say. The gathers, which use the scans over the reader's 64 KiB blocks,
// are compared with loops of simple reads on generated files, with the awkward bytes (CR LF,
// 0x1A, 99-character lines, 20-character tokens, signs, points, markers, words) swept over
// every offset around the first block boundary, which also puts them on every offset of the
// 64-byte mask blocks.
#include "masks/block_masks.h"
#include "masks/find_byte.h"
#include "line_read.h"
#include "scan/line_scan.h"
#include "number_read.h"
#include "number_text.h"
#include "number_value.h"
#include "stats_log.h"
#include "stuff_log.h"
#include "proof/gathered.h"
#include "test_files.h"
#include "scan/number_scan.h"
#include "scan/vector_level.h"
#include "scan/level_scans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace tavrolin {
namespace {

constexpr std::size_t readBlock = 64 * 1024;

// --- The simple path ---------------------------------------------------------------------

std::uint32_t gatheredNumber(const std::string& path, std::size_t count) {
    return std::bit_cast<std::uint32_t>(stats::gather(static_cast<int>(count), path.c_str()));
}

enum Gather { lines = 1, numbers = 2, both = 3 };

// Compares the gathers of each count in counts (from 1) on a file of bytes with the simple
// path: one readLine or readNumber after another, as the gathers read before the scanners.
void compareGathers(const test::TempDir& dir, const std::string& bytes, std::vector<std::size_t> counts,
                    const std::string& what, Gather gathers = both) {
    const std::string path = dir.file("file");
    test::writeBytes(path, bytes);
    std::sort(counts.begin(), counts.end());
    if (gathers & lines) {
        // The text of the last line read, the empty text once the file is not good.
        RecordReader file(path.c_str());
        char line[lineLimit + 1] = "";
        std::size_t done = 0;
        for (const std::size_t count : counts) {
            for (; done < count; ++done) {
                if (!file.good()) line[0] = '\0';
                else readLine(file, line);
            }
            ASSERT_EQ(test::gathered(static_cast<int>(count), path), line) << what << ": gatherStuff(" << count << ")";
        }
    }
    if (gathers & numbers) {
        // The value of the last read that took a token, -1 before any.
        RecordReader file(path.c_str());
        char token[tokenLimit];
        std::size_t size = 0, done = 0;
        for (const std::size_t count : counts) {
            for (; done < count && file.good(); ++done) {
                if (const std::size_t taken = readNumber(file, token); taken > 0) size = taken;
            }
            const float value = size > 0 ? numberValue({token, size}) : -1.0f;
            ASSERT_EQ(gatheredNumber(path, count), std::bit_cast<std::uint32_t>(value))
                << what << ": gatherStats(" << count << ")";
        }
    }
}

// The counts worth gathering in a file of about total reads: the first, those just before and
// after aroundFirst to aroundLast and some between, the last and one past it, one at random.
// A read miscounted anywhere shows in every later count.
std::vector<std::size_t> countsToCheck(std::size_t aroundFirst, std::size_t aroundLast, std::size_t total,
                                       std::mt19937& random) {
    std::vector<std::size_t> counts = {1, aroundFirst > 1 ? aroundFirst - 1 : 1, aroundLast + 1, total, total + 1,
                                       1 + random() % (total + 1)};
    for (int i = 0; i < 4; ++i) counts.push_back(aroundFirst + random() % (aroundLast - aroundFirst + 1));
    return counts;
}

// Filler for the files: items (short lines, or numbers), made once, of which a file takes a
// prefix and pads it to put what follows at an exact position.
class Filler {
public:
    Filler(bool numbers, std::mt19937& random) : numbers_(numbers) {
        while (text_.size() < 2 * readBlock) {
            if (numbers) {
                text_ += std::to_string(random() % 100000) + (random() % 2 ? "\r\n" : " ");
            } else {
                text_.append(1 + random() % 40, static_cast<char>('a' + random() % 26));
                text_ += random() % 4 == 0 ? "\n" : "\r\n";
            }
            ends_.push_back(text_.size());
        }
    }

    // Appends to bytes, up to exactly position at, items that take one read each; returns
    // how many. Lines end with an empty-ish line of the right length, numbers with spaces.
    std::size_t fillTo(std::string& bytes, std::size_t at) const {
        std::size_t items = 0;
        while (items < ends_.size() && bytes.size() + ends_[items] + 64 < at) ++items;
        bytes.append(text_, 0, items > 0 ? ends_[items - 1] : 0);
        if (numbers_) {
            bytes.append(at - bytes.size(), ' ');
            return items;
        }
        bytes.append(at - bytes.size() - 2, 'f');
        bytes += "\r\n";
        return items + 1;
    }

private:
    bool numbers_;
    std::string text_;
    std::vector<std::size_t> ends_;
};

// --- The masks -----------------------------------------------------------------------------

// The masks of a block as the scanners see them, and the masks of both kinds side by side:
// the vector code needs the scanners' own compile options.
struct AllMasks {
    BlockMask lineFeeds;
    TokenMasks token;
};

TAVROLIN_SCAN_CODE_BEGIN
TAVROLIN_SCAN_ENTRY AllMasks masksOf(const char* block) { return {lineFeeds(block), tokenClasses(block)}; }
TAVROLIN_SCAN_CODE_END

#if TAVROLIN_SSE2_MASKS || TAVROLIN_NEON_MASKS
bool same(const AllMasks& a, const AllMasks& b) {
    const TokenMasks &x = a.token, &y = b.token;
    return a.lineFeeds == b.lineFeeds && x.space == y.space && x.digit == y.digit && x.point == y.point &&
           x.marker == y.marker && x.sign == y.sign;
}

AllMasks portableMasksOf(const char* block) { return {portable::lineFeeds(block), portable::tokenClasses(block)}; }

TEST(BlockMasks, VectorsAndPortableAgree) {
    std::mt19937 random(7);
    const std::string likely = "0123456789.eE+- \t\r\n\v\f\x1A" "ax";
    for (int round = 0; round < 20000; ++round) {
        char block[maskBlock];
        for (char& c : block) {
            c = round % 2 == 0 ? static_cast<char>(random()) : likely[random() % likely.size()];
        }
        const AllMasks portable = portableMasksOf(block);
        ASSERT_TRUE(same(masksOf(block), portable)) << "round " << round;
#if TAVROLIN_WIDE_MASKS
        if (offeredLevel() >= VectorLevel::avx2) {
            ASSERT_TRUE(same({Avx2Masks::lineFeeds(block), Avx2Masks::tokenClasses(block)}, portable)) << "AVX2, round " << round;
        }
        if (offeredLevel() >= VectorLevel::avx512) {
            ASSERT_TRUE(same({Avx512Masks::lineFeeds(block), Avx512Masks::tokenClasses(block)}, portable)) << "AVX-512, round " << round;
        }
#endif
    }
}
#endif

#if TAVROLIN_WIDE_MASKS
// The classes that the wide levels keep (as codes) for their checks of whole chunks, against
// those of the portable masks.
bool sameClasses(const KeptCodes& kept, const char* block) {
    const TokenMasks a = kept.token(2), b = portable::tokenClasses(block);
    return a.space == b.space && a.digit == b.digit && a.point == b.point && a.marker == b.marker && a.sign == b.sign;
}

// Every byte value in every place of a block, and random blocks.
TEST(BlockMasks, WideKeptClassesFollowThePortableOnes) {
    if (offeredLevel() == VectorLevel::base) GTEST_SKIP() << "this processor offers no wider vectors";
    std::mt19937 random(8);
    const std::string likely = "0123456789.eE+- \t\r\n\v\f" "ax";
    for (int round = 0; round < 20000 + 3 * 256; ++round) {
        char block[maskBlock];
        for (char& c : block) c = round % 2 == 0 ? static_cast<char>(random()) : likely[random() % likely.size()];
        if (round >= 20000) {
            const int value = (round - 20000) % 256, place = (round - 20000) / 256;
            for (std::size_t i = place; i < maskBlock; i += 3) block[i] = static_cast<char>(value);
        }
        KeptCodes kept;
        Avx2Masks::keepClasses(block, kept, 2);
        ASSERT_TRUE(sameClasses(kept, block)) << "AVX2, round " << round;
        if (offeredLevel() >= VectorLevel::avx512) {
            Avx512Masks::keepClasses(block, kept, 2);
            ASSERT_TRUE(sameClasses(kept, block)) << "AVX-512, round " << round;
        }
    }
}
#endif

// --- Every level ---------------------------------------------------------------------------

// The vector levels that this processor offers, from the build's own up.
std::vector<VectorLevel> offeredLevels() {
    std::vector<VectorLevel> levels{VectorLevel::base};
    if (offeredLevel() >= VectorLevel::avx2) levels.push_back(VectorLevel::avx2);
    if (offeredLevel() >= VectorLevel::avx512) levels.push_back(VectorLevel::avx512);
    return levels;
}

std::string levelName(const testing::TestParamInfo<VectorLevel>& level) {
    return level.param == VectorLevel::base ? "base" : level.param == VectorLevel::avx2 ? "avx2" : "avx512";
}

// The tests of the scans run once at each level offered, the scans using at most that level.
class AtEveryLevel : public testing::TestWithParam<VectorLevel> {
protected:
    void SetUp() override { capVectorLevel(GetParam()); }
    void TearDown() override { capVectorLevel(offeredLevel()); }
};

TEST(BlockMasks, EveryByteValueHasOneClass) {
    for (int value = 0; value < 256; ++value) {
        char block[maskBlock];
        for (char& c : block) c = static_cast<char>(value);
        const AllMasks all = masksOf(block);
        const TokenMasks& m = all.token;
        const auto c = static_cast<char>(value);
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(m.space, space ? ~BlockMask{0} : 0) << value;
        EXPECT_EQ(m.digit, c >= '0' && c <= '9' ? ~BlockMask{0} : 0) << value;
        EXPECT_EQ(m.point, c == '.' ? ~BlockMask{0} : 0) << value;
        EXPECT_EQ(m.marker, c == 'e' || c == 'E' ? ~BlockMask{0} : 0) << value;
        EXPECT_EQ(m.sign, c == '+' || c == '-' ? ~BlockMask{0} : 0) << value;
        EXPECT_EQ(all.lineFeeds, c == '\n' ? ~BlockMask{0} : 0) << value;
    }
}

// The search for one byte finds the first as memchr does, in runs of every length around the
// inline search's blocks and its limit, each run in a block of its own size (so that a read past
// its end is the sanitizers' to see).
TEST(BlockMasks, FindByteFindsTheFirstAsMemchrDoes) {
    for (std::size_t size = 0; size <= 300; ++size) {
        for (const std::size_t at : {size, std::size_t{0}, size / 2, size - 1}) {
            if (size == 0 && at != size) continue;
            std::vector<char> run(size == 0 ? 1 : size, 'a');  // never a null pointer
            if (at < size) run[at] = endOfText;
            if (size > 1 && at + 1 < size) run[size - 1] = endOfText;
            const char* const data = run.data();
            EXPECT_EQ(findByte(data, size, endOfText), std::memchr(data, endOfText, size)) << size << " " << at;
        }
    }
}

// --- One view --------------------------------------------------------------------------------

// Where the reader's cursor is, once its buffer holds the whole file (below one block here).
std::size_t cursorOf(RecordReader& file, std::size_t readable) { return readable - file.window(0).size(); }

// Holds a scan of bytes to its claims for each wanted: the reads it performed are the simple
// reads, each leaving the file good (read(file, text) makes one, keeps its text and says
// whether it took a token or line); they leave the reader where the scan says; the last one's
// characters are where it says; the bytes it says hold no 0x1A hold none.
template <typename Scan, typename Read>
void checkScan(const test::TempDir& dir, const std::string& bytes, std::initializer_list<std::size_t> wanted,
               Scan scan, Read read) {
    const std::string path = dir.file("view");
    test::writeBytes(path, bytes);
    const std::size_t readable = std::min(bytes.find(endOfText), bytes.size());
    for (const std::size_t want : wanted) {
        SCOPED_TRACE("wanted " + std::to_string(want));
        const BulkReads scanned = scan(bytes, want);
        ASSERT_LE(scanned.reads, want);
        RecordReader file(path.c_str());
        file.window(1);  // the first fill takes the whole file
        std::string last;
        for (std::size_t i = 0; i < scanned.reads; ++i) {
            ASSERT_TRUE(read(file, last) && file.good()) << "read " << i + 1 << " of " << scanned.reads;
        }
        ASSERT_EQ(cursorOf(file, readable), scanned.taken);
        ASSERT_LE(scanned.searched, readable);
        if (scanned.reads > 0) {
            ASSERT_EQ(bytes.substr(scanned.lastStart, scanned.lastLength), last);
        }
    }
}

bool simpleLine(RecordReader& file, std::string& text) {
    char line[lineLimit + 1];
    text.assign(line, readLine(file, line));
    return true;
}

bool simpleToken(RecordReader& file, std::string& text) {
    char token[tokenLimit];
    text.assign(token, readNumber(file, token));
    return !text.empty();
}

void checkLineScan(const test::TempDir& dir, const std::string& bytes, std::initializer_list<std::size_t> wanted) {
    // At the level that the test has set, whatever the size of the view.
    const auto scan = [](std::string_view view, std::size_t count) { return scanLineReadsAt(vectorLevel(), view, count); };
    checkScan(dir, bytes, wanted, scan, simpleLine);
    // It stops short of the wanted reads only where the view leaves the next one undecided.
    if (bytes.find(endOfText) != bytes.npos) return;
    for (const std::size_t want : wanted) {
        const BulkReads scanned = scanLineReads(bytes, want);
        const std::string_view rest = std::string_view(bytes).substr(scanned.taken);
        if (scanned.reads < want) {
            ASSERT_TRUE(rest.find('\n') == rest.npos && rest.size() < lineLimit + 2);
        }
    }
}

void checkNumberScan(const test::TempDir& dir, const std::string& bytes, std::initializer_list<std::size_t> wanted) {
    const auto scan = [](std::string_view view, std::size_t count) { return scanNumberReadsAt(vectorLevel(), view, count); };
    checkScan(dir, bytes, wanted, scan, simpleToken);
}

class LineScan : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(, LineScan, testing::ValuesIn(offeredLevels()), levelName);

TEST_P(LineScan, ClaimsOnlyWhatTheLineReadDoes) {
    test::TempDir dir;
    std::mt19937 random(99);
    const std::string lineEnds[] = {"\r\n", "\n", "\r\r\n", "\r", ""};
    for (int round = 0; round < 1500; ++round) {
        std::string bytes;
        const std::size_t size = random() % 700;
        while (bytes.size() < size) {
            const std::size_t run = random() % 3 == 0 ? 95 + random() % 10 : random() % (round % 2 ? 30 : 250);
            bytes.append(run, static_cast<char>('a' + random() % 26));
            bytes += lineEnds[random() % 5];
        }
        // Sometimes a 0x1A, where the readable text ends.
        if (round % 5 == 2 && !bytes.empty()) bytes[random() % bytes.size()] = endOfText;
        SCOPED_TRACE("round " + std::to_string(round));
        checkLineScan(dir, bytes, {1, 2, 1 + random() % 12, 1000});
    }
}

// Texts of plain tokens and of the forms around them, in random whitespace.
std::string randomNumberText(std::mt19937& random, std::size_t size, bool plainOnly) {
    static const std::string odd[] = {
        "1.2.3", "5-3", "1e+-5", "1e5.5", "5e", "5e+", "1E-7", ".5", "5.", "-.5", "+8", "1e5+3",
        "1234567890123456789", "-123456789012345678", "0.000000000000000001", "e5", "-", "+", ".",
        "-.", "+-5", "-.e5", "1e5e6", "12abc", "abc", "12345678901234567890", "1234567890123456789012345",
        "5.e3", ".e3", "-e3", "1..2", "1ee2", "\xff", std::string(1, '\0'),
    };
    static const char* const spaces[] = {" ", "\r\n", "\t", "\n", "\v", "\f", "\r", "  \r\n\r\n"};
    std::string bytes;
    while (bytes.size() < size) {
        if (!plainOnly && random() % 6 == 0) {
            bytes += odd[random() % (sizeof odd / sizeof odd[0])];
        } else {
            char text[maxNumberText];
            const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
            bytes.append(text, writeNumberText(value, text));
        }
        bytes += spaces[random() % (sizeof spaces / sizeof spaces[0])];
    }
    return bytes;
}

class NumberScan : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(, NumberScan, testing::ValuesIn(offeredLevels()), levelName);

TEST_P(NumberScan, ClaimsOnlyWhatTheNumberReadDoes) {
    test::TempDir dir;
    std::mt19937 random(101);
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = randomNumberText(random, random() % 400, round % 3 == 0);
        // Sometimes no whitespace at the end, so that the last token goes on beyond the view.
        if (round % 4 == 1) {
            while (!bytes.empty() && isTokenSpace(bytes.back())) bytes.pop_back();
        }
        if (round % 5 == 2 && !bytes.empty()) bytes[random() % bytes.size()] = endOfText;
        SCOPED_TRACE("round " + std::to_string(round));
        checkNumberScan(dir, bytes, {1, 1 + random() % 20, 1000});
    }
}

// Every token form placed on every offset of a mask block, whole runs of plain tokens before.
TEST_P(NumberScan, TakesPlainTokensAtEveryOffset) {
    test::TempDir dir;
    const std::string forms[] = {"1.23457e+006", "-1e-005", "0", "1234567890123456789", "5.", ".5", "5e+",
                                 "1E5", "+7", "1.2.3", "5-3", "-", "12345678901234567890", "x"};
    for (const std::string& form : forms) {
        for (std::size_t offset = 0; offset < maskBlock + 16; ++offset) {
            std::string bytes(offset, ' ');
            for (std::size_t i = 1; i < offset; i += 3) bytes[i - 1] = '7';
            bytes += form + " 9\r\n";
            SCOPED_TRACE(form + " at " + std::to_string(offset));
            checkNumberScan(dir, bytes, {1000});
            const BulkReads scanned = scanNumberReadsAt(vectorLevel(), bytes, 1000);
            // All plain: the scan reads everything but nothing beyond the view's last whitespace.
            if (form == "1.23457e+006" || form == "0" || form == "5." || form == "1234567890123456789") {
                EXPECT_EQ(scanned.taken, bytes.size() - 2);
                EXPECT_FALSE(scanned.blocked);
            }
        }
    }
}

// Runs of digits near the length limit, a token and a run of 15 to 21 of them, in every place
// across a block boundary: the limit's check of a block looks back into the block before.
TEST_P(NumberScan, RunsNearTheLimitAcrossBlocks) {
    for (std::size_t length = 15; length <= 21; ++length) {
        for (std::size_t start = 2 * maskBlock - 24; start <= 2 * maskBlock + 4; ++start) {
            std::string bytes(start, ' ');
            bytes[start - 3] = '5';
            bytes += std::string(length, '7') + " 6 ";
            bytes.append(3 * maskBlock - bytes.size(), ' ');
            const BulkReads scanned = scanNumberReadsAt(vectorLevel(), bytes, 1000);
            SCOPED_TRACE("length " + std::to_string(length) + ", start " + std::to_string(start));
            EXPECT_EQ(scanned.reads, length < tokenLimit ? 3u : 1u);
            EXPECT_EQ(scanned.blocked, length >= tokenLimit);
        }
    }
}

// The wide levels check whole chunks of 64 blocks at once, a block a vector lane: each form
// that breaks a run, a long run and a token near the limit, swept over a chunk's boundary and
// a lane group's, after plain numbers, with a plain number and nothing else after them.
TEST_P(NumberScan, FormsAcrossChunkBoundaries) {
    test::TempDir dir;
    std::string filler;
    for (int i = 0; filler.size() < 3 * 4096; ++i) filler += (i % 3 == 0 ? "-1.5e-07" : i % 3 == 1 ? "42" : "3.25e+011") + std::string("\r\n");
    const std::string forms[] = {"1.2.3", "1e5e6", "1e5.5", "5-3", "5.", "1.5e+7", "123456789012345678", "1234567890123456789",
                                 "12345678901234567890", "1234567890123456789012345", "x"};
    // The boundary between the first two chunks, and two within the second.
    for (const std::size_t boundary : {std::size_t{4096}, std::size_t{4096 + 8 * maskBlock}, std::size_t{8192 - maskBlock}}) {
        for (const std::string& form : forms) {
            for (std::size_t at = boundary - form.size() - 2; at <= boundary + 2; ++at) {
                std::string bytes = filler.substr(0, at);
                bytes.back() = ' ';
                bytes += form + " 7\r\n";
                bytes += filler.substr(0, 5000);
                SCOPED_TRACE(form + " at " + std::to_string(at));
                checkNumberScan(dir, bytes, {1000, 100000});
            }
        }
    }
}

// The last token taken followed by whitespace up to and past block boundaries, then a token
// that stops the scan or the end of the view: the last run taken ends blocks before the scan stops.
TEST_P(NumberScan, LastTokenBlocksBeforeTheStop) {
    test::TempDir dir;
    for (const char* after : {"x", "", "7"}) {
        for (std::size_t lead = maskBlock - 12; lead <= maskBlock; ++lead) {
            for (const std::size_t spaces : {std::size_t{1}, std::size_t{2}, maskBlock, 2 * maskBlock + 1}) {
                const std::string bytes = "1" + std::string(lead - 7, ' ') + "-2.5e3" + std::string(spaces, '\n') + after;
                SCOPED_TRACE("lead " + std::to_string(lead) + ", spaces " + std::to_string(spaces) + ", then \"" + after + "\"");
                checkNumberScan(dir, bytes, {1, 2, 3, 1000});
            }
        }
    }
}

// --- Whole files across the reader's blocks -----------------------------------------------------

// Lines with every awkward end, swept so that each of their bytes meets the first block
// boundary and every mask-block offset.
class Gathers : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(, Gathers, testing::ValuesIn(offeredLevels()), levelName);

TEST_P(Gathers, LinesAcrossTheBlockBoundary) {
    test::TempDir dir;
    std::mt19937 random(2024);
    const std::string feature = std::string(99, 'a') + "\r\n" + std::string(98, 'b') + "\r\r\n" + "x\ry\n" +
                                std::string(100, 'c') + "\n" + std::string(197, 'd') + "\r\n\r\n" +
                                std::string(98, 'e') + "\r\n" + "\n\r\n" + std::string(99, 'g') + "\n";
    const std::size_t featureReads = 2 + 2 + 1 + 2 + 2 + 1 + 1 + 2 + 2;
    const Filler filler(false, random);
    for (std::size_t at = readBlock - feature.size() - 2; at <= readBlock + 2; ++at) {
        std::string bytes;
        const std::size_t before = filler.fillTo(bytes, at);
        bytes += feature;
        // Enough lines after it that gathering the last takes the feature in bulk.
        const std::size_t total = before + featureReads + filler.fillTo(bytes, bytes.size() + 9000);
        compareGathers(dir, bytes, countsToCheck(before, before + featureReads + 1, total, random),
                       "feature at " + std::to_string(at), lines);
    }
}

// 0x1A ends the readable text wherever it falls; so does the end of the file.
TEST_P(Gathers, EndOfTextAcrossTheBlockBoundary) {
    test::TempDir dir;
    std::mt19937 random(1);
    const std::string ends[] = {std::string(120, 'z') + "\x1A" "after\r\n", "12 ab\r\x1A\n3\r\n", "7\r\n\x1A",
                                std::string(99, 'y') + "\r", "4.5e"};
    const Filler filler(false, random);
    for (const std::string& end : ends) {
        for (std::size_t at = readBlock - end.size() - 2; at <= readBlock + 2; ++at) {
            std::string bytes;
            const std::size_t before = filler.fillTo(bytes, at);
            bytes += end;
            compareGathers(dir, bytes, countsToCheck(before, before + 5, before + 5, random),
                           "end at " + std::to_string(at));
        }
    }
}

// The wider levels find 0x1A in the pass that counts line feeds: at either end of a 64-byte
// block, and of a chunk of 64 blocks, in the first read and within a later one, where the
// counts before and past it take the chunks in bulk.
TEST_P(Gathers, EndOfTextWithinBulkScannedLines) {
    test::TempDir dir;
    std::mt19937 random(26);
    const Filler filler(false, random);
    for (const std::size_t base : {std::size_t{2048}, std::size_t{4096}, readBlock / 2, readBlock + 8192}) {
        for (const std::size_t at : {base - 1, base, base + 1, base + 63, base + 64}) {
            std::string bytes;
            const std::size_t before = filler.fillTo(bytes, at);
            bytes += "\x1A" "more\r\n";
            filler.fillTo(bytes, bytes.size() + 9000);
            compareGathers(dir, bytes, countsToCheck(before - 3, before + 2, before + 40, random),
                           "0x1A at " + std::to_string(at), lines);
        }
    }
}

// The number gather leaves 0x1A to its scan too, which stops before it: right after a token
// or after its whitespace, at either end of a 64-byte block, within the first read, at its end
// and within a later one, where the counts before and past it take the blocks in bulk.
TEST_P(Gathers, EndOfTextWithinBulkScannedNumbers) {
    test::TempDir dir;
    std::mt19937 random(27);
    const Filler filler(true, random);
    for (const std::string& end : {std::string("12"), std::string("12 "), std::string("12\r\n")}) {
        for (const std::size_t base : {std::size_t{4096}, readBlock, readBlock + 8192}) {
            for (const std::size_t at : {base - 1, base, base + 1, base + 63, base + 64}) {
                std::string bytes;
                const std::size_t before = filler.fillTo(bytes, at - end.size());
                bytes += end + "\x1A" "7 8\r\n";
                filler.fillTo(bytes, bytes.size() + 9000);
                compareGathers(dir, bytes, countsToCheck(before - 3, before + 3, before + 40, random),
                               "0x1A after \"" + end + "\" at " + std::to_string(at), numbers);
            }
        }
    }
}

// Numbers of every odd form that does not stop the reading, swept over the first block
// boundary, and after them each form that stops it, swept over the boundary in turn.
TEST_P(Gathers, NumbersAcrossTheBlockBoundary) {
    test::TempDir dir;
    std::mt19937 random(3);
    const std::string passing = "1.2.3\t5-3\v1e+-5\f1e5.5 5e\r\n5e+ 1E-7\r.5 5. -.5 +8 1e5+3 "
                                "1234567890123456789\r\n-0.000000000000000 2.5\r\n";
    const std::size_t passingReads = 19;
    const Filler filler(true, random);
    for (std::size_t at = readBlock - passing.size() - 2; at <= readBlock + 2; ++at) {
        std::string bytes;
        const std::size_t before = filler.fillTo(bytes, at);
        bytes += passing + "7 8\r\n";
        compareGathers(dir, bytes, countsToCheck(before, before + passingReads + 2, before + passingReads + 2, random),
                       "passing forms at " + std::to_string(at), numbers);
    }
    const std::string failing[] = {"abc", "-", "e5", "12345678901234567890", "+-5", "1e5e6", "-.e5", "5\x1A" "6"};
    for (const std::string& form : failing) {
        for (std::size_t at = readBlock - form.size() - 3; at <= readBlock + 3; ++at) {
            std::string bytes;
            const std::size_t before = filler.fillTo(bytes, at - 2);
            bytes += "4 " + form + "\r\n7\r\n";
            compareGathers(dir, bytes, countsToCheck(before, before + 4, before + 4, random),
                           form + " at " + std::to_string(at), numbers);
        }
    }
}

// Random files over several blocks: lines of every length near the limit and random ends.
TEST_P(Gathers, RandomLineFiles) {
    test::TempDir dir;
    std::mt19937 random(77);
    const std::string lineEnds[] = {"\r\n", "\r\n", "\n", "\r\r\n", "\r"};
    for (int round = 0; round < 24; ++round) {
        std::string bytes;
        const std::size_t size = readBlock * (1 + round % 3) - 300 + random() % 600;
        std::size_t lines = 0;
        while (bytes.size() < size) {
            const std::size_t kind = random() % 8;
            const std::size_t run = kind == 0 ? 95 + random() % 10 : kind == 1 ? random() % 2000 : random() % 90;
            bytes.append(run, static_cast<char>('a' + random() % 26));
            bytes += lineEnds[random() % 5];
            ++lines;
        }
        if (round % 5 == 4) bytes[bytes.size() - 1 - random() % 5000] = '\x1A';
        std::vector<std::size_t> counts = countsToCheck(1, 3, lines, random);
        for (int i = 0; i < 40; ++i) counts.push_back(1 + random() % (lines + 40));
        compareGathers(dir, bytes, counts, "round " + std::to_string(round));
    }
}

// Random files of numbers over several blocks, mostly plain with odd forms now and then.
TEST_P(Gathers, RandomNumberFiles) {
    test::TempDir dir;
    std::mt19937 random(78);
    for (int round = 0; round < 16; ++round) {
        // Mostly plain numbers, so that the reading goes far before a form that fails.
        std::string bytes = randomNumberText(random, readBlock * (1 + round % 3) + random() % 600, true);
        const std::size_t numbers = bytes.size() / 8;
        for (int odd = 0; odd < 6; ++odd) {
            const std::string odds[] = {" 1.2.3 ", " 5-3 ", " 1e+-5 ", " 5e ", " 1E5.5 ", " -.5 ", "\t+8\v"};
            bytes.insert(bytes.size() * (odd + 1) / 8, odds[random() % 7]);
        }
        if (round % 3 == 2) bytes.insert(bytes.size() - 1 - random() % 8000, " -");
        if (round % 4 == 3) bytes[bytes.size() - 1 - random() % 5000] = '\x1A';
        std::vector<std::size_t> counts = countsToCheck(1, 3, numbers, random);
        for (int i = 0; i < 40; ++i) counts.push_back(1 + random() % (numbers + 40));
        compareGathers(dir, bytes, counts, "round " + std::to_string(round));
    }
}

// --- The levels against each other ------------------------------------------------------------

// A random file for the comparison of levels: lines of every length (long ones beyond the read
// limit), plain and odd tokens, CR and line feeds at the ends of 64-byte blocks, sometimes a
// 0x1A; its size near a 64-byte, 4 KiB or 64 KiB boundary, or anywhere below 70 KiB.
std::string levelFile(std::mt19937& random, bool numbers) {
    const std::size_t boundaries[] = {64 * (2 + random() % 60), 4096 * (1 + random() % 4), readBlock};
    const std::size_t kind = random() % 8;
    const std::size_t size = kind < 3 ? boundaries[kind] - 8 + random() % 17 : 1 + random() % (kind == 3 ? 70 * 1024 : 8192);
    const std::string odd[] = {"1.2.3", "5-3", "1e+-5", "5e", "1E5.5", "-.5", "+", ".", "e5", "12345678901234567890123", "-", "1e", "0x1F", "abc", "1:2", "3/4", "E", ",5", "4,"};
    const std::string spaces[] = {" ", "\r\n", "\n", "\t", "\v", "\f", "\r", "  \r\n\r\n"};
    std::string bytes;
    while (bytes.size() < size) {
        const std::size_t pick = random() % 100;
        if (pick < 3) {
            // A CR, or a CR LF, on the last bytes of a 64-byte block.
            bytes.append((64 + (random() % 2 ? 63 : 62) - bytes.size() % 64) % 64, 'c');
            bytes += random() % 2 ? "\r" : "\r\n";
        } else if (!numbers) {
            const std::size_t length = pick < 10 ? 95 + random() % 10 : pick < 14 ? random() % 700 : random() % 60;
            bytes.append(length, static_cast<char>('a' + random() % 26));
            bytes += random() % 4 == 0 ? "\n" : "\r\n";
        } else {
            if (pick < 6) {
                bytes += odd[random() % std::size(odd)];
            } else {
                char text[maxNumberText];
                const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
                bytes.append(text, writeNumberText(std::isfinite(value) ? value : 1.5f, text));
            }
            bytes += spaces[random() % (pick < 50 ? 2 : std::size(spaces))];
        }
    }
    bytes.resize(size);
    if (random() % 10 == 0) bytes[random() % size] = '\x1A';
    return bytes;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define TAVROLIN_SLOW_TESTS 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define TAVROLIN_SLOW_TESTS 1
#  endif
#endif
// The files compared: fewer in the sanitizers' builds, whose checks cost several times the
// time (the full count runs in every other build).
#if TAVROLIN_SLOW_TESTS
constexpr int levelFiles = 2000;
#else
constexpr int levelFiles = 20000;
#endif

// Every gather of many random files gives the same at every level as at the build's own.
TEST(Levels, RandomFilesGatherAlike) {
    if (offeredLevel() == VectorLevel::base) GTEST_SKIP() << "this processor offers no wider vectors";
    test::TempDir dir;
    std::mt19937 random(18);
    const std::vector<VectorLevel> levels = offeredLevels();
    std::size_t compared = 0;
    for (int round = 0; round < levelFiles; ++round) {
        const bool numbers = round % 2 == 0;
        const std::string bytes = levelFile(random, numbers);
        // A new file each time: a file emptied and written again goes to the disk at once.
        const std::string path = dir.file("file" + std::to_string(round));
        test::writeBytes(path, bytes);
        // A count within the file, and one past its end.
        const int counts[] = {static_cast<int>(1 + random() % (bytes.size() / 8 + 2)), static_cast<int>(bytes.size())};
        for (const int count : counts) {
            std::string first;
            for (const VectorLevel level : levels) {
                capVectorLevel(level);
                std::string gathered;
                if (numbers) {
                    gathered = std::to_string(gatheredNumber(path, static_cast<std::size_t>(count)));
                } else {
                    const char* block = stuff::gather(count, path.c_str());
                    gathered = block;
                    std::free(const_cast<char*>(block));
                }
                if (level == VectorLevel::base) {
                    first = gathered;
                } else {
                    ++compared;
                    ASSERT_EQ(gathered, first) << "round " << round << ", count " << count << ", level " << static_cast<int>(level);
                }
            }
        }
        std::remove(path.c_str());
    }
    capVectorLevel(offeredLevel());
    EXPECT_GT(compared, 0u);
}

}  // namespace
}  // namespace tavrolin
