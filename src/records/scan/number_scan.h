// SPDX-License-Identifier: MIT
// Number reads in bulk: many number reads of stats files at a time, over the bytes in view.
#ifndef TAVROLIN_SCAN_NUMBER_SCAN_H
#define TAVROLIN_SCAN_NUMBER_SCAN_H

#include "scan/bulk_reads.h"
#include "scan/vector_level.h"

#include <cstddef>
#include <string_view>

namespace tavrolin {

// Performs up to wanted (at least 1) number reads of bytes, exactly as that many readNumber
// calls on a reader whose window starts with bytes would perform them, as long as each read
// takes a plain token: one that whitespace in view ends, of fewer than tokenLimit characters,
// taken whole by the token rules with a mantissa digit ([sign] digits [point] digits [marker
// [sign] digits], at least one mantissa digit). Each such read succeeds, leaves the reader's
// state as it was and replaces the value with its token. The scan stops before the first read
// that is not plain, or whose token the view does not show to its end.
// bytes may hold 0x1A (a reader's unsearched window): it is none of a token's characters and
// no whitespace, so no read that the scan performs takes it or goes past it: the bytes it took
// hold none, and it looks no further (searched stays zero).
BulkReads scanNumberReads(std::string_view bytes, std::size_t wanted) noexcept;

// The same with the masks of one vector level, whatever the size of the view (the scan above
// uses the wider levels only for views of wideView bytes or more): for tests. The level must
// be one that the processor offers.
BulkReads scanNumberReadsAt(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept;

}  // namespace tavrolin

#endif
