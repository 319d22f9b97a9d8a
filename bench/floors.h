// SPDX-License-Identifier: MIT
// The floors: what each operation cannot do without, made as bare system calls, and the
// vectorised count of line feeds that a read of a whole file can be paired with.
#ifndef TAVROLIN_BENCH_FLOORS_H
#define TAVROLIN_BENCH_FLOORS_H

#include <cstddef>
#include <cstdint>

namespace tavrolin::bench {

// The buffer of the read floors: the size of the library's first read block, on a 64-byte
// boundary (the system copies several times slower into a misaligned buffer); the reads of
// whole files take pieces of up to largestFloorRead bytes into a buffer as large.
inline constexpr std::size_t floorBuffer = 64 * 1024;
inline constexpr std::size_t largestFloorRead = 1024 * 1024;

// open(O_WRONLY | O_CREAT | O_APPEND), one write of size bytes, close.
void appendFloor(const char* path, const char* bytes, std::size_t size);

// open(O_WRONLY | O_CREAT | O_TRUNC), close: what a reset needs.
void truncateFloor(const char* path);

// open(O_RDONLY), one read into buffer (floorBuffer bytes), close; the bytes read.
std::size_t readOnceFloor(const char* path, char* buffer);

// open(O_RDONLY), one read into buffer (floorBuffer bytes), close, and a 256-byte block taken
// from the heap and given back: what gatherStuff(1) cannot do without.
std::size_t readOnceWithBlockFloor(const char* path, char* buffer);

// open(O_RDONLY), reads of piece bytes (at most largestFloorRead) into buffer until the end,
// close; the bytes read. With lineFeeds, the line feeds of each piece are counted too, into
// *lineFeeds.
std::uint64_t readAllFloor(const char* path, char* buffer, std::size_t piece, std::uint64_t* lineFeeds = nullptr);

// The line feeds in bytes, counted as fast as the processor can: with the widest vectors it
// has on x86 (AVX-512, AVX2 or SSE2), four sums in flight; a byte loop elsewhere.
std::uint64_t countLineFeeds(const char* bytes, std::size_t size);

// The vectors that countLineFeeds uses on this processor.
const char* lineFeedCountName();

}  // namespace tavrolin::bench

#endif
