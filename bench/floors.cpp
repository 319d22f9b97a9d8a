// SPDX-License-Identifier: MIT
#include "floors.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace tavrolin::bench {

void appendFloor(const char* path, const char* bytes, std::size_t size) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    if (::write(fd, bytes, size) < 0) {
        // Nothing to do: the library is silent about failures too.
    }
    ::close(fd);
}

void truncateFloor(const char* path) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) ::close(fd);
}

std::size_t readOnceFloor(const char* path, char* buffer) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, buffer, floorBuffer);
    ::close(fd);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::uint64_t readAllFloor(const char* path, char* buffer, std::uint64_t* lineFeeds) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 0;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, floorBuffer);
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (lineFeeds != nullptr) *lineFeeds += countLineFeeds(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return total;
}

std::uint64_t countLineFeeds(const char* bytes, std::size_t size) {
    std::uint64_t count = 0;
    std::size_t at = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (at + 16 <= size) {
        // Each compare gives -1 in a byte that holds a line feed; 255 of them fit a byte.
        __m128i sums = _mm_setzero_si128();
        const std::size_t stop = size - at > 255 * 16 ? at + 255 * 16 : size - (size - at) % 16;
        for (; at < stop; at += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            sums = _mm_sub_epi8(sums, _mm_cmpeq_epi8(block, lineFeed));
        }
        const __m128i wide = _mm_sad_epu8(sums, _mm_setzero_si128());
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(wide)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
    }
#endif
    for (; at < size; ++at) count += bytes[at] == '\n';
    return count;
}

}  // namespace tavrolin::bench
