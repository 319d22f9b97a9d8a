// SPDX-License-Identifier: MIT
// What a bulk scan of reads (line_scan.h, number_scan.h) performed over the bytes in view.
#ifndef TAVROLIN_SCAN_BULK_READS_H
#define TAVROLIN_SCAN_BULK_READS_H

#include <cstddef>

namespace tavrolin {

struct BulkReads {
    std::size_t reads = 0;  // reads performed
    std::size_t taken = 0;  // the bytes they took, from the start of the view
    // Where the characters of the last read performed are in the view (lastLength of them
    // from lastStart), whenever reads is not zero.
    std::size_t lastStart = 0;
    std::size_t lastLength = 0;
    // The scan stopped at a read in view that only the simple read can make, not at the end
    // of the view (number reads only).
    bool blocked = false;
    // The bytes from the start of the view that the scan found free of 0x1A, where the
    // readable text ends: at least those its reads took, since none takes one or goes past
    // one (a scan that looks no further leaves it at zero).
    std::size_t searched = 0;
};

}  // namespace tavrolin

#endif
