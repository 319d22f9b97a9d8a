// SPDX-License-Identifier: MIT
// Line reads in bulk, counted from where the line feeds are: a line of L characters (less a CR
// before its line feed) that a line feed ends takes L / lineLimit + 1 reads (docs/design.md).
#include "scan/line_scan.h"

#include "masks/block_masks.h"
#include "masks/find_byte.h"
#include "record_format.h"
#include "scan/level_scans.h"

#include <type_traits>

TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

namespace {

// The bytes that the branch-free count takes at once: 64 blocks.
constexpr std::size_t chunk = 64 * maskBlock;

// One scan over a view. Invariant: start_ is where the next read begins (the start of the view
// or the byte after a read that the scan performed) and result_.reads reads lie before it.
// Masks gives the masks of blocks (BaseMasks, or a wider level's).
template <typename Masks>
class Scan {
public:
    Scan(std::string_view bytes, std::size_t wanted) noexcept : data_(bytes.data()), wanted_(wanted) {}

    // Performs the reads of the line from start_ to the line feed at lineFeed. True once the
    // wanted reads are done: the result then describes the last of them.
    bool line(std::size_t lineFeed) noexcept {
        const std::size_t bytes = lineFeed - start_;
        const std::size_t chars = bytes > 0 && data_[lineFeed - 1] == '\r' ? bytes - 1 : bytes;
        const std::size_t reads = chars / lineLimit + 1;
        const std::size_t left = wanted_ - result_.reads;
        if (reads < left) {
            result_.reads += reads;
            start_ = lineFeed + 1;
            return false;
        }
        // The last wanted read is the left-th of this line; those before it take lineLimit
        // characters each, and only the line's last read takes the line end.
        result_.lastStart = start_ + (left - 1) * lineLimit;
        if (left == reads) {
            result_.lastLength = chars - (left - 1) * lineLimit;
            result_.taken = lineFeed + 1;
        } else {
            result_.lastLength = lineLimit;
            result_.taken = result_.lastStart + lineLimit;
        }
        result_.reads = wanted_;
        return true;
    }

    // Performs count reads that begin within this block, one line each (a line that begins
    // in a block and ends in it is shorter than lineLimit), ending at the line feeds of mask.
    // True once the wanted reads are done.
    bool shortLines(std::size_t blockStart, BlockMask mask) noexcept {
        const std::size_t count = bitCount(mask);
        if (count < wanted_ - result_.reads) {
            result_.reads += count;
            start_ = blockStart + highestBit(mask) + 1;
            return false;
        }
        // The last wanted read is in this block: take its lines one by one.
        while (!line(blockStart + lowestBit(mask))) mask &= mask - 1;
        return true;
    }

    // Performs at once the reads of the chunk of whole blocks from `from` to `to`, when every
    // line that ends in them has fewer than lineLimit bytes (each is then one read, whatever it
    // holds) and they hold fewer line feeds than the reads left; false, having performed
    // nothing, when a line may be longer. Branch-free over the blocks: it counts line feeds and
    // tracks where the last line began.
    bool shortLineBlocks(std::size_t from) noexcept {
        const std::size_t to = from + chunk;
        typename Masks::Tally tally;
        std::size_t lineStart = start_;
        if constexpr (std::is_same_v<Masks, BaseMasks> && TAVROLIN_HALF_MASK_LINES) {
            std::size_t last = from - start_;
            if (tally.measureLines(data_ + from, to - from, last) >= lineLimit) return false;
            lineStart = to - last;
        } else if constexpr (std::is_same_v<Masks, BaseMasks>) {
            // Where the last line began. (The build's own code keeps this form: the one below
            // costs the small calls, compiled into the same function, a dozen instructions.)
            bool longLine = false;
            for (std::size_t at = from; at < to; at += maskBlock) {
                const BlockMask lineFeeds = tally.lineFeeds(data_ + at);
                // The block's first line feed ends the line from lineStart; in a block without
                // one (the count of trailing zeros is then 64) the line reaches past its end.
                longLine |= at + std::size_t{trailingZeros(lineFeeds)} - lineStart >= lineLimit;
                lineStart = lineFeeds != 0 ? at + highestBit(lineFeeds) + 1 : lineStart;
            }
            if (longLine) return false;
        } else {
            // The masks kept, and checked several blocks at once (longLineEnds), after the two
            // blocks that stand for the line that goes on from before: its lastBefore bytes
            // (at most 128 counted: more is long anyway) as the leading zeros of the two.
            constexpr std::size_t count = chunk / maskBlock;
            alignas(64) BlockMask masks[2 + count];
            const std::size_t lastBefore = from - start_;
            masks[0] = lastBefore < 64 ? ~BlockMask{0} : lastBefore < 128 ? BlockMask{1} << (127 - lastBefore) : 0;
            masks[1] = lastBefore < 64 ? BlockMask{1} << (63 - lastBefore) : 0;
#pragma GCC unroll 4
            for (std::size_t i = 0; i < count; ++i) masks[2 + i] = tally.lineFeeds(data_ + from + i * maskBlock);
            // A chunk that holds 0x1A goes block by block, to stop where the text ends.
            if (tally.endOfTextSeen()) return false;
            if (Masks::template longLineEnds<lineLimit>(masks + 2, count)) return false;
            // The line that goes on after the last block: 128 bytes or more is long anyway.
            const BlockMask last = masks[1 + count], beforeLast = masks[count];
            if (last == 0 && beforeLast == 0) return false;
            lineStart = to - (last != 0 ? Masks::leadingZeros(last) : 64 + Masks::leadingZeros(beforeLast));
        }
        if (tally.count() >= wanted_ - result_.reads) return false;
        result_.reads += tally.count();
        start_ = lineStart;
        return true;
    }

