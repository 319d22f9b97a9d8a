// SPDX-License-Identifier: MIT
// The masks of 64-byte blocks (block_masks.h) with 32-byte vectors (AVX2) and 64-byte ones
// (AVX-512), for the builds that choose them on first use (vector_level.h).
//
// Each function is compiled for its level by a target attribute and is no inline function of
// the scanners: a scanner's code for a level is its template over these masks, flattened into
// one function for that level (line_scan.cpp, number_scan.cpp), so that nothing of a level
// runs before the processor has been found to offer it.
#ifndef TAVROLIN_WIDE_MASKS_H
#define TAVROLIN_WIDE_MASKS_H

#include "block_masks.h"
#include "bulk_reads.h"
#include "record_format.h"
#include "vector_level.h"

#include <string_view>

#if TAVROLIN_WIDE_MASKS
#  include <immintrin.h>

#  define TAVROLIN_AVX2_CODE gnu::target("avx2,bmi,bmi2,popcnt,lzcnt")
#  define TAVROLIN_AVX512_CODE gnu::target("avx512f,avx512bw,avx2,bmi,bmi2,popcnt,lzcnt")

namespace tavrolin {

// The classes of the number read as bits of a byte, from two table lookups, by the low and the
// high half of the byte, and the AND of the two: each class has the bits of its low halves in
// the one table and of its high halves in the other, and no two classes that share a bit meet
// at a byte of neither (hence two bits for whitespace: 9 to 13, and the space). Bytes from 0x80
// and the other characters have none.
namespace classBits {
// The two whitespace bits are the highest, so that a byte holds either exactly when it is 0x40
// or more; the bit of each other class k is bit 7 of the byte once shifted left by 7 - k.
inline constexpr char digit = 0x01, point = 0x02, marker = 0x04, sign = 0x08;
inline constexpr char space = 0x40, controlSpace = static_cast<char>(0x80);
inline constexpr char anySpace = static_cast<char>(controlSpace | space), any = static_cast<char>(anySpace | 0x0F);
// By the low half: 0 to F.
#  define TAVROLIN_LOW_CLASSES                                                                                 \
      classBits::space | classBits::digit, classBits::digit, classBits::digit, classBits::digit, classBits::digit, \
      classBits::digit | classBits::marker, classBits::digit, classBits::digit, classBits::digit,                 \
      classBits::controlSpace | classBits::digit, classBits::controlSpace,                                     \
      classBits::controlSpace | classBits::sign, classBits::controlSpace, classBits::controlSpace | classBits::sign, \
      classBits::point, 0
// By the high half: 0 to F.
#  define TAVROLIN_HIGH_CLASSES                                                                                \
      classBits::controlSpace, 0, classBits::space | classBits::point | classBits::sign, classBits::digit,      \
      classBits::marker, 0, classBits::marker, 0, 0, 0, 0, 0, 0, 0, 0, 0
// Each table four times over, as the lookups take it in each 16-byte lane of a vector.
alignas(64) inline constexpr char lowTable[64] = {TAVROLIN_LOW_CLASSES, TAVROLIN_LOW_CLASSES, TAVROLIN_LOW_CLASSES,
                                                  TAVROLIN_LOW_CLASSES};
alignas(64) inline constexpr char highTable[64] = {TAVROLIN_HIGH_CLASSES, TAVROLIN_HIGH_CLASSES, TAVROLIN_HIGH_CLASSES,
                                                   TAVROLIN_HIGH_CLASSES};
#  undef TAVROLIN_LOW_CLASSES
#  undef TAVROLIN_HIGH_CLASSES
}  // namespace classBits

// The count of leading zeros of a mask, 64 for a mask of none, by one instruction (no test of
// the mask, which a compiler may make a branch).
struct WideBits {
    [[TAVROLIN_AVX2_CODE]] static std::size_t leadingZeros(BlockMask mask) noexcept { return _lzcnt_u64(mask); }
};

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
    // Bit 7 of each byte: whether its classes hold the class bit 1 << k (k < 4), or a
    // whitespace bit.
    template <int k>
    [[TAVROLIN_AVX2_CODE]] static __m256i has(__m256i classes) noexcept {
        return _mm256_slli_epi16(classes, 7 - k);
    }
    [[TAVROLIN_AVX2_CODE]] static __m256i spaces(__m256i classes) noexcept {
        return _mm256_adds_epu8(classes, _mm256_set1_epi8(0x40));
    }
    [[TAVROLIN_AVX2_CODE]] static std::uint32_t bit7(__m256i bytes) noexcept {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes));
    }

    // The classes of 32 bytes whose first bytes are the last of before: byte i of the result
    // is byte i - n of the 64 bytes before:classes (n is 1 or 2).
    template <int n>
    [[TAVROLIN_AVX2_CODE]] static __m256i moved(__m256i classes, __m256i before) noexcept {
        return _mm256_alignr_epi8(classes, _mm256_permute2x128_si256(before, classes, 0x21), 16 - n);
    }

    // The classes of the block at block, kept in slot i (KeptClasses).
    [[TAVROLIN_AVX2_CODE]] static void keepClasses(const char* block, KeptClasses& kept, std::size_t i) noexcept {
        const __m256i a = classes(block), b = classes(block + 32);
        kept.space[i] = bits(spaces(a), spaces(b));
        kept.digit[i] = bits(has<0>(a), has<0>(b));
        kept.point[i] = bits(has<1>(a), has<1>(b));
        kept.marker[i] = bits(has<2>(a), has<2>(b));
        kept.sign[i] = bits(has<3>(a), has<3>(b));
    }

    // The rules of a chunk's blocks (KeptClasses::broken), four at once.
    [[TAVROLIN_AVX2_CODE]] static BlockMask chunkBroken(KeptClasses& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(32)));
        return kept.broken<Lanes>(count);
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
    // Bit 7 of each byte, as in Avx2Masks.
    template <int k>
    [[TAVROLIN_AVX512_CODE]] static __m512i has(__m512i classes) noexcept {
        return _mm512_slli_epi16(classes, 7 - k);
    }
    [[TAVROLIN_AVX512_CODE]] static __m512i spaces(__m512i classes) noexcept {
        return _mm512_adds_epu8(classes, _mm512_set1_epi8(0x40));
    }
    [[TAVROLIN_AVX512_CODE]] static BlockMask bit7(__m512i bytes) noexcept { return _mm512_movepi8_mask(bytes); }

    // The classes of the block at block, kept in slot i (KeptClasses): each a test of the class
    // bits into a mask register, stored from there.
    [[TAVROLIN_AVX512_CODE]] static void keepClasses(const char* block, KeptClasses& kept, std::size_t i) noexcept {
        const __m512i c = classes(block);
        kept.space[i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::anySpace));
        kept.digit[i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::digit));
        kept.point[i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::point));
        kept.marker[i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::marker));
        kept.sign[i] = _mm512_test_epi8_mask(c, _mm512_set1_epi8(classBits::sign));
    }

    // The rules of a chunk's blocks (KeptClasses::broken), eight at once.
    [[TAVROLIN_AVX512_CODE]] static BlockMask chunkBroken(KeptClasses& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(64)));
        return kept.broken<Lanes>(count);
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

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

