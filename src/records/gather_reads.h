// SPDX-License-Identifier: MIT
// The reads of a gather, for both logs: bulk scans wherever the bytes in view decide the
// reads, and the log's own read, by the character rules, wherever they do not.
#ifndef TAVROLIN_GATHER_READS_H
#define TAVROLIN_GATHER_READS_H

#include "scan/bulk_reads.h"
#include "record_read.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavrolin {

// Performs count reads (none when count is zero or less) of the file at path, opened for
// reading, and closes it. Reads is what a log's reads are:
//   static constexpr std::size_t readBytes: what a read usually takes at most, line end
//       included, so that a first read of count times as many settles the call;
//   static BulkReads scan(std::string_view bytes, std::size_t wanted): reads in bulk of bytes
//       that may hold 0x1A, none of which they take (line_scan.h, number_scan.h);
//   void keep(std::string_view text, bool last): the text of the last read that a scan
//       performed; last when it is the last read of the call;
//   void readOne(RecordReader& file, bool last): one read by the character rules;
//   static constexpr bool keepsEveryRead (optional, true): keep is handed the bytes that all
//       the reads of a scan took (from the view's start), not only the last read's text.
//   static constexpr bool createsNoFile (optional, true): a missing file is not created, and
//       no read is made of it (platform::OpenMode::existing).
// Once the file is not good every read left fails and takes nothing: none is made. Returns the
// reads made. With from, the reads start at that offset of the file instead of its first byte
// (where a read begins: the tool's follow of a growing file); none is made where the file
// cannot be placed there.
template <typename Reads>
std::size_t gatherReads(const char* path, int count, Reads& reads, std::uint64_t from = 0) noexcept {
    const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
    // The first read: whole 64-byte units for the reads wanted, at most the reader's own
    // buffer, so that a file that this read holds to its end takes no heap block.
    constexpr std::size_t unit = 64;
    const std::size_t firstRead = wanted <= RecordReader::stackBuffer / Reads::readBytes
                                      ? (wanted * Reads::readBytes + unit - 1) / unit * unit
                                      : RecordReader::stackBuffer;
    constexpr bool existing = requires { requires Reads::createsNoFile; };
    RecordReader file(path, firstRead, existing ? platform::OpenMode::existing : platform::OpenMode::read);
    if (from != 0 && !file.startAt(from)) return 0;
    std::size_t left = wanted;
    // Ask for one byte more than the last scan left, so that a new view holds new bytes.
    std::size_t want = 1;
    while (left > 0 && file.good()) {
        // The scan takes the bytes before the reader has searched them for 0x1A, and says
        // which of them hold none; the reader searches the rest before a read of its own.
        const std::string_view bytes = file.unsearchedWindow(want);
        const BulkReads done = Reads::scan(bytes, left);
        file.searched(done.searched);
        if (done.reads != 0) {
            if constexpr (requires { requires Reads::keepsEveryRead; })
                reads.keep(bytes.substr(0, done.taken), done.reads == left);
            else
                reads.keep({bytes.data() + done.lastStart, done.lastLength}, done.reads == left);
            file.take(done.taken);
            left -= done.reads;
            const std::size_t rest = bytes.size() - done.taken;
            want = rest < RecordReader::windowLimit ? rest + 1 : RecordReader::windowLimit;
        }
        if (left > 0 && (done.reads == 0 || done.blocked)) {
            file.findEndOfText();
            reads.readOne(file, left == 1);
            --left;
            want = 1;
        }
    }
    return wanted - left;
}

}  // namespace tavrolin

#endif
