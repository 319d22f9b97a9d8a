// SPDX-License-Identifier: MIT
// The masks of 64-byte blocks with 64-byte AVX-512 vectors, for the builds that choose them on
// first use (scan/vector_level.h).
#ifndef TAVROLIN_MASKS_AVX512_MASKS_H
#define TAVROLIN_MASKS_AVX512_MASKS_H

#include "masks/wide_bits.h"
#include "record_format.h"

#include <cstddef>
#include <cstring>


#if TAVROLIN_WIDE_MASKS
namespace tavrolin {

struct Avx512Masks : WideBits {
    [[TAVROLIN_AVX512_CODE]] static BlockMask equal(__m512i bytes, char c) noexcept {
        return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
    }
    // Bytes from low to low + span - 1: below span once low is taken away, unsigned.
    [[TAVROLIN_AVX512_CODE]] static BlockMask inRange(__m512i bytes, char low, char span) noexcept {
        return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8(low)), _mm512_set1_epi8(span));
    }

    [[TAVROLIN_AVX512_CODE]] static BlockMask lineFeeds(const char* block) noexcept {
        return equal(_mm512_loadu_si512(block), '\n');
    }

    [[TAVROLIN_AVX512_CODE]] static TokenMasks tokenClasses(const char* block) noexcept {
        const __m512i c = _mm512_loadu_si512(block);
        TokenMasks masks;
        masks.space = equal(c, ' ') | inRange(c, '\t', '\r' - '\t' + 1);
        masks.digit = inRange(c, '0', 10);
        masks.point = equal(c, '.');
        masks.marker = equal(_mm512_or_si512(c, _mm512_set1_epi8(0x20)), 'e');
        masks.sign = equal(c, '+') | equal(c, '-');
        return masks;
    }

    // The class bits of 64 bytes (classBits).
    [[TAVROLIN_AVX512_CODE]] static __m512i classes(const char* at) noexcept {
        const __m512i c = _mm512_loadu_si512(at);
        const __m512i low = _mm512_load_si512(classBits::lowTable), high = _mm512_load_si512(classBits::highTable);
        const __m512i highHalves = _mm512_and_si512(_mm512_srli_epi16(c, 4), _mm512_set1_epi8(0x0F));
        return _mm512_and_si512(_mm512_shuffle_epi8(low, c), _mm512_shuffle_epi8(high, highHalves));
    }
    // The classes of the block at block, kept as code bits in slot i (KeptCodes): each a test
    // of the class bits into a mask register, stored from there.
    using Kept = KeptCodes;
    [[TAVROLIN_AVX512_CODE]] static void keepClasses(const char* block, KeptCodes& kept, std::size_t i) noexcept {
        const __m512i c = classes(block);
        kept.rows[0][i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::code0));
        kept.rows[1][i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::code1));
        kept.rows[2][i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::code2));
    }

    // Adds the set bits of each byte of bits to that byte of counts (both vectors of eight
    // 64-bit lanes), by a lookup of each half byte.
    template <typename Lanes>
    [[TAVROLIN_AVX512_CODE]] static void addByteCounts(const Lanes& bits, Lanes& counts) noexcept {
        static_assert(sizeof(Lanes) == sizeof(__m512i));
        const __m512i table = _mm512_load_si512(classBits::bitCounts);
        const __m512i halves = _mm512_set1_epi8(0x0F);
        __m512i v, sums;
        std::memcpy(&v, &bits, sizeof v);
        std::memcpy(&sums, &counts, sizeof sums);
        const __m512i low = _mm512_shuffle_epi8(table, _mm512_and_si512(v, halves));
        const __m512i high = _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(v, 4), halves));
        sums = _mm512_add_epi8(sums, _mm512_add_epi8(low, high));
        std::memcpy(&counts, &sums, sizeof counts);
    }

    // The rules of a chunk's blocks (KeptBlocks::broken), eight at once.
    [[TAVROLIN_AVX512_CODE]] static BlockMask chunkBroken(const char* chunk, KeptCodes& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(64)));
        return kept.broken<Avx512Masks, Lanes>(chunk, count);
    }

    // Whether a block holds 0x1A.
    [[TAVROLIN_AVX512_CODE]] static bool holdsEndOfText(const char* block) noexcept {
        return equal(_mm512_loadu_si512(block), endOfText) != 0;
    }

    // Whether a line of limit bytes or more (limit from 65 to 128) ends in the blocks whose
    // line feed masks are masks[0] to masks[count - 1] (count a multiple of 8), masks[-2] and
    // masks[-1] being the two blocks before. Eight blocks at once, in the lanes of a vector,
    // with no count of zeros: where a block's first line feed is bit t (first = 2^t), the line
    // that it ends has limit bytes or more when the block before has its last line feed below
    // bit t - (limit - 64) (its mask is below first >> (limit - 64)), or has none and the
    // block before that has its last below bit t + 128 - limit. A block without a line feed
    // ends no line (first is 0); two such blocks in a row make a line long at the next.
    template <std::size_t limit>
    [[TAVROLIN_AVX512_CODE]] static bool longLineEnds(const BlockMask* masks, std::size_t count) noexcept {
        static_assert(limit > 64 && limit <= 128);
        __mmask8 found = 0;
        for (std::size_t i = 0; i < count; i += 8) {
            const __m512i ends = _mm512_loadu_si512(masks + i);
            const __m512i before = _mm512_loadu_si512(masks + i - 1), twoBefore = _mm512_loadu_si512(masks + i - 2);
            const __m512i first = _mm512_and_si512(ends, _mm512_sub_epi64(_mm512_setzero_si512(), ends));
            // (The shifts of all lanes as masked ones: GCC 12 gives a false warning for the others.)
            const __m512i down = _mm512_maskz_srli_epi64(0xFF, first, limit - 64);
            const __m512i up = _mm512_maskz_slli_epi64(0xFF, first, 128 - limit);
            found |= _mm512_cmplt_epu64_mask(before, down);
            found |= _mm512_mask_cmplt_epu64_mask(_mm512_testn_epi64_mask(before, before), twoBefore, up);
        }
        return found != 0;
    }

    // The line feeds of consecutive blocks, and how many they hold in all: a byte count a
    // lane, one more in each lane that has a line feed, on the vector side (no instruction of
    // the general registers, which the scanners' mask logic keeps busy), for up to 255 blocks;
    // and whether any holds 0x1A, as in Avx2Masks.
    class Tally {
    public:
        [[TAVROLIN_AVX512_CODE]] Tally() noexcept : sums_(_mm512_setzero_si512()), lowest_(_mm512_set1_epi8(-1)) {}
        [[TAVROLIN_AVX512_CODE]] BlockMask lineFeeds(const char* block) noexcept {
            // (Each byte XOR 0x1A, as in Avx2Masks: the load goes into the one instruction.)
            const __m512i bytes = _mm512_xor_si512(_mm512_loadu_si512(block), _mm512_set1_epi8(endOfText));
            const BlockMask mask = equal(bytes, '\n' ^ endOfText);
            sums_ = _mm512_mask_sub_epi8(sums_, mask, sums_, _mm512_set1_epi8(-1));
            lowest_ = _mm512_min_epu8(lowest_, bytes);
            return mask;
        }
        [[TAVROLIN_AVX512_CODE]] std::size_t count() const noexcept {
            alignas(64) std::uint64_t lanes[8];
            _mm512_store_si512(lanes, _mm512_sad_epu8(sums_, _mm512_setzero_si512()));
            return static_cast<std::size_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7]);
        }
        [[TAVROLIN_AVX512_CODE]] bool endOfTextSeen() const noexcept {
            return _mm512_cmpeq_epi8_mask(lowest_, _mm512_setzero_si512()) != 0;
        }

    private:
        __m512i sums_;
        __m512i lowest_;
    };
};

}  // namespace tavrolin
#endif

#endif
