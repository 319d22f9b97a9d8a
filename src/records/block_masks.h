// SPDX-License-Identifier: MIT
// Byte classes of 64-byte blocks as bit masks: bit i of a mask stands for byte i of the block.
//
// The scanners (line_scan.cpp, number_scan.cpp) look at the readable text a block at a time
// through these masks. NEON code is chosen on 64-bit ARM, which always has it. The SSE2 code
// is chosen at compile time where the compiler targets SSE2
// (every x86-64 build; an i686 build with -msse2) and in the 32-bit Windows DLL, whose scans
// alone are compiled for SSE2 (the rest of it, its floating-point code included, stays as the
// compiler targets it, so the DLL needs an SSE2 processor but moves no arithmetic to SSE).
// Every other build, and any build with TAVROLIN_PORTABLE_MASKS defined, uses the portable
// loops. All three give the same masks.
#ifndef TAVROLIN_BLOCK_MASKS_H
#define TAVROLIN_BLOCK_MASKS_H

#include "number_chars.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_SSE2_MASKS 1
#  include <emmintrin.h>
#elif defined(_WIN32) && defined(__i386__) && defined(__GNUC__) && !defined(__clang__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_SSE2_MASKS 1
#  define TAVROLIN_SSE2_SCOPE 1
#  include <emmintrin.h>
#elif defined(__aarch64__) && !defined(TAVROLIN_PORTABLE_MASKS)
#  define TAVROLIN_NEON_MASKS 1
#  include <arm_neon.h>
#endif

// 32-bit builds with SSE2 measure the lines of the line scan's chunks on 32-bit halves of the
// masks (LineFeedTally::measureLines).
#if TAVROLIN_SSE2_MASKS && UINTPTR_MAX == 0xFFFF'FFFFu
#  define TAVROLIN_HALF_MASK_LINES 1
#else
#  define TAVROLIN_HALF_MASK_LINES 0
#endif

// TAVROLIN_SCAN_CODE_BEGIN and TAVROLIN_SCAN_CODE_END enclose the code of the scanners, which
// they compile for SSE2 where the build does not target it (the 32-bit DLL). There a scanner's
// entry (TAVROLIN_SCAN_ENTRY) realigns the stack to 16 bytes, which 32-bit Windows code keeps
// only to 4, so that the SSE2 code may keep its vectors on the stack.
#if defined(TAVROLIN_SSE2_SCOPE)
#  define TAVROLIN_SCAN_CODE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse2\")")
#  define TAVROLIN_SCAN_CODE_END _Pragma("GCC pop_options")
#  define TAVROLIN_SCAN_ENTRY [[gnu::force_align_arg_pointer]]
#else
#  define TAVROLIN_SCAN_CODE_BEGIN
#  define TAVROLIN_SCAN_CODE_END
#  define TAVROLIN_SCAN_ENTRY
#endif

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

#if TAVROLIN_SSE2_MASKS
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

// Bytes from low to low + span - 1: adding 0x80 - low moves them to the lowest signed values,
// -128 to -128 + span - 1, below which no byte lies.
[[gnu::always_inline]] inline __m128i inRange(__m128i bytes, int low, int span) noexcept {
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(0x80 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + span)));
}

// The high bits of a vector of byte results (0x00 or 0xFF), placed at shift in a block mask.
[[gnu::always_inline]] inline BlockMask bits(__m128i results, unsigned shift) noexcept {
    return static_cast<BlockMask>(static_cast<unsigned>(_mm_movemask_epi8(results))) << shift;
}

// The classes of one vector as byte results.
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

// The first byte of bytes (size of them) that equals byte, or null: memchr, but for the C
// runtime of Windows, whose memchr looks at one byte at a time, 16 at a time.
TAVROLIN_SCAN_ENTRY inline const char* findByte(const char* bytes, std::size_t size, char byte) noexcept {
#if defined(_WIN32)
    const __m128i wanted = _mm_set1_epi8(byte);
    std::size_t at = 0;
    for (; size - at >= 64; at += 64) {
        const __m128i a = _mm_cmpeq_epi8(sse2::load(bytes + at), wanted), b = _mm_cmpeq_epi8(sse2::load(bytes + at + 16), wanted);
        const __m128i c = _mm_cmpeq_epi8(sse2::load(bytes + at + 32), wanted), d = _mm_cmpeq_epi8(sse2::load(bytes + at + 48), wanted);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            return bytes + at + lowestBit(sse2::gather(a, b, c, d));
        }
    }
    return static_cast<const char*>(std::memchr(bytes + at, byte, size - at));