    std::size_t left() const noexcept { return wanted_ - result_.reads; }

    // The view ends at size with no line feed after start_. A read there is decided only when
    // at least lineLimit + 2 bytes follow its start: it then takes lineLimit characters.
    BulkReads unfinishedLine(std::size_t size) noexcept {
        constexpr std::size_t decided = lineLimit + 2;
        if (size - start_ >= decided) {
            std::size_t reads = (size - start_ - decided) / lineLimit + 1;
            const std::size_t left = wanted_ - result_.reads;
            if (reads >= left) {
                reads = left;
                result_.lastStart = start_ + (reads - 1) * lineLimit;
                result_.lastLength = lineLimit;
            }
            result_.reads += reads;
            start_ += reads * lineLimit;
        }
        result_.taken = start_;
        result_.searched = size;
        if (result_.reads != 0 && result_.reads < wanted_) lastRead();
        return result_;
    }

    const BulkReads& result() const noexcept { return result_; }

private:
    // Finds the characters of the last read, for a scan that stopped short of the reads wanted.
    // That read ended at start_: after lineLimit characters, or after a line feed, having taken
    // the rest of its line, which runs from the last read start (every lineLimit bytes from the
    // line's start, or from the view's start, where a read begins) before the line end.
    void lastRead() noexcept {
        if (data_[start_ - 1] != '\n') {
            result_.lastStart = start_ - lineLimit;
            result_.lastLength = lineLimit;
            return;
        }
        const std::size_t lineFeed = start_ - 1;
        const std::size_t chars = lineFeed > 0 && data_[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
        std::size_t lineStart = lineFeed;
        while (lineStart > 0 && data_[lineStart - 1] != '\n') --lineStart;
        result_.lastStart = lineStart + (chars - lineStart) / lineLimit * lineLimit;
        result_.lastLength = chars - result_.lastStart;
    }

    const char* data_;
    std::size_t wanted_;
    std::size_t start_ = 0;
    BulkReads result_;
};

// The scan of a view with the masks of one level. The build's own masks search the view for
// 0x1A first and scan only the bytes before it; the wider levels look for it in each block they
// scan for line feeds, and stop at the first block that holds it. Either way the scan goes on
// as though the view ended there, and says how far the bytes hold no 0x1A (searched).
template <typename Masks>
BulkReads scanLines(std::string_view bytes, std::size_t wanted) noexcept {
    constexpr bool searchFirst = std::is_same_v<Masks, BaseMasks>;
    const char* const data = bytes.data();
    std::size_t size = bytes.size();
    if constexpr (searchFirst) {
        if (const char* const stop = findByte(data, size, endOfText); stop != nullptr)
            size = static_cast<std::size_t>(stop - data);
    }
    Scan<Masks> scan(bytes, wanted);
    // The reads are done, decided by the bytes before searchedTo, which hold no 0x1A.
    const auto done = [&scan, size](std::size_t searchedTo) noexcept {
        BulkReads result = scan.result();
        result.searched = searchedTo > size ? size : searchedTo;
        return result;
    };
    const std::size_t blocksEnd = size - size % maskBlock;
    std::size_t at = 0;
    // 1. The blocks, the last partial one padded with bytes that are no line feed. Invariant:
    //    every line feed before at has been counted.
    while (at < size) {
        // 1a. Chunks of short lines before the last wanted read, all at once. (Close to it, a
        //     chunk would often hold it, and be scanned twice.)
        if (scan.left() > chunk / maskBlock && blocksEnd - at >= chunk && scan.shortLineBlocks(at)) {
            at += chunk;
            continue;
        }
        // 1b. Otherwise a chunk's blocks one by one, line feed by line feed where they must be.
        for (const std::size_t stop = size - at > chunk ? at + chunk : size; at < stop; at += maskBlock) {
            BlockMask lineFeeds;
            if (size - at >= maskBlock) {
                if constexpr (!searchFirst) {
                    if (Masks::holdsEndOfText(data + at)) return scan.unfinishedLine(at);
                }
                lineFeeds = Masks::lineFeeds(data + at);
            } else {
                const PaddedBlock last(data + at, size - at, '\0');
                if constexpr (!searchFirst) {
                    if (Masks::holdsEndOfText(last.bytes)) return scan.unfinishedLine(at);
                }
                lineFeeds = Masks::lineFeeds(last.bytes);
            }
            if (lineFeeds == 0) continue;
            // The first line feed ends a line that may have begun blocks ago: it may be long.
            if (scan.line(at + lowestBit(lineFeeds))) return done(at + maskBlock);
            lineFeeds &= lineFeeds - 1;
            if (lineFeeds != 0 && scan.shortLines(at, lineFeeds)) return done(at + maskBlock);
        }
    }
    // 2. A line that goes on beyond the view.
    return scan.unfinishedLine(size);
}

// The scan at each level, for LevelScans.
struct LinesScan {
    template <typename Masks>
    [[gnu::always_inline]] static BulkReads of(std::string_view bytes, std::size_t wanted) noexcept {
        return scanLines<Masks>(bytes, wanted);
    }
};

}  // namespace

TAVROLIN_SCAN_ENTRY BulkReads scanLineReads(std::string_view bytes, std::size_t wanted) noexcept {
    return LevelScans<LinesScan>::chosen(bytes, wanted);
}

TAVROLIN_SCAN_ENTRY BulkReads scanLineReadsAt(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept {
    return LevelScans<LinesScan>::at(level, bytes, wanted);
}

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END
