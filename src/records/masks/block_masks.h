// SPDX-License-Identifier: MIT
// The masks of 64-byte blocks with the build's own vectors (masks/mask_build.h): the line
// feeds and number classes of a block, the tally of line feeds, and the kept classes of a
// chunk, as BaseMasks gives them to the scanners (scan/line_scan.cpp, scan/number_scan.cpp).
#ifndef TAVROLIN_MASKS_BLOCK_MASKS_H
#define TAVROLIN_MASKS_BLOCK_MASKS_H

#include "masks/mask_bits.h"
#include "masks/neon_masks.h"
#include "masks/portable_masks.h"
#include "masks/sse2_masks.h"
#include "number_chars.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

// The masks of a block with the build's own vectors.
#if TAVROLIN_SSE2_MASKS
[[gnu::always_inline]] inline BlockMask lineFeeds(const char* block) noexcept { return sse2::lineFeeds(block); }
[[gnu::always_inline]] inline TokenMasks tokenClasses(const char* block) noexcept { return sse2::tokenClasses(block); }

// The line feeds of consecutive blocks, and how many they hold in all.
class LineFeedTally {
public:
    [[gnu::always_inline]] LineFeedTally() noexcept : sums_(_mm_setzero_si128()) {}
    [[gnu::always_inline]] BlockMask lineFeeds(const char* block) noexcept {
        const Compares found = compare(block, sums_);
        return sse2::gather(found.a, found.b, found.c, found.d);
    }
    [[gnu::always_inline]] std::size_t count() const noexcept {
        return static_cast<std::size_t>(_mm_cvtsi128_si32(sums_)) +
               static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums_, 8)));
    }
#if TAVROLIN_HALF_MASK_LINES
    // Tallies the line feeds of the whole blocks of size bytes at blocks, and measures the
    // lines in them. last: the bytes of the line that runs into the first block, and on return
    // those of the line that runs on past the last one. The result: the most bytes that a line
    // has before a line feed, or before the end of the last block.
    // For 32-bit code, whose 64-bit masks take register pairs (and a branch on each half for a
    // count of zeros), a half block at a time, without branches: a half's mask fits a register,
    // and a bit set beside it stands in for the line feed that a half of none lacks.
    [[gnu::always_inline]] std::size_t measureLines(const char* blocks, std::size_t size, std::size_t& last) noexcept {
        std::size_t longest = 0, run = last;
        const auto half = [&](std::uint32_t lineFeeds) {
            // The line that the half's first line feed ends; in a half of none, the line to one
            // byte short of the half's end, which the line's next reach or the last one exceeds.
            const std::size_t reach = run + static_cast<std::size_t>(__builtin_ctz(lineFeeds | 0x8000'0000u));
            longest = reach > longest ? reach : longest;
            // The bytes after the half's last line feed, or 32 more.
            const std::size_t none = lineFeeds == 0;
            run = (run & (0u - none)) + static_cast<std::size_t>(__builtin_clz(lineFeeds | 1u)) + none;
        };
        __m128i sums = sums_;
        for (std::size_t at = 0; at < size; at += maskBlock) {
            const Compares found = compare(blocks + at, sums);
            half(static_cast<std::uint32_t>(_mm_movemask_epi8(found.a)) | static_cast<std::uint32_t>(_mm_movemask_epi8(found.b)) << 16);
            half(static_cast<std::uint32_t>(_mm_movemask_epi8(found.c)) | static_cast<std::uint32_t>(_mm_movemask_epi8(found.d)) << 16);
        }
        sums_ = sums;
        last = run;
        return run > longest ? run : longest;
    }
#endif

private:
    // The compares of a block's four vectors with the line feed, each -1 in a line feed's
    // byte, added to sums: the negated sum counts 0 to 4 a byte, and the sums of absolute
    // differences add the bytes up into two 64-bit halves.
    struct Compares {
        __m128i a, b, c, d;
    };
    [[gnu::always_inline]] static Compares compare(const char* block, __m128i& sums) noexcept {
        const __m128i lineFeed = _mm_set1_epi8('\n');
        const Compares found{_mm_cmpeq_epi8(sse2::load(block), lineFeed), _mm_cmpeq_epi8(sse2::load(block + 16), lineFeed),
                             _mm_cmpeq_epi8(sse2::load(block + 32), lineFeed), _mm_cmpeq_epi8(sse2::load(block + 48), lineFeed)};
        const __m128i perByte = _mm_sub_epi8(_mm_sub_epi8(_mm_setzero_si128(), _mm_add_epi8(found.a, found.b)),
                                             _mm_add_epi8(found.c, found.d));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(perByte, _mm_setzero_si128()));
        return found;
    }

    __m128i sums_;
};
#elif TAVROLIN_NEON_MASKS
inline BlockMask lineFeeds(const char* block) noexcept { return neon::lineFeeds(block); }
inline TokenMasks tokenClasses(const char* block) noexcept { return neon::tokenClasses(block); }
#else
inline BlockMask lineFeeds(const char* block) noexcept { return portable::lineFeeds(block); }
inline TokenMasks tokenClasses(const char* block) noexcept { return portable::tokenClasses(block); }
#endif