#else
    return static_cast<const char*>(std::memchr(bytes, byte, size));
#endif
}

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

inline BlockMask lineFeeds(const char* block) noexcept { return neon::lineFeeds(block); }
inline TokenMasks tokenClasses(const char* block) noexcept { return neon::tokenClasses(block); }
#else
inline BlockMask lineFeeds(const char* block) noexcept { return portable::lineFeeds(block); }
inline TokenMasks tokenClasses(const char* block) noexcept { return portable::tokenClasses(block); }
#endif

#if !TAVROLIN_SSE2_MASKS
inline const char* findByte(const char* bytes, std::size_t size, char byte) noexcept {
    return static_cast<const char*>(std::memchr(bytes, byte, size));
}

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
// The number classes of the blocks of a chunk, kept one class to an array, for the number scan
// (number_scan.cpp) of the x86 levels to check the chunk's runs in vector lanes, several blocks at once: slots 0
// and 1 hold the two blocks before the chunk (the chunk before's last two, or whitespace before
// the view), and block i of the chunk is in slot i + 2.
struct KeptClasses {
    static constexpr std::size_t blocks = 64, slots = blocks + 2;
    alignas(64) BlockMask space[slots];
    alignas(64) BlockMask digit[slots];
    alignas(64) BlockMask point[slots];
    alignas(64) BlockMask marker[slots];
    alignas(64) BlockMask sign[slots];
    alignas(64) BlockMask ends[slots];  // whitespace right after a run's last byte (of broken)

    KeptClasses() noexcept {
        for (std::size_t i = 0; i < 2; ++i) {
            space[i] = ~BlockMask{0};
            digit[i] = point[i] = marker[i] = sign[i] = ends[i] = 0;
        }
    }
    TokenMasks token(std::size_t i) const noexcept { return {space[i], digit[i], point[i], marker[i], sign[i]}; }
    // The chunk's last two blocks become the two before the next one.
    void next() noexcept {
        for (std::size_t i = 0; i < 2; ++i) {
            const std::size_t from = blocks + i;
            space[i] = space[from], digit[i] = digit[from], point[i] = point[from];
            marker[i] = marker[from], sign[i] = sign[from];
        }
    }

