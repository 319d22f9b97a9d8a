// SPDX-License-Identifier: MIT
// Number reads in bulk: the token rules as operations on the masks of whole blocks.
//
// A number read (number_read.cpp) skips whitespace and takes one token by the token rules.
// Where a run of non-space bytes that whitespace ends has the plain shape
//     [sign] digits [point] digits [marker [sign] digits]   (a digit before the marker)
// in fewer than tokenLimit characters, the rules take the run whole and the read succeeds: the
// digits never stop a token, the sign comes first or right after the marker, there is one point
// and it comes before the one marker, and the whitespace after the run ends the token. So over
// plain runs, reads are counted by counting the runs' ends. The scan classifies 64 bytes at a
// time (block_masks.h), checks every run in the block against the plain shape with a handful
// of operations on the masks, and stops before the run of the first byte that breaks it: the
// character rules read that run.
#include "number_scan.h"

#include "block_masks.h"
#include "number_read.h"
#include "wide_masks.h"

#if defined(__x86_64__)
#  include <immintrin.h>
#endif

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace {

static_assert(tokenLimit == 20, "the length check counts 20 bytes in a row");

// The mask whose bit i tells of the byte n places before byte i of a block, from the block's
// own mask and the previous block's (0 < n < 64).
BlockMask before(BlockMask mask, BlockMask previous, unsigned n) noexcept {
    return mask << n | previous >> (64 - n);
}

// a + b + carry; carry becomes the carry out of bit 63 (on x86-64 the processor's own: an add
// with carry).
BlockMask addWithCarry(BlockMask a, BlockMask b, BlockMask& carry) noexcept {
#if defined(__x86_64__)
    unsigned long long total = 0;
    carry = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &total);
    return total;
#else
    const BlockMask sum = a + b;
    const BlockMask total = sum + carry;
    carry = BlockMask{sum < a} | BlockMask{total < sum};
    return total;
#endif
}

// What a block holds for the scan: where runs end, and where the plain shape breaks.
// Invariant: each bit of broken lies in the run that it breaks or, for a run whose last byte
// breaks the shape (rule 4 below), on that run's end bit, the whitespace right after it; never
// past the run's end. So the end bits strictly below the first broken bit are those of plain
// runs, which is what the scan counts.
struct BlockCheck {
    BlockMask ends;    // whitespace right after a run's last byte
    BlockMask broken;  // where runs stop being plain
};

// The rules below that look at most two bytes back (1 to 4), from the classes of consecutive
// blocks of a view, for the build's own vectors (the wide levels find the same masks with byte
// tests: ShapeMasks in block_masks.h). Invariant: the members describe the block before the
// next one; before the view's first block they describe whitespace, since a read begins there.
class ByteRules {
public:
    ShapeMasks check(const TokenMasks& m) noexcept {
        const BlockMask space = m.space;
        const BlockMask run = ~space;  // the bytes of runs
        const BlockMask spaceBefore = before(space, space_, 1), space2Before = before(space, space_, 2);
        const BlockMask digitBefore = before(m.digit, digit_, 1), digit2Before = before(m.digit, digit_, 2);
        const BlockMask pointBefore = before(m.point, point_, 1);
        const BlockMask markerBefore = before(m.marker, marker_, 1);
        const BlockMask signBefore = before(m.sign, sign_, 1);

        const BlockMask ends = space & ~spaceBefore;
        // 1. Only token characters.
        BlockMask broken = run & ~(m.digit | m.point | m.marker | m.sign);
        // 2. A sign leads its run or follows the marker.
        broken |= m.sign & ~(spaceBefore | markerBefore);
        // 3. The marker follows a mantissa digit, or a point that follows one.
        broken |= m.marker & ~(digitBefore | (pointBefore & digit2Before));
        // 4. The last byte of a run without a marker holds or follows a mantissa digit: a run
        //    ends in a digit, a marker (checked by 3), a sign right after the marker (2 leaves
        //    no other sign but a leading one), or a point after a digit. The bit goes on the
        //    run's end, the whitespace after the byte that breaks the rule.
        broken |= ends & ((pointBefore & ~digit2Before) | (signBefore & space2Before));

        space_ = space;
        digit_ = m.digit;
        point_ = m.point;
        marker_ = m.marker;
        sign_ = m.sign;
        return {space, ends, broken, m.point, m.marker};
    }

private:
    BlockMask space_ = ~BlockMask{0};
    BlockMask digit_ = 0, point_ = 0, marker_ = 0, sign_ = 0;
};