#if !TAVROLIN_SSE2_MASKS
// The line feeds of consecutive blocks, and how many they hold in all.
class LineFeedTally {
public:
    BlockMask lineFeeds(const char* block) noexcept {
        const BlockMask mask = tavrolin::lineFeeds(block);
        count_ += bitCount(mask);
        return mask;
    }
    std::size_t count() const noexcept { return count_; }

private:
    std::size_t count_ = 0;
};
#endif

#if TAVROLIN_SSE2_MASKS
// The number classes of the blocks of a chunk, for the number scan (number_scan.cpp) of the
// x86 levels to check the chunk's runs in vector lanes, several blocks at once: slots 0 and 1
// hold the two blocks before the chunk (the chunk before's last two, or whitespace before the
// view), and block i of the chunk is in slot i + 2. They are kept either one class to a row
// (coded false: whitespace, digits, points, markers, signs) or as three rows of a code, a bit
// of each row a byte, which takes fewer masks out of the vectors:
//     whitespace 100, sign 101, digit 010, point 011, marker 001, any other byte 000
// (row 0 is whitespace or sign, row 1 digit or point, row 2 sign, point or marker).
template <bool coded>
struct KeptBlocks {
    static constexpr std::size_t blocks = 64, slots = blocks + 2, kinds = coded ? 3 : 5;
    // Row k holds class k (or code bit k), slot i at rows[k][i]; each row 64-byte aligned.
    alignas(64) BlockMask rows[kinds][slots + 6];
    alignas(64) BlockMask ends[slots];  // whitespace right after a run's last byte (of broken)

    KeptBlocks() noexcept {
        for (std::size_t i = 0; i < 2; ++i) {
            rows[0][i] = ~BlockMask{0};
            for (std::size_t k = 1; k < kinds; ++k) rows[k][i] = 0;
            ends[i] = 0;
        }
    }
    // The classes of slot i.
    TokenMasks token(std::size_t i) const noexcept {
        Classes<BlockMask> c;
        at(i, c);
        return {c.space, c.digit, c.point, c.marker, c.sign};
    }
    // The chunk's last two blocks become the two before the next one.
    void next() noexcept {
        for (std::size_t k = 0; k < kinds; ++k) rows[k][0] = rows[k][blocks], rows[k][1] = rows[k][blocks + 1];
    }

