// SPDX-License-Identifier: MIT
// Writing records: the line-end translation and the one-write append.
#ifndef TAVROLIN_RECORD_WRITE_H
#define TAVROLIN_RECORD_WRITE_H

#include "record_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tavrolin {

namespace detail {

// 0x80 in each byte of word that is zero, and nothing in the others: no borrow crosses bytes.
constexpr std::uint64_t zeroBytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7F;
    return ~(((word & low7) + low7) | word | low7);
}

// The sum of the eight byte lanes of lanes.
constexpr std::size_t laneSum(std::uint64_t lanes) noexcept {
    constexpr std::uint64_t evenBytes = 0x00FF00FF00FF00FF;
    return static_cast<std::size_t>((((lanes & evenBytes) + ((lanes >> 8) & evenBytes)) * 0x0001000100010001) >> 48);
}

}  // namespace detail

// Frees a block from malloc: the deleter of a record translated on the heap.
struct FreeBlock {
    void operator()(char* block) const noexcept { std::free(block); }
};

// The number of bytes that text and its terminator take on disk, counted without wrapping in
// any width: nothing where that is more than a Size holds. appendRecord counts in size_t.
template <class Size>
std::optional<Size> storedSize(std::string_view text) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101;
    std::size_t lineFeeds = 0;
    std::size_t dropped = 0;
    std::size_t at = 0;
    // Eight bytes at a time, each byte lane counting up to 255 words before the lanes are summed.
    while (text.size() - at >= 8) {
        std::uint64_t lineFeedLanes = 0;
        std::uint64_t droppedLanes = 0;
        const std::size_t words = std::min<std::size_t>((text.size() - at) / 8, 255);
        for (std::size_t word = 0; word < words; ++word, at += 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, text.data() + at, sizeof bytes);
            lineFeedLanes += detail::zeroBytes(bytes ^ ('\n' * ones)) >> 7;
            droppedLanes += detail::zeroBytes(bytes ^ (static_cast<unsigned char>(endOfText) * ones)) >> 7;
        }
        lineFeeds += detail::laneSum(lineFeedLanes);
        dropped += detail::laneSum(droppedLanes);
    }
    for (const char c : std::string_view(text.data() + at, text.size() - at)) {
        if (c == '\n') ++lineFeeds;
        else if (c == endOfText) ++dropped;
    }
    // The kept bytes, then a second byte for each line feed, then the terminator's two.
    const std::size_t kept = text.size() - dropped;
    constexpr std::size_t most = std::numeric_limits<Size>::max();
    if (kept > most || lineFeeds > most - kept || 2 > most - kept - lineFeeds) return std::nullopt;
    return static_cast<Size>(kept + lineFeeds + 2);
}

// Writes the stored form of text and its terminator to out (at most 2 * text.size() + 2
// bytes): every line feed becomes CR LF and every 0x1A is dropped, since one would hide the
// rest of the file from every reader. Returns the end of what it wrote.
char* storeRecord(std::string_view text, char* out) noexcept;

// Appends text and its terminator to the file at path, creating the file if it is missing.
// The whole record goes in one write, so records appended at once by several threads or
// processes never interleave; only where the heap has no block for a record of over 4 KiB does
// it go in writes of up to 4 KiB, between which another writer's record may come. A failure
// is silent and writes nothing more.
void appendRecord(const char* path, std::string_view text) noexcept;

// Appends a record already in its stored form (size bytes, its CR LF included) as
// appendRecord does.
void appendStored(const char* path, const char* record, std::size_t size) noexcept;

// Empties the file at path, creating it if it is missing.
void resetFile(const char* path) noexcept;

}  // namespace tavrolin

#endif
