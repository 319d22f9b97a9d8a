// SPDX-License-Identifier: MIT
// The masks of 64-byte blocks with 32-byte AVX2 vectors, for the builds that choose them on
// first use (scan/vector_level.h).
#ifndef TAVROLIN_MASKS_AVX2_MASKS_H
#define TAVROLIN_MASKS_AVX2_MASKS_H

#include "masks/wide_bits.h"
#include "record_format.h"

#include <cstddef>
#include <cstring>


#if TAVROLIN_WIDE_MASKS
namespace tavrolin {

struct Avx2Masks : WideBits {
    [[TAVROLIN_AVX2_CODE]] static __m256i load(const char* at) noexcept {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    // The high bits of two vectors of byte results, as one block mask.
    [[TAVROLIN_AVX2_CODE]] static BlockMask bits(__m256i low, __m256i high) noexcept {
        return static_cast<BlockMask>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
               static_cast<BlockMask>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
    }
    // Bytes from low to low + span - 1 (as inRange of the SSE2 masks).
    [[TAVROLIN_AVX2_CODE]] static __m256i inRange(__m256i bytes, int low, int span) noexcept {
        const __m256i moved = _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(0x80 - low)));
        return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + span)), moved);
    }
    [[TAVROLIN_AVX2_CODE]] static __m256i equal(__m256i bytes, char c) noexcept {
        return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
    }

    [[TAVROLIN_AVX2_CODE]] static BlockMask lineFeeds(const char* block) noexcept {
        return bits(equal(load(block), '\n'), equal(load(block + 32), '\n'));
    }

    [[TAVROLIN_AVX2_CODE]] static TokenMasks tokenClasses(const char* block) noexcept {
        const __m256i a = load(block), b = load(block + 32);
        const __m256i lowercase = _mm256_set1_epi8(0x20);
        TokenMasks masks;
        masks.space = bits(_mm256_or_si256(equal(a, ' '), inRange(a, '\t', '\r' - '\t' + 1)),
                           _mm256_or_si256(equal(b, ' '), inRange(b, '\t', '\r' - '\t' + 1)));
        masks.digit = bits(inRange(a, '0', 10), inRange(b, '0', 10));
        masks.point = bits(equal(a, '.'), equal(b, '.'));
        // Setting bit 5 turns E into e and leaves e as it is; no other byte becomes e.
        masks.marker = bits(equal(_mm256_or_si256(a, lowercase), 'e'), equal(_mm256_or_si256(b, lowercase), 'e'));
        masks.sign = bits(_mm256_or_si256(equal(a, '+'), equal(a, '-')), _mm256_or_si256(equal(b, '+'), equal(b, '-')));
        return masks;
    }

    // The class bits of 32 bytes (classBits).
    [[TAVROLIN_AVX2_CODE]] static __m256i classes(const char* at) noexcept {
        const __m256i c = load(at);
        const __m256i low = load(classBits::lowTable), high = load(classBits::highTable);
        const __m256i highHalves = _mm256_and_si256(_mm256_srli_epi16(c, 4), _mm256_set1_epi8(0x0F));
        // A byte from 0x80 finds 0 in the low table: the lookup gives 0 where the index has bit 7.
        return _mm256_and_si256(_mm256_shuffle_epi8(low, c), _mm256_shuffle_epi8(high, highHalves));
    }
    // Bit 7 of each byte: whether its class bits hold one of the bits from bit high down to
    // bit low (a code bit of KeptCodes): moved to the top of the byte (the bits moved in from
    // the byte below fall under bit low), then a saturating add that reaches 0x80 from the
    // lowest of them.
    template <int high, int low>
    [[TAVROLIN_AVX2_CODE]] static __m256i anyOf(__m256i classes) noexcept {
        static_assert(high >= low && high <= 7 && low >= 0);
        const __m256i top = high == 7 ? classes : _mm256_slli_epi16(classes, 7 - high);
        return _mm256_adds_epu8(top, _mm256_set1_epi8(static_cast<char>(0x80 - (1 << (7 - high + low)))));
    }

    // The classes of 32 bytes whose first bytes are the last of before: byte i of the result
    // is byte i - n of the 64 bytes before:classes (n is 1 or 2).
    template <int n>
    [[TAVROLIN_AVX2_CODE]] static __m256i moved(__m256i classes, __m256i before) noexcept {
        return _mm256_alignr_epi8(classes, _mm256_permute2x128_si256(before, classes, 0x21), 16 - n);
    }

    // The classes of the block at block, kept as code bits in slot i (KeptCodes).
    using Kept = KeptCodes;
    [[TAVROLIN_AVX2_CODE]] static void keepClasses(const char* block, KeptCodes& kept, std::size_t i) noexcept {
        const __m256i a = classes(block), b = classes(block + 32);
        kept.rows[0][i] = bits(anyOf<7, 5>(a), anyOf<7, 5>(b));
        kept.rows[1][i] = bits(anyOf<3, 2>(a), anyOf<3, 2>(b));
        kept.rows[2][i] = bits(anyOf<5, 3>(a), anyOf<5, 3>(b));
    }

    // Adds the set bits of each byte of bits to that byte of counts (both vectors of four
    // 64-bit lanes), by a lookup of each half byte.
    template <typename Lanes>
    [[TAVROLIN_AVX2_CODE]] static void addByteCounts(const Lanes& bits, Lanes& counts) noexcept {
        static_assert(sizeof(Lanes) == sizeof(__m256i));
        const __m256i table = load(classBits::bitCounts);
        const __m256i halves = _mm256_set1_epi8(0x0F);
        __m256i v, sums;
        std::memcpy(&v, &bits, sizeof v);
        std::memcpy(&sums, &counts, sizeof sums);
        const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, halves));
        const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), halves));
        sums = _mm256_add_epi8(sums, _mm256_add_epi8(low, high));
        std::memcpy(&counts, &sums, sizeof counts);
    }

    // The rules of a chunk's blocks (KeptBlocks::broken), four at once.
    [[TAVROLIN_AVX2_CODE]] static BlockMask chunkBroken(const char* chunk, KeptCodes& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(32)));
        return kept.broken<Avx2Masks, Lanes>(chunk, count);
    }

    // Whether a block holds 0x1A.
    [[TAVROLIN_AVX2_CODE]] static bool holdsEndOfText(const char* block) noexcept {
        const __m256i stops = _mm256_or_si256(equal(load(block), endOfText), equal(load(block + 32), endOfText));
        return _mm256_testz_si256(stops, stops) == 0;
    }

    // Whether a line of limit bytes or more ends in the blocks of masks[0] to masks[count - 1]
    // (count a multiple of 4), as Avx512Masks::longLineEnds says, four blocks at once; the
    // comparisons of unsigned lanes are signed ones, with the lanes' highest bits turned.
    template <std::size_t limit>
    [[TAVROLIN_AVX2_CODE]] static bool longLineEnds(const BlockMask* masks, std::size_t count) noexcept {
        static_assert(limit > 64 && limit <= 128);
        const __m256i turn = _mm256_set1_epi64x(INT64_MIN), zero = _mm256_setzero_si256();
        __m256i found = zero;
        for (std::size_t i = 0; i < count; i += 4) {
            const __m256i ends = load(reinterpret_cast<const char*>(masks + i));
            const __m256i before = load(reinterpret_cast<const char*>(masks + i - 1));
            const __m256i twoBefore = load(reinterpret_cast<const char*>(masks + i - 2));
            const __m256i first = _mm256_and_si256(ends, _mm256_sub_epi64(zero, ends));
            const __m256i down = _mm256_xor_si256(_mm256_srli_epi64(first, limit - 64), turn);
            const __m256i up = _mm256_xor_si256(_mm256_slli_epi64(first, 128 - limit), turn);
            const __m256i afterLong = _mm256_cmpgt_epi64(down, _mm256_xor_si256(before, turn));
            const __m256i overEmpty = _mm256_and_si256(_mm256_cmpeq_epi64(before, zero),
                                                       _mm256_cmpgt_epi64(up, _mm256_xor_si256(twoBefore, turn)));
            found = _mm256_or_si256(found, _mm256_or_si256(afterLong, overEmpty));
        }
        return _mm256_testz_si256(found, found) == 0;
    }

    // The line feeds of consecutive blocks, and how many they hold in all (as LineFeedTally),
    // and whether any holds 0x1A. Each byte is taken XOR 0x1A, which is 0 only at 0x1A, and
    // '\n' ^ 0x1A only at a line feed: the lowest of these bytes, and a count a byte lane, one
    // more for each line feed of the lane, for up to 127 blocks (summed across the lanes once).
    class Tally {
    public:
        [[TAVROLIN_AVX2_CODE]] Tally() noexcept : counts_(_mm256_setzero_si256()), lowest_(_mm256_set1_epi8(-1)) {}
        [[TAVROLIN_AVX2_CODE]] BlockMask lineFeeds(const char* block) noexcept {
            const __m256i stop = _mm256_set1_epi8(endOfText);
            const __m256i low = _mm256_xor_si256(load(block), stop), high = _mm256_xor_si256(load(block + 32), stop);
            const __m256i a = equal(low, '\n' ^ endOfText), b = equal(high, '\n' ^ endOfText);
            counts_ = _mm256_sub_epi8(_mm256_sub_epi8(counts_, a), b);
            lowest_ = _mm256_min_epu8(lowest_, _mm256_min_epu8(low, high));
            return bits(a, b);
        }
        [[TAVROLIN_AVX2_CODE]] std::size_t count() const noexcept {
            const __m256i sums = _mm256_sad_epu8(counts_, _mm256_setzero_si256());
            const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
            return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) + static_cast<std::size_t>(_mm_extract_epi64(halves, 1));
        }
        [[TAVROLIN_AVX2_CODE]] bool endOfTextSeen() const noexcept {
            return _mm256_movemask_epi8(_mm256_cmpeq_epi8(lowest_, _mm256_setzero_si256())) != 0;
        }

    private:
        __m256i counts_;
        __m256i lowest_;
    };
};
}  // namespace tavrolin
#endif

#endif
