// SPDX-License-Identifier: MIT
// The stats log: numbers in a stats file.
#ifndef TAVROLIN_STATS_LOG_H
#define TAVROLIN_STATS_LOG_H

namespace tavrolin::stats {

// Appends value to the stats file at path, or empties the file when value is the reset value.
void store(float value, const char* path) noexcept;

// The value that count number reads from the start of the stats file at path leave,
// starting from the reset value -1.
float gather(int count, const char* path) noexcept;

}  // namespace tavrolin::stats

#endif
