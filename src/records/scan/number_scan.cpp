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
// time (masks/block_masks.h), checks every run in the block against the plain shape with a handful
// of operations on the masks, and stops before the run of the first byte that breaks it: the
// character rules read that run.
#include "scan/number_scan.h"

#include "masks/block_masks.h"
#include "number_chars.h"
#include "record_format.h"
#include "scan/level_scans.h"

#include <cstdint>
#include <cstdlib>
#include <new>

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace {

static_assert(tokenLimit == 20, "the length check counts 20 bytes in a row");

// The mask whose bit i tells of the byte n places before byte i of a block, from the block's
// own mask and the previous block's (0 < n < 64).
BlockMask before(BlockMask mask, BlockMask previous, unsigned n) noexcept {
    return mask << n | previous >> (64 - n);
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
// blocks of a view (the x86 levels check whole chunks in vector lanes first: KeptBlocks in
// masks/block_masks.h). Invariant: the members describe the block before the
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

// The rules that span whole runs (5 and 6), on the masks of consecutive blocks. Invariant: the
// members describe the block before the next one, whitespace before the first.
class RunRules {
public:
    BlockCheck check(const ShapeMasks& s) noexcept {
        const BlockMask run = ~s.space;
        BlockMask broken = s.broken;
        // 5. One marker and one point per run, the point before the marker. Adding a run's
        //    marker bit to the run's bits clears them from the marker to the run's end (the
        //    carry stops at the whitespace), so run & ~markerSum holds each marker and the rest
        //    of its run; with two markers in a run the sum leaves the second one set. So a
        //    marker is broken where markerSum has it, a point where pointSum has it (a second
        //    point) or where markerSum does not (a point after a marker). A run goes on into the
        //    next block with its carry, the top bit of run & ~sum (or, with a second marker on
        //    the top bit, none: but the scan stops there); as run + 1 is -space, the sums are
        //    the classes' bits less the whitespace's, less 1 where the carry is 0: where the
        //    top bit of space | sum is set in the block before.
        const BlockMask markerSum = s.marker - s.space - (markerStop_ >> 63);
        const BlockMask pointSum = s.point - s.space - (pointStop_ >> 63);
        broken |= (s.marker & markerSum) | (s.point & ~(markerSum & ~pointSum));
        // 6. Fewer than tokenLimit bytes: the bytes that end 20 run bytes in a row, from the
        //    bytes that end 2, 4, 8 and 16, each kept from the block before.
        const BlockMask run2 = run & before(run, run_, 1);
        const BlockMask run4 = run2 & before(run2, run2_, 2);
        const BlockMask run8 = run4 & before(run4, run4_, 4);
        broken |= run8 & before(run8, run8_, 8) & before(run4, run4_, 16);
        run_ = run;
        run2_ = run2;
        run4_ = run4;
        run8_ = run8;
        markerStop_ = s.space | markerSum;
        pointStop_ = s.space | pointSum;
        return {s.ends, broken};
    }

private:
    BlockMask run_ = 0, run2_ = 0, run4_ = 0, run8_ = 0;
    // space | sum of the block before: its top bit is set where no carry goes on (whitespace
    // before the view).
    BlockMask markerStop_ = ~BlockMask{0}, pointStop_ = ~BlockMask{0};
};

// Bytes past the end of the view read as a character that no token holds.
constexpr char beyondView = '\0';

// The scan of a view with the masks of one level (BaseMasks, or a wider level's).
template <typename Masks>
BulkReads scanNumbers(std::string_view bytes, std::size_t wanted) noexcept {
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    BulkReads result;
    ByteRules byteRules;
    RunRules runRules;
    std::size_t left = wanted;  // the reads still wanted
    // The run ends taken in the last block scanned: the last run taken ends at the highest, or
    // before that block where it has none.
    BlockMask lastEnds = 0;
    // Takes the runs of the block at at whose classes are classes; true where the scan stops
    // there. (Inline in the build's own level's scan too, which nothing flattens: a lambda takes
    // the attribute in this form only.)
    const auto take = [&](const TokenMasks& classes, std::size_t at) __attribute__((always_inline)) {
        BlockCheck check = runRules.check(byteRules.check(classes));
        // The runs that end strictly below the first broken bit are plain (see BlockCheck).
        if (check.broken != 0) check.ends &= (BlockMask{1} << lowestBit(check.broken)) - 1;
        const std::size_t count = bitCount(check.ends);
        if (count >= left) {
            // The ends up to the left-th.
            lastEnds = BlockMask{1} << nthBit(check.ends, left);
            left = 0;
            return true;
        }
        left -= count;
        lastEnds = check.ends;
        if (check.broken != 0) {
            result.blocked = at + lowestBit(check.broken) < size;
            return true;
        }
        return false;
    };
    // Invariant: the runs that end before at are plain and have been counted. The last, partial
    // block comes after the loop, so that nothing in the loop calls out (the vectors stay in
    // their registers).
    const std::size_t wholeBlocks = size / maskBlock * maskBlock;
    std::size_t at = 0;
    bool stopped = false;
#if TAVROLIN_SSE2_MASKS
    if constexpr (requires { &Masks::chunkBroken; }) {
        // Whole chunks at once while every run in them is plain and they end fewer runs than
        // the reads left; a chunk that is not goes block by block from its kept classes, after
        // the two blocks before it, which set the rules' state.
        using Kept = typename Masks::Kept;
        constexpr std::size_t chunk = Kept::blocks * maskBlock;
        // The kept classes go on the heap, off the stack that the small calls share with the
        // scan; where the heap has no room, the blocks go one by one.
        void* const room = wholeBlocks >= chunk ? std::malloc(sizeof(Kept) + alignof(Kept) - 1) : nullptr;
        if (room != nullptr) {
            const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(room) + alignof(Kept) - 1) / alignof(Kept) * alignof(Kept);
            Kept& kept = *new (reinterpret_cast<void*>(start)) Kept;
            const auto blocksBefore = [&] {
                byteRules = {};
                runRules = {};
                for (std::size_t i = 0; i < 2; ++i) runRules.check(byteRules.check(kept.token(i)));
            };
            for (; wholeBlocks - at >= chunk && !stopped; at += chunk) {
                std::size_t count;
                const bool plain = Masks::chunkBroken(data + at, kept, count) == 0 && count < left;
                if (plain) {
                    left -= count;
                    lastEnds = kept.ends[Kept::slots - 1];
                } else {
                    blocksBefore();
                    std::size_t i = 0;
                    while (i < Kept::blocks && !stopped) {
                        stopped = take(kept.token(2 + i), at + i * maskBlock);
                        ++i;
                    }
                    if (stopped) at += i * maskBlock - chunk;
                }
                kept.next();
            }
            if (!stopped) blocksBefore();
            std::free(room);
        }
    }
#endif
    for (; at < wholeBlocks && !stopped; at += maskBlock) stopped = take(Masks::tokenClasses(data + at), at);
    const bool partial = !stopped && at < size;
    if (partial) take(Masks::tokenClasses(PaddedBlock(data + at, size - at, beyondView).bytes), at);
    const std::size_t reads = wanted - left;
    result.reads = reads;
    if (reads != 0) {
        // The end of the last run taken.
        const std::size_t lastAt = partial ? at : at - maskBlock;
        std::size_t lastEnd;
        if (lastEnds != 0) {
            lastEnd = lastAt + highestBit(lastEnds);
        } else {
            // The last end before the last block: every end before it was taken.
            lastEnd = lastAt - 1;
            while (!isTokenSpace(data[lastEnd]) || isTokenSpace(data[lastEnd - 1])) --lastEnd;
        }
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
