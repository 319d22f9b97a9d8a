// SPDX-License-Identifier: MIT
// The masks of a block by loops over its bytes: the masks of builds without vectors, and the
// reference of every level's.
#ifndef TAVROLIN_MASKS_PORTABLE_MASKS_H
#define TAVROLIN_MASKS_PORTABLE_MASKS_H

#include "masks/mask_bits.h"
#include "number_chars.h"

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace portable {

inline BlockMask lineFeeds(const char* block) noexcept {
    BlockMask mask = 0;
    for (std::size_t i = 0; i < maskBlock; ++i) mask |= BlockMask{block[i] == '\n'} << i;
    return mask;
}

inline TokenMasks tokenClasses(const char* block) noexcept {
    TokenMasks masks{};
    for (std::size_t i = 0; i < maskBlock; ++i) {
        const char c = block[i];
        const BlockMask bit = BlockMask{1} << i;
        if (isTokenSpace(c)) masks.space |= bit;
        else if (isDigit(c)) masks.digit |= bit;
        else if (isPoint(c)) masks.point |= bit;
        else if (isMarker(c)) masks.marker |= bit;
        else if (isSign(c)) masks.sign |= bit;
    }
    return masks;
}

}  // namespace portable

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
