// SPDX-License-Identifier: MIT
#include "floors.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#  include <immintrin.h>
#endif

namespace tavrolin::bench {

// A missing file is created. Nothing is reported back, and a short write isn't continued, so the
// cost stays at three system calls.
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

// The buffer must have room for floorBuffer bytes whatever the file's size. A longer file gives
// just its first block, and 0 stands for an empty file as well as for a failed open or read.
std::size_t readOnceFloor(const char* path, char* buffer) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 0;
    const ssize_t got = ::read(fd, buffer, floorBuffer);
    ::close(fd);
    // A failed read gives -1, which would become a huge size if it were cast unchecked.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t readOnceWithBlockFloor(const char* path, char* buffer) {
    void* const block = std::malloc(256);
    benchmark::DoNotOptimize(block);
    const std::size_t got = readOnceFloor(path, buffer);
    std::free(block);
    return got;
}

std::uint64_t readAllFloor(const char* path, char* buffer, std::size_t piece, std::uint64_t* lineFeeds) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return 0;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, piece);
        if (got <= 0) break;
        total += static_cast<std::uint64_t>(got);
        if (lineFeeds != nullptr) *lineFeeds += countLineFeeds(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Four sums of compares in flight, so that no sum waits for the one before it: each compare
// gives -1 in a byte that holds a line feed, and 255 of them fit a byte before the sums of
// absolute differences widen them.
[[gnu::target("sse2")]] std::uint64_t countSse2(const char* bytes, std::size_t size, std::size_t& at) {
    // The caller's at moves on by whole 64-byte blocks, so fewer than 64 bytes are left for it on
    // return.
    std::uint64_t count = 0;
    const __m128i lineFeed = _mm_set1_epi8('\n');
    while (size - at >= 64) {
        __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
        // A round adds at most 1 to each byte of a sum, so a 256th could wrap it to 0. For 20000
        // bytes there are 312 blocks: 255 in the first pass, 57 in the second, and 32 bytes left
        // over.
        const std::size_t rounds = (size - at) / 64 < 255 ? (size - at) / 64 : 255;
        for (std::size_t round = 0; round < rounds; ++round, at += 64) {
            // Subtracting the compare's -1 adds one for a line feed. The loads are unaligned ones,
            // so bytes may start anywhere.
            a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), lineFeed));
            b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 16)), lineFeed));
            c = _mm_sub_epi8(c, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 32)), lineFeed));
            d = _mm_sub_epi8(d, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at + 48)), lineFeed));
        }
        const __m128i zero = _mm_setzero_si128();
        // Against zero, the absolute differences are plain sums of eight bytes, one in each 64-bit
        // half.
        const __m128i wide = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                                           _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
        // A half holds at most 4 * 8 * 255 = 8160, so its low 32 bits are the whole value. The
        // shift by 8 bytes brings the upper half down to be read the same way.
        count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(wide)) +
                 static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(wide, 8)));
    }
    return count;
}

#if defined(__x86_64__)
// The same with 32-byte vectors.
[[gnu::target("avx2")]] std::uint64_t countAvx2(const char* bytes, std::size_t size, std::size_t& at) {
    std::uint64_t count = 0;
    const __m256i lineFeed = _mm256_set1_epi8('\n');
    while (size - at >= 128) {
        __m256i a = _mm256_setzero_si256(), b = a, c = a, d = a;
        // The limit of 255 is again per byte, so the wider vectors don't change it; one pass now
        // covers up to 32640 bytes.
        const std::size_t rounds = (size - at) / 128 < 255 ? (size - at) / 128 : 255;
        for (std::size_t round = 0; round < rounds; ++round, at += 128) {
            a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), lineFeed));
            b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 32)), lineFeed));
            c = _mm256_sub_epi8(c, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 64)), lineFeed));
            d = _mm256_sub_epi8(d, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + 96)), lineFeed));
        }
        const __m256i zero = _mm256_setzero_si256();
        const __m256i wide = _mm256_add_epi64(_mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero)),
                                              _mm256_add_epi64(_mm256_sad_epu8(c, zero), _mm256_sad_epu8(d, zero)));
        // The aligned store below needs this 32-byte boundary and would fault without it.
        alignas(32) std::uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), wide);
        count += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return count;
}

// With 64-byte vectors, each compare a mask whose bits are counted.
[[gnu::target("avx512bw,popcnt")]] std::uint64_t countAvx512(const char* bytes, std::size_t size, std::size_t& at) {
    // The masks are counted straight into 64-bit numbers, so there are no byte sums to overflow
    // and no passes to limit. Four counters keep the additions from waiting for each other.
    std::uint64_t a = 0, b = 0, c = 0, d = 0;
    const __m512i lineFeed = _mm512_set1_epi8('\n');
    // Up to 255 bytes can be left, which the caller hands to the narrower loops.
    for (; size - at >= 256; at += 256) {
        a += static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at), lineFeed)));
        b += static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at + 64), lineFeed)));
        c += static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at + 128), lineFeed)));
        d += static_cast<std::uint64_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(bytes + at + 192), lineFeed)));
    }
    return a + b + c + d;
}
#endif

}  // namespace

const char* lineFeedCountName() {
#if defined(__x86_64__)
    // These checks must keep the order of those in countLineFeeds, or the name would no longer
    // match the loop that runs.
    if (__builtin_cpu_supports("avx512bw")) return "AVX-512";
    if (__builtin_cpu_supports("avx2")) return "AVX2";
#endif
    return "SSE2";
}

std::uint64_t countLineFeeds(const char* bytes, std::size_t size) {
    std::size_t at = 0;
    std::uint64_t count = 0;
#if defined(__x86_64__)
    // The processor is asked once, on the first call. The wider functions are compiled for
    // instructions it may lack, so they may be called only after this check.
    static const int widest = __builtin_cpu_supports("avx512bw") ? 3 : __builtin_cpu_supports("avx2") ? 2 : 1;
    if (widest == 3) count += countAvx512(bytes, size, at);
    else if (widest == 2) count += countAvx2(bytes, size, at);
#endif
    // Each stage goes on from where at stands. With AVX-512 and 500 bytes, the first takes 256,
    // this one three blocks of 64, and the byte loop the last 52.
    count += countSse2(bytes, size, at);
    for (; at < size; ++at) count += bytes[at] == '\n';
    return count;
}
#else
// On other processors no vectors are used, and the name says so.
const char* lineFeedCountName() { return "bytes"; }

std::uint64_t countLineFeeds(const char* bytes, std::size_t size) {
    std::uint64_t count = 0;
    // The comparison is a bool that adds 0 or 1, so the loop has no branch on the data.
    for (std::size_t at = 0; at < size; ++at) count += bytes[at] == '\n';
    return count;
}
#endif

}  // namespace tavrolin::bench