    // The rules of the number scan on the chunk's blocks, in vector lanes of Lanes (64-bit
    // lanes), a block a lane: the bits where runs may stop being plain, of all blocks ORed, and
    // each block's ends (in ends) and how many they are (count). Rules 1 to 4 (ByteRules, number_scan.cpp) look one and two
    // bytes back, into the block before; rule 5 (RunRules) takes the carry of each run that goes
    // on from the block before, which each lane finds from that block alone, since a run's carry
    // stops at whitespace: that holds where no block is one run, and the result then tells of
    // the chunk exactly. Rule 6 (fewer than 20 bytes) is checked for runs of 16 bytes, which
    // numbers as the stores write them never reach, and which a block of one run would be: so
    // any such run makes the chunk go block by block.
    template <typename Lanes>
    [[gnu::always_inline]] BlockMask broken(std::size_t& count) noexcept {
        constexpr std::size_t width = sizeof(Lanes) / sizeof(BlockMask);
        Lanes found{}, counts{};
        for (std::size_t i = 2; i < slots; i += width) {
            Lanes s, sp, d, dp, p, pp, m, mp, g, gp;
            std::memcpy(&s, space + i, sizeof s);
            std::memcpy(&sp, space + i - 1, sizeof sp);
            std::memcpy(&d, digit + i, sizeof d);
            std::memcpy(&dp, digit + i - 1, sizeof dp);
            std::memcpy(&p, point + i, sizeof p);
            std::memcpy(&pp, point + i - 1, sizeof pp);
            std::memcpy(&m, marker + i, sizeof m);
            std::memcpy(&mp, marker + i - 1, sizeof mp);
            std::memcpy(&g, sign + i, sizeof g);
            std::memcpy(&gp, sign + i - 1, sizeof gp);
            const Lanes space1 = s << 1 | sp >> 63, space2 = s << 2 | sp >> 62;
            const Lanes digit1 = d << 1 | dp >> 63, digit2 = d << 2 | dp >> 62;
            const Lanes point1 = p << 1 | pp >> 63, marker1 = m << 1 | mp >> 63, sign1 = g << 1 | gp >> 63;
            const Lanes end = s & ~space1;
            // 16 run bytes in a row: the bytes that end 2, 4, 8 and 16 of them, those of the
            // block before (enough for its last 15 bytes) from that block alone.
            const Lanes r = ~s, rp = ~sp;
            const Lanes r2p = rp & rp << 1, r4p = r2p & r2p << 2, r8p = r4p & r4p << 4;
            const Lanes r2 = r & (r << 1 | rp >> 63), r4 = r2 & (r2 << 2 | r2p >> 62), r8 = r4 & (r4 << 4 | r4p >> 60);
            const Lanes r16 = r8 & (r8 << 8 | r8p >> 56);
            // Rule 1: bytes of no class.
            Lanes bad = r16 | (r & ~(d | p | m | g)) | (g & ~(space1 | marker1)) | (m & ~(digit1 | (point1 & digit2))) |
                        (end & ((point1 & ~digit2) | (sign1 & space2)));
            const Lanes markerSum = m - s - ((sp | (mp - sp - 1)) >> 63);
            const Lanes pointSum = p - s - ((sp | (pp - sp - 1)) >> 63);
            bad |= (m & markerSum) | (p & ~(markerSum & ~pointSum));
            std::memcpy(ends + i, &end, sizeof end);
            found |= bad;
            // The ends counted a byte at a time, at most 8 a byte a block.
            const Lanes pairs = end - (end >> 1 & 0x5555'5555'5555'5555u);
            const Lanes nibbles = (pairs & 0x3333'3333'3333'3333u) + (pairs >> 2 & 0x3333'3333'3333'3333u);
            counts += (nibbles + (nibbles >> 4)) & 0x0F0F'0F0F'0F0F'0F0Fu;
        }
        // Each byte of counts holds at most 8 a block of its lane, 64 in all: summed in 16 bits.
        const Lanes halves = (counts & 0x00FF'00FF'00FF'00FFu) + (counts >> 8 & 0x00FF'00FF'00FF'00FFu);
        BlockMask any = 0;
        count = 0;
        for (std::size_t j = 0; j < width; ++j) {
            any |= found[j];
            count += static_cast<std::size_t>((halves[j] * 0x0001'0001'0001'0001u) >> 48);
        }
        return any;
    }
};

#endif

// The masks of the build's own vectors (SSE2, or the portable loops), as the scanners take
// masks of every level: the classes of a block, and a tally of the line feeds of blocks.
struct BaseMasks {
    [[gnu::always_inline]] static BlockMask lineFeeds(const char* block) noexcept { return tavrolin::lineFeeds(block); }
    [[gnu::always_inline]] static TokenMasks tokenClasses(const char* block) noexcept { return tavrolin::tokenClasses(block); }
    using Tally = LineFeedTally;
#if TAVROLIN_SSE2_MASKS
    // The classes of the block at block, kept in slot i (KeptClasses).
    // Each 16 bytes' masks are stored as that quarter of the block's (x86 is little-endian),
    // so that no mask is shifted into place, and 32-bit code moves no 64-bit masks.
    [[gnu::always_inline]] static void keepClasses(const char* block, KeptClasses& kept, std::size_t i) noexcept {
        for (std::size_t quarter = 0; quarter < 4; ++quarter) {
            const __m128i c = sse2::load(block + 16 * quarter);
            const auto put = [i, quarter](BlockMask* masks, __m128i results) {
                const auto bits = static_cast<std::uint16_t>(_mm_movemask_epi8(results));
                std::memcpy(reinterpret_cast<char*>(masks + i) + 2 * quarter, &bits, sizeof bits);
            };
            put(kept.space, sse2::spaces(c));
            put(kept.digit, sse2::inRange(c, '0', 10));
            put(kept.point, _mm_cmpeq_epi8(c, _mm_set1_epi8('.')));
            put(kept.marker, sse2::markers(c));
            put(kept.sign, sse2::signs(c));
        }
    }
    // The rules of a chunk's blocks (KeptClasses::broken), two at once.
    [[gnu::always_inline]] static BlockMask chunkBroken(KeptClasses& kept, std::size_t& count) noexcept {
        using Lanes = std::uint64_t __attribute__((vector_size(16)));
        return kept.broken<Lanes>(count);
    }
#endif
};

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
