// SPDX-License-Identifier: MIT
// The stuff log: lines of text in a stuff file.
#ifndef TAVROLIN_STUFF_LOG_H
#define TAVROLIN_STUFF_LOG_H

#include <cstddef>

namespace tavrolin::stuff {

// The size of the block that gather returns.
inline constexpr std::size_t resultBlock = 256;

// Appends text as one record to the stuff file at path.
void store(const char* text, const char* path) noexcept;

// Performs count line reads from the start of the stuff file at path (none when count is
// zero or less) and returns the text of the last one in a new heap block of resultBlock
// bytes that passes to the caller (free() releases it); null when the heap has no block.
const char* gather(int count, const char* path) noexcept;

}  // namespace tavrolin::stuff

#endif
