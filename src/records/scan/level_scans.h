// SPDX-License-Identifier: MIT
// A scanner's scans at every level, and the one at the level chosen on first use
// (scan/vector_level.h).
#ifndef TAVROLIN_SCAN_LEVEL_SCANS_H
#define TAVROLIN_SCAN_LEVEL_SCANS_H

#include "masks/avx2_masks.h"
#include "masks/avx512_masks.h"
#include "masks/block_masks.h"
#include "scan/bulk_reads.h"
#include "scan/vector_level.h"

#include <cstddef>
#include <string_view>


TAVROLIN_SCAN_CODE_BEGIN
namespace tavrolin {

// A scanner's scans at every level: Scan::of<Masks>(bytes, wanted) is its scan of a view with
// the masks of one level, and each wide level's is flattened into a function of its own.
template <typename Scan>
struct LevelScans {
#if TAVROLIN_WIDE_MASKS
    [[gnu::flatten, TAVROLIN_AVX2_CODE]] static BulkReads avx2(std::string_view bytes, std::size_t wanted) noexcept {
        return Scan::template of<Avx2Masks>(bytes, wanted);
    }
    [[gnu::flatten, TAVROLIN_AVX512_CODE]] static BulkReads avx512(std::string_view bytes, std::size_t wanted) noexcept {
        return Scan::template of<Avx512Masks>(bytes, wanted);
    }
#endif

    // The scan at a level that the processor offers.
    static BulkReads at(VectorLevel level, std::string_view bytes, std::size_t wanted) noexcept {
#if TAVROLIN_WIDE_MASKS
        switch (level) {
        case VectorLevel::avx512: return avx512(bytes, wanted);
        case VectorLevel::avx2: return avx2(bytes, wanted);
        case VectorLevel::base: break;
        }
#endif
        static_cast<void>(level);
        return Scan::template of<BaseMasks>(bytes, wanted);
    }

    // The scan at the level chosen. A small view gains nothing from wider vectors: it keeps
    // the build's own code, inline.
    [[gnu::always_inline]] static BulkReads chosen(std::string_view bytes, std::size_t wanted) noexcept {
        if (bytes.size() >= wideView && vectorLevel() != VectorLevel::base) return at(vectorLevel(), bytes, wanted);
        return Scan::template of<BaseMasks>(bytes, wanted);
    }
};

}  // namespace tavrolin
TAVROLIN_SCAN_CODE_END

#endif
