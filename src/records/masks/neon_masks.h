// SPDX-License-Identifier: MIT
// The masks of a block with 16-byte NEON vectors.
#ifndef TAVROLIN_MASKS_NEON_MASKS_H
#define TAVROLIN_MASKS_NEON_MASKS_H

#include "masks/mask_bits.h"


#if TAVROLIN_NEON_MASKS
TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace neon {

inline uint8x16_t load(const char* at) noexcept { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(at)); }

// The byte results (0x00 or 0xFF) of four vectors as one 64-bit mask: each byte keeps the bit
// of its place in its group of eight, and three rounds of pairwise sums gather the groups.
inline BlockMask gather(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) noexcept {
    const uint8x16_t places = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t ab = vpaddq_u8(vandq_u8(a, places), vandq_u8(b, places));
    const uint8x16_t cd = vpaddq_u8(vandq_u8(c, places), vandq_u8(d, places));
    const uint8x16_t abcd = vpaddq_u8(ab, cd);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
}

inline BlockMask lineFeeds(const char* block) noexcept {
    const uint8x16_t lineFeed = vdupq_n_u8('\n');
    return gather(vceqq_u8(load(block), lineFeed), vceqq_u8(load(block + 16), lineFeed),
                  vceqq_u8(load(block + 32), lineFeed), vceqq_u8(load(block + 48), lineFeed));
}

// The classes of one vector: each a vector of byte results.
struct VectorClasses {
    uint8x16_t space, digit, point, marker, sign;
};

inline VectorClasses classify(uint8x16_t c) noexcept {
    VectorClasses classes;
    // Bytes from low to low + span - 1: below span once low is taken away, unsigned.
    classes.space = vorrq_u8(vceqq_u8(c, vdupq_n_u8(' ')), vcltq_u8(vsubq_u8(c, vdupq_n_u8('\t')), vdupq_n_u8(5)));
    classes.digit = vcltq_u8(vsubq_u8(c, vdupq_n_u8('0')), vdupq_n_u8(10));
    classes.point = vceqq_u8(c, vdupq_n_u8('.'));
    // Setting bit 5 turns E into e and leaves e as it is; no other byte becomes e.
    classes.marker = vceqq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('e'));
    classes.sign = vorrq_u8(vceqq_u8(c, vdupq_n_u8('+')), vceqq_u8(c, vdupq_n_u8('-')));
    return classes;
}

inline TokenMasks tokenClasses(const char* block) noexcept {
    const VectorClasses a = classify(load(block)), b = classify(load(block + 16));
    const VectorClasses c = classify(load(block + 32)), d = classify(load(block + 48));
    TokenMasks masks;
    masks.space = gather(a.space, b.space, c.space, d.space);
    masks.digit = gather(a.digit, b.digit, c.digit, d.digit);
    masks.point = gather(a.point, b.point, c.point, d.point);
    masks.marker = gather(a.marker, b.marker, c.marker, d.marker);
    masks.sign = gather(a.sign, b.sign, c.sign, d.sign);
    return masks;
}

}  // namespace neon

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END
#endif

#endif
