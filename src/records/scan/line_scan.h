// SPDX-License-Identifier: MIT
// Line reads in bulk: many line reads of stuff files at a time, over the bytes in view.
#ifndef TAVROLIN_SCAN_LINE_SCAN_H
#define TAVROLIN_SCAN_LINE_SCAN_H

#include "scan/bulk_reads.h"
#include "scan/vector_level.h"

#include <cstddef>
#include <string_view>

namespace tavrolin {

// Performs up to wanted (at least 1) line reads of bytes, exactly as that many readLine calls
// on a reader whose window starts with bytes would perform them, and stops before the first
// read whose outcome bytes cannot decide: one whose line ends beyond the view with fewer than
// lineLimit + 2 of its bytes in view. None of the reads it performs changes the reader's
// state: each takes a line feed, or lineLimit characters with more to follow.
// bytes may hold 0x1A (a reader's unsearched window): the scan then goes on as though they
// ended at the block that holds the first one (at that byte, at the build's own level), and
// says how many bytes from the start it found free of it (searched).
BulkReads scanLineReads(std::string_view bytes, std::size_t wanted) noexcept;

// The same with the masks of one vector level, whatever the size of the view (the scan above
// uses the wider levels only for views of wideView bytes or more): for tests. The level must
// be one that the processor offers.
BulkReads scanLineReadsAt(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept;

}  // namespace tavrolin

#endif
