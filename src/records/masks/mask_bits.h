// SPDX-License-Identifier: MIT
// Byte classes of 64-byte blocks as bit masks: bit i of a mask stands for byte i of the block;
// the mask types and the bit helpers that every level shares.
#ifndef TAVROLIN_MASKS_MASK_BITS_H
#define TAVROLIN_MASKS_MASK_BITS_H

#include "masks/mask_build.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

// The bytes that one mask covers.
inline constexpr std::size_t maskBlock = 64;
using BlockMask = std::uint64_t;

// The classes of the number read. Bytes in none of them are other characters.
struct TokenMasks {
    BlockMask space;   // space, tab, line feed, vertical tab, form feed, carriage return
    BlockMask digit;   // 0 to 9
    BlockMask point;   // .
    BlockMask marker;  // e and E
    BlockMask sign;    // + and -
};

// What the number scan's rules that look at most two bytes back make of a block (the masks of
// number_scan.cpp's rules 1 to 4).
struct ShapeMasks {
    BlockMask space;   // whitespace
    BlockMask ends;    // whitespace right after a byte that is not
    BlockMask broken;  // bytes that break rules 1 to 4
    BlockMask point;
    BlockMask marker;
};

// The number of set bits. std::popcount would become a library call where the processor is not
// known to count bits (GCC without -mpopcnt), so this is the counting in registers. (Here and
// below, the compiler's own functions stand in for those of <bit>, which would stay calls in
// code compiled for other processors than the rest, as the scanners of the 32-bit DLL are.)
inline unsigned bitCount(BlockMask mask) noexcept {
#if defined(__POPCNT__) || defined(__aarch64__)
    return static_cast<unsigned>(__builtin_popcountll(mask));
#else
    mask -= (mask >> 1) & 0x5555'5555'5555'5555u;
    mask = (mask & 0x3333'3333'3333'3333u) + ((mask >> 2) & 0x3333'3333'3333'3333u);
    mask = (mask + (mask >> 4)) & 0x0F0F'0F0F'0F0F'0F0Fu;
    return static_cast<unsigned>((mask * 0x0101'0101'0101'0101u) >> 56);
#endif
}

// The position of the lowest set bit of a nonzero mask, and of the highest. A 32-bit build
// looks at the halves, which its registers hold (GCC would call the runtime's 64-bit count).
#if UINTPTR_MAX == 0xFFFF'FFFFu
inline unsigned lowestBit(BlockMask mask) noexcept {
    const auto low = static_cast<std::uint32_t>(mask);
    return low != 0 ? static_cast<unsigned>(__builtin_ctz(low)) : 32u + static_cast<unsigned>(__builtin_ctz(static_cast<std::uint32_t>(mask >> 32)));
}
inline unsigned highestBit(BlockMask mask) noexcept {
    const auto high = static_cast<std::uint32_t>(mask >> 32);
    return high != 0 ? 63u - static_cast<unsigned>(__builtin_clz(high)) : 31u - static_cast<unsigned>(__builtin_clz(static_cast<std::uint32_t>(mask)));
}
#else
inline unsigned lowestBit(BlockMask mask) noexcept { return static_cast<unsigned>(__builtin_ctzll(mask)); }
inline unsigned highestBit(BlockMask mask) noexcept { return 63u - static_cast<unsigned>(__builtin_clzll(mask)); }
#endif
// The number of zero bits below the lowest set bit: 64 for a mask of none.
inline unsigned trailingZeros(BlockMask mask) noexcept { return mask != 0 ? lowestBit(mask) : 64u; }
// The number of zero bits above the highest set bit: 64 for a mask of none.
inline unsigned leadingZeros(BlockMask mask) noexcept { return mask != 0 ? 63u - highestBit(mask) : 64u; }

// The position of the n-th lowest set bit (n from 1) of a mask that has at least n.
inline unsigned nthBit(BlockMask mask, std::size_t n) noexcept {
    for (; n > 1; --n) mask &= mask - 1;
    return lowestBit(mask);
}

// The last, partial block of a view (size < maskBlock bytes at from), padded to a whole block
// with filler bytes.
struct PaddedBlock {
    PaddedBlock(const char* from, std::size_t size, char filler) noexcept {
        std::memset(bytes, filler, sizeof bytes);
        std::memcpy(bytes, from, size);
    }
    alignas(16) char bytes[maskBlock];
};

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
