// SPDX-License-Identifier: MIT
// What the masks of the wide levels share: the code attributes of each level, the class bits
// of the number read and the count of leading zeros.
//
// Each function is compiled for its level by a target attribute and is no inline function of
// the scanners: a scanner's code for a level is its template over these masks, flattened into
// one function for that level (scan/line_scan.cpp, scan/number_scan.cpp), so that nothing of
// a level runs before the processor has been found to offer it.
#ifndef TAVROLIN_MASKS_WIDE_BITS_H
#define TAVROLIN_MASKS_WIDE_BITS_H

#include "masks/mask_bits.h"

#include <cstddef>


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
// From the highest bit down: whitespace (two bits), sign, marker, point, digit; so that each bit
// of the kept code (KeptCodes in masks/block_masks.h) is a run of neighbouring bits: whitespace
// or sign the top three, sign, marker or point the three below the whitespace, point or digit
// the two below those.
inline constexpr char controlSpace = static_cast<char>(0x80), space = 0x40, sign = 0x20, marker = 0x10, point = 0x08,
                      digit = 0x04;
inline constexpr char code0 = static_cast<char>(controlSpace | space | sign), code1 = point | digit,
                      code2 = sign | marker | point;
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
// The set bits of each half byte, four times over, for the lookups that count bits.
#  define TAVROLIN_BIT_COUNTS 0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4
alignas(64) inline constexpr char bitCounts[64] = {TAVROLIN_BIT_COUNTS, TAVROLIN_BIT_COUNTS, TAVROLIN_BIT_COUNTS, TAVROLIN_BIT_COUNTS};
#  undef TAVROLIN_BIT_COUNTS
#  undef TAVROLIN_LOW_CLASSES
#  undef TAVROLIN_HIGH_CLASSES
}  // namespace classBits

// The count of leading zeros of a mask, 64 for a mask of none, by one instruction (no test of
// the mask, which a compiler may make a branch).
struct WideBits {
    [[TAVROLIN_AVX2_CODE]] static std::size_t leadingZeros(BlockMask mask) noexcept { return _lzcnt_u64(mask); }
};

}  // namespace tavrolin

#endif

#endif