// A scanner's scans at every level: Scan::of<Masks>(bytes, wanted) is its scan of a view with
// the masks of one level, and each wide level's is flattened into a function of its own.
template <typename Scan>
struct LevelScans {
#if TAVROLIN_WIDE_MASKS
    [[gnu::flatten, TAVROLIN_AVX2_CODE]] static BulkReads avx2(std::string_view bytes, std::size_t wanted) noexcept {
        return Scan::template of<Avx2Masks>(bytes, wanted);
    }
    [[gnu::flatten, TAVROLIN_AVX512_CODE]] static BulkReads avx512(std::string_view bytes, std::size_t wanted) noexcept {
        return Scan::template of<Avx512Masks>(bytes, wanted);
    }
#endif

    // The scan at a level that the processor offers.
    static BulkReads at(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept {
#if TAVROLIN_WIDE_MASKS
        switch (level) {
        case VectorLevel::avx512: return avx512(bytes, wanted);
        case VectorLevel::avx2: return avx2(bytes, wanted);
        case VectorLevel::base: break;
        }
#endif
        static_cast<void>(level);
        return Scan::template of<BaseMasks>(bytes, wanted);
    }

    // The scan at the level chosen. A small view gains nothing from wider vectors: it keeps
    // the build's own code, inline.
    [[gnu::always_inline]] static BulkReads chosen(std::string_view bytes, std::size_t wanted) noexcept {
        if (bytes.size() >= wideView && vectorLevel() != VectorLevel::base) return at(vectorLevel(), bytes, wanted);
        return Scan::template of<BaseMasks>(bytes, wanted);
    }
};

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