    // The rules of the number scan on the chunk's blocks, in vector lanes of Lanes (64-bit
    // lanes), a block a lane: the bits where runs may stop being plain, of all blocks ORed, and
    // each block's ends (in ends) and how many they are (count). Rules 1 to 4 (ByteRules, number_scan.cpp) look one and two
    // bytes back, into the block before; rule 5 (RunRules) takes the carry of each run that goes
    // on from the block before, which each lane finds from that block alone, since a run's carry
    // stops at whitespace: that holds where no block is one run, and the result then tells of
    // the chunk exactly. Rule 6 (fewer than 20 bytes) is checked for runs of 16 bytes, which
    // numbers as the stores write them never reach, and which a block of one run would be: so
    // any such run makes the chunk go block by block. The chunk's blocks, at data, are
    // classified (Masks::keepClasses) a group of lanes at a time while the lanes check the group
    // lag groups behind, so that taking the classes out of the vectors and the lanes' work run
    // side by side.
    template <typename Masks, typename Lanes>
    [[gnu::always_inline]] BlockMask broken(const char* data, std::size_t& count) noexcept {
        constexpr std::size_t width = sizeof(Lanes) / sizeof(BlockMask), groups = blocks / width;
        // SSE2 classifies the whole chunk before it checks it (docs/design.md).
        constexpr std::size_t lag = width == 8 ? 2 : width == 4 ? 8 : groups;
        Lanes found{}, counts{};
        const auto keep = [&](std::size_t group) __attribute__((always_inline)) {
            for (std::size_t k = group * width; k < (group + 1) * width; ++k) Masks::keepClasses(data + k * maskBlock, *this, 2 + k);
        };
        const auto check = [&](std::size_t group) __attribute__((always_inline)) {
            const std::size_t i = 2 + group * width;
            Classes<Lanes> now, before;
            at(i, now), at(i - 1, before);
            const auto [s, d, p, m, g] = now;
            const auto [sp, dp, pp, mp, gp] = before;
            const Lanes space1 = s << 1 | sp >> 63, space2 = s << 2 | sp >> 62;
            const Lanes digit1 = d << 1 | dp >> 63, digit2 = d << 2 | dp >> 62;
            const Lanes point1 = p << 1 | pp >> 63, marker1 = m << 1 | mp >> 63, sign1 = g << 1 | gp >> 63;
            const Lanes end = s & ~space1;
            // 16 run bytes in a row: where no whitespace is 0 or 8 bytes back (the whitespace
            // 8 bytes back loaded 1 byte lower in the rows), nor 1 to 7 bytes before that (each
            // bit ORed with the 1, 2 and 4 below it), those of the block before from that block
            // alone.
            Lanes space8, space8p;
            spaceAt(i, space8), spaceAt(i - 1, space8p);
            const Lanes y = s | space8, yp = sp | space8p;
            const Lanes y2p = yp | yp << 1, y4p = y2p | y2p << 2;
            const Lanes y2 = y | y << 1 | yp >> 63, y4 = y2 | y2 << 2 | y2p >> 62, y8 = y4 | y4 << 4 | y4p >> 60;
            // Rule 1: bytes of no class.
            Lanes bad = ~y8 | ~(s | d | p | m | g) | (g & ~(space1 | marker1)) | (m & ~(digit1 | (point1 & digit2))) |
                        (end & ((point1 & ~digit2) | (sign1 & space2)));
            const Lanes markerSum = m - s - ((sp | (mp - sp - 1)) >> 63);
            const Lanes pointSum = p - s - ((sp | (pp - sp - 1)) >> 63);
            bad |= (m & markerSum) | (p & ~(markerSum & ~pointSum));
            std::memcpy(ends + i, &end, sizeof end);
            found |= bad;
            // The ends counted a byte at a time (by the level's byte lookups where it has them):
            // no two ends are neighbours, so each pair of bits holds at most one, each nibble
            // two and each byte four.
            if constexpr (requires { Masks::addByteCounts(end, counts); }) {
                Masks::addByteCounts(end, counts);
            } else {
                const Lanes pairs = (end | end >> 1) & 0x5555'5555'5555'5555u;
                const Lanes nibbles = (pairs + (pairs >> 2)) & 0x3333'3333'3333'3333u;
                counts += (nibbles + (nibbles >> 4)) & 0x0F0F'0F0F'0F0F'0F0Fu;
            }
        };
        for (std::size_t group = 0; group < lag; ++group) keep(group);
        for (std::size_t group = lag; group < groups; ++group) keep(group), check(group - lag);
        for (std::size_t group = groups - lag; group < groups; ++group) check(group);
        // Each byte of counts holds at most 4 a block of its lane, 128 in all: summed in 16 bits.
        const Lanes halves = (counts & 0x00FF'00FF'00FF'00FFu) + (counts >> 8 & 0x00FF'00FF'00FF'00FFu);
        BlockMask any = 0;
        count = 0;
        for (std::size_t j = 0; j < width; ++j) {
            any |= found[j];
            count += static_cast<std::size_t>((halves[j] * 0x0001'0001'0001'0001u) >> 48);
        }
        return any;
    }

private:
    template <typename Mask>
    struct Classes {
        Mask space, digit, point, marker, sign;
    };
    // The whitespace of the slots from i on, 8 bytes back: the same rows' bytes 1 lower.
    template <typename Mask>
    [[gnu::always_inline]] void spaceAt(std::size_t i, Mask& space) const noexcept {
        const auto row = [&](std::size_t k, Mask& mask) { std::memcpy(&mask, reinterpret_cast<const char*>(&rows[k][i]) - 1, sizeof mask); };
        row(0, space);
        if constexpr (coded) {
            Mask code2;
            row(2, code2);
            space &= ~code2;
        }
    }
    // The classes of the slots from i on, as one mask (Mask is BlockMask) or as lanes. (Into
    // c, not returned: a returned vector would change with the caller's target.)
    template <typename Mask>
    [[gnu::always_inline]] void at(std::size_t i, Classes<Mask>& c) const noexcept {
        const auto row = [&](std::size_t k, Mask& mask) { std::memcpy(&mask, &rows[k][i], sizeof mask); };
        if constexpr (coded) {
            Mask a, b, code2;
            row(0, a), row(1, b), row(2, code2);
            c = {a & ~code2, b & ~code2, b & code2, code2 & ~(a | b), a & code2};
        } else {
            row(0, c.space), row(1, c.digit), row(2, c.point), row(3, c.marker), row(4, c.sign);
        }
    }
};
using KeptClasses = KeptBlocks<false>;
using KeptCodes = KeptBlocks<true>;
#endif

// The masks of the build's own vectors (SSE2, or the portable loops), as the scanners take
// masks of every level: the classes of a block, and a tally of the line feeds of blocks.
struct BaseMasks {
    [[gnu::always_inline]] static BlockMask lineFeeds(const char* block) noexcept { return tavrolin::lineFeeds(block); }
    [[gnu::always_inline]] static TokenMasks tokenClasses(const char* block) noexcept { return tavrolin::tokenClasses(block); }
    using Tally = LineFeedTally;
#if TAVROLIN_SSE2_MASKS
    using Kept = KeptClasses;
    // The classes of the block at block, kept in slot i (KeptClasses).
    // Each 16 bytes' masks are stored as that quarter of the block's (x86 is little-endian),
    // so that no mask is shifted into place, and 32-bit code moves no 64-bit masks.
    [[gnu::always_inline]] static void keepClasses(const char* block, KeptClasses& kept, std::size_t i) noexcept {
        // The four quarters unrolled, so that each store takes a fixed place.
#pragma GCC unroll 4
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            const __m128i c = sse2::load(block + 16 * quarter);
            const auto put = [&kept, i, quarter](std::size_t row, __m128i results) {
                const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(results));
                std::memcpy(reinterpret_cast<char*>(&kept.rows[row][i]) + 2 * quarter, &bits, sizeof bits);
            };
            put(0, sse2::spaces(c));
            put(1, sse2::inRange(c, '0', 10));
            put(2, _mm_cmpeq_epi8(c, _mm_set1_epi8('.')));
            put(3, sse2::markers(c));
            put(4, sse2::signs(c));
        }
    }
    // The rules of a chunk's blocks (KeptClasses::broken), two at once.
    [[gnu::always_inline]] static BlockMask chunkBroken(const char* chunk, KeptClasses& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(16)));
        return kept.broken<BaseMasks, Lanes>(chunk, count);
    }
#endif
};

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
