// SPDX-License-Identifier: MIT
// File bytes and a count to gatherStuff and gatherStats, through the records code, against
// the reference reader: the same text (byte for byte, terminator included) and the same value
// (bit for bit, any NaN equal to any NaN).
//
// Input: a flags byte, a count (16 bits), then the file's bytes.
//   flags bit 0: map each byte onto the soup of CR, LF, 0x1A, digits, signs, points, markers
//                and spaces that the readers decide on;
//   flags bit 1: put spaces before the bytes so that they start within 128 bytes of the read
//                block's end (64 KiB), where windows straddle two fetches.
#include "memory_file.h"
#include "reference_reads.h"
#include "stats_log.h"
#include "stuff_log.h"

#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavrolin;

constexpr char soup[] = "\r\r\r\n\n\n\x1A" "0123456789+-+-..eE    \t\v\fx";
constexpr std::size_t blockBoundary = 64 * 1024;

// -4999..4999 from the two bytes, and the extremes for theirs.
int countFrom(std::uint16_t raw) {
    const auto value = static_cast<std::int16_t>(raw);
    if (value == INT16_MAX) return INT_MAX;
    if (value == INT16_MIN) return INT_MIN;
    return value % 5000;
}

// The file's bytes for a finding's message, without the spaces put before them.
// Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) of an overlapping copy in
// "literal" + std::string.
std::string described(const std::string& bytes, std::size_t padding) {
    const std::string shown = fuzz::shown(std::string_view(bytes).substr(padding));
    if (padding == 0) return shown;
    std::string text = "(";
    text += std::to_string(padding);
    text += " spaces) ";
    text += shown;
    return text;
}

void checkCount(const fuzz::MemoryFile& file, const std::string& shownBytes, const reference::Gathers& all, int count) {
    const std::string expectedLine = all.line(count);
    const float expectedValue = all.value(count);

    if (const char* block = stuff::gather(count, file.path()); block != nullptr) {
        const bool same = std::memcmp(block, expectedLine.data(), expectedLine.size()) == 0 &&
                          block[expectedLine.size()] == '\0';
        const std::string got(block, same ? expectedLine.size() : std::strlen(block));
        std::free(const_cast<char*>(block));
        if (!same) {
            fuzz::finding("gatherStuff(" + std::to_string(count) + ") gave \"" + fuzz::shown(got) + "\" instead of \"" +
                          fuzz::shown(expectedLine) + "\" on \"" + shownBytes + "\"");
        }
    }
    const float got = stats::gather(count, file.path());
    const bool same = std::bit_cast<std::uint32_t>(got) == std::bit_cast<std::uint32_t>(expectedValue) ||
                      (got != got && expectedValue != expectedValue);
    if (!same) {
        fuzz::finding("gatherStats(" + std::to_string(count) + ") gave " + std::to_string(got) + " instead of " +
                      std::to_string(expectedValue) + " on \"" + shownBytes + "\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::MemoryFile file;
    if (size < 3) return -1;
    const std::uint8_t flags = data[0];
    const int count = countFrom(static_cast<std::uint16_t>(data[1] | data[2] << 8));
    const std::size_t padding = (flags & 2) ? blockBoundary - (flags >> 2) * 2 : 0;
    std::string bytes(padding, ' ');
    for (std::size_t i = 3; i < size; ++i) {
        bytes += (flags & 1) ? soup[data[i] % (sizeof soup - 1)] : static_cast<char>(data[i]);
    }
    file.set(bytes);
    // The count asked for, and the eight counts before it (not behind the spaces, which make
    // each gather slow): a wrong read that a later one hides still shows.
    const reference::Gathers expected = fuzz::referenceReads(bytes, count);
    const std::string shown = described(bytes, padding);
    const int before = padding > 0 ? 0 : 8;
    for (int each = count; each >= 1 && each >= count - before; --each) checkCount(file, shown, expected, each);
    if (count <= 0) checkCount(file, shown, expected, count);
    return 0;
}
