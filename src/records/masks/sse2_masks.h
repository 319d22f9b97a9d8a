// SPDX-License-Identifier: MIT
// The masks of a block with 16-byte SSE2 vectors.
#ifndef TAVROLIN_MASKS_SSE2_MASKS_H
#define TAVROLIN_MASKS_SSE2_MASKS_H

#include "masks/mask_bits.h"


#if TAVROLIN_SSE2_MASKS
TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace sse2 {

// The high bits of four vectors of byte results (0x00 or 0xFF), as one 64-bit mask.
[[gnu::always_inline]] inline BlockMask gather(__m128i a, __m128i b, __m128i c, __m128i d) noexcept {
    return static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
           static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
           static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
           static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

[[gnu::always_inline]] inline __m128i load(const char* at) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

[[gnu::always_inline]] inline BlockMask lineFeeds(const char* block) noexcept {
    const __m128i lineFeed = _mm_set1_epi8('\n');
    return gather(_mm_cmpeq_epi8(load(block), lineFeed), _mm_cmpeq_epi8(load(block + 16), lineFeed),
                  _mm_cmpeq_epi8(load(block + 32), lineFeed), _mm_cmpeq_epi8(load(block + 48), lineFeed));
}

// Bytes from low to low + span - 1, in bit 7 of each byte (the one bit that the masks take):
// adding 0x80 - low moves them to the lowest signed values, -128 to -128 + span - 1, below
// which no byte lies, and a saturating add of 128 - span leaves just those negative.
[[gnu::always_inline]] inline __m128i inRange(__m128i bytes, int low, int span) noexcept {
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_adds_epi8(moved, _mm_set1_epi8(static_cast<char>(128 - span)));
}

// The high bits of a vector of byte results (0x00 or 0xFF), placed at shift in a block mask.
[[gnu::always_inline]] inline BlockMask bits(__m128i results, unsigned shift) noexcept {
    return static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(results))) << shift;
}

// The classes of one vector, in bit 7 of each byte.
[[gnu::always_inline]] inline __m128i spaces(__m128i c) noexcept {
    return _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8(' ')), inRange(c, '\t', '\r' - '\t' + 1));
}
// Setting bit 5 turns E into e and leaves e as it is; no other byte becomes e.
[[gnu::always_inline]] inline __m128i markers(__m128i c) noexcept {
    return _mm_cmpeq_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'));
}
[[gnu::always_inline]] inline __m128i signs(__m128i c) noexcept {
    return _mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('+')), _mm_cmpeq_epi8(c, _mm_set1_epi8('-')));
}
// One vector's worth of each class, placed at shift in the masks.
[[gnu::always_inline]] inline void classify(__m128i c, unsigned shift, TokenMasks& masks) noexcept {
    masks.space |= bits(spaces(c), shift);
    masks.digit |= bits(inRange(c, '0', 10), shift);
    masks.point |= bits(_mm_cmpeq_epi8(c, _mm_set1_epi8('.')), shift);
    masks.marker |= bits(markers(c), shift);
    masks.sign |= bits(signs(c), shift);
}

[[gnu::always_inline]] inline TokenMasks tokenClasses(const char* block) noexcept {
    TokenMasks masks{};
    classify(load(block), 0, masks);
    classify(load(block + 16), 16, masks);
    classify(load(block + 32), 32, masks);
    classify(load(block + 48), 48, masks);
    return masks;
}

}  // namespace sse2

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END
#endif

#endif