// The rules that span whole runs (5 and 6), on the masks of consecutive blocks, at every level.
// Invariant: the members describe the block before the next one, whitespace before the first.
class RunRules {
public:
    BlockCheck check(const ShapeMasks& s) noexcept {
        const BlockMask run = ~s.space;
        BlockMask broken = s.broken;
        // 5. One marker and one point per run, the point before the marker. Adding a run's
        //    marker bit to the run's bits clears them from the marker to the run's end (the
        //    carry stops at the whitespace), so fromMarker holds each marker and the rest of its
        //    run; with two markers in a run the sum leaves the second one set, outside
        //    fromMarker. The carries take runs on into the next block.
        const BlockMask fromMarker = run & ~addWithCarry(run, s.marker, markerCarry_);
        const BlockMask fromPoint = run & ~addWithCarry(run, s.point, pointCarry_);
        broken |= (s.marker & ~fromMarker) | (s.point & ~fromPoint) | (s.point & fromMarker);
        // 6. Fewer than tokenLimit bytes: no byte ends 20 run bytes in a row. runN holds the
        //    bytes that end N run bytes in a row.
        const BlockMask run2 = run & before(run, ~space_, 1);
        const BlockMask run4 = run2 & before(run2, run2_, 2);
        const BlockMask run8 = run4 & before(run4, run4_, 4);
        const BlockMask run16 = run8 & before(run8, run8_, 8);
        broken |= run16 & before(run4, run4_, 16);

        space_ = s.space;
        run2_ = run2;
        run4_ = run4;
        run8_ = run8;
        return {s.ends, broken};
    }

private:
    BlockMask space_ = ~BlockMask{0};
    BlockMask run2_ = 0, run4_ = 0, run8_ = 0;
    BlockMask markerCarry_ = 0, pointCarry_ = 0;
};

// Bytes past the end of the view read as a character that no token holds.
constexpr char beyondView = '\0';

// The scan of a view with the masks of one level (BaseMasks, or a wider level's).
template <typename Masks>
BulkReads scanNumbers(std::string_view bytes, std::size_t wanted) noexcept {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    BulkReads result;
    [[maybe_unused]] ByteRules byteRules;
    RunRules runRules;
    std::size_t reads = 0;
    // The last block with run ends taken, and its ends: the last run taken ends at the highest.
    std::size_t endsAt = 0;
    BlockMask lastEnds = 0;
    // Invariant: the runs that end before at are plain and have been counted.
    for (std::size_t at = 0; at < size; at += maskBlock) {
        ShapeMasks shape;
        if constexpr (requires { Masks::shapeMasks(data); }) {
            // The wide levels test the two bytes before the block too: whitespace before the view.
            shape = at != 0 && size - at >= maskBlock ? Masks::shapeMasks(data + at)
                                                      : Masks::shapeMasks(LeadPaddedBlock(data, at, size, beyondView).block());
        } else {
            shape = byteRules.check(size - at >= maskBlock ? Masks::tokenClasses(data + at)
                                                           : Masks::tokenClasses(PaddedBlock(data + at, size - at, beyondView).bytes));
        }
        BlockCheck block = runRules.check(shape);
        // The runs that end strictly below the first broken bit are plain (see BlockCheck).
        if (block.broken != 0) block.ends &= (BlockMask{1} << lowestBit(block.broken)) - 1;
        const std::size_t count = bitCount(block.ends);
        const std::size_t left = wanted - reads;
        if (count >= left) {
            reads = wanted;
            endsAt = at;
            // The ends up to the left-th.
            lastEnds = BlockMask{1} << nthBit(block.ends, left);
            break;
        }
        reads += count;
        if (block.ends != 0) {
            endsAt = at;
            lastEnds = block.ends;
        }
        if (block.broken != 0) {
            result.blocked = at + lowestBit(block.broken) < size;
            break;
        }
    }
    result.reads = reads;
    const std::size_t lastEnd = reads != 0 ? endsAt + highestBit(lastEnds) : 0;  // the end of the last run taken
    if (result.reads != 0) {
        // The last token runs back from its end to whitespace or the start of the view.
        std::size_t start = lastEnd;
        while (start > 0 && !isTokenSpace(data[start - 1])) --start;
        result.taken = lastEnd;
        result.lastStart = start;
        result.lastLength = lastEnd - start;
    }
    return result;
}

// The scan at each level, for LevelScans.
struct NumbersScan {
    template <typename Masks>
    [[gnu::always_inline]] static BulkReads of(std::string_view bytes, std::size_t wanted) noexcept {
        return scanNumbers<Masks>(bytes, wanted);
    }
};

}  // namespace

TAVROLIN_SCAN_ENTRY BulkReads scanNumberReads(std::string_view bytes, std::size_t wanted) noexcept {
    return LevelScans<NumbersScan>::chosen(bytes, wanted);
}

TAVROLIN_SCAN_ENTRY BulkReads scanNumberReadsAt(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept {
    return LevelScans<NumbersScan>::at(level, bytes, wanted);
}

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END
