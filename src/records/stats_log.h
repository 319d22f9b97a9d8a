// SPDX-License-Identifier: MIT
// The stats log: numbers in a stats file.
#ifndef TAVROLIN_STATS_LOG_H
#define TAVROLIN_STATS_LOG_H

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tavrolin::stats {

// The reset value -1, recognised by its bit pattern alone: a store of it empties the file, and
// a gather starts from it.
inline constexpr std::uint32_t resetBits = 0xBF800000;
inline constexpr float resetValue = -1.0f;
static_assert(std::bit_cast<std::uint32_t>(resetValue) == resetBits);

constexpr bool isResetValue(float value) noexcept { return std::bit_cast<std::uint32_t>(value) == resetBits; }

// Whether the record that store writes for value (not the reset value) reads back as the
// reset value: its number text is -1 (-1.0000001, -0.99999994).
bool storedAsResetValue(float value) noexcept;

// The record that store appends for value (not the reset value): its number text and CR LF,
// in out (numberRecordSize bytes); returns its size.
inline constexpr std::size_t numberRecordSize = 18;
std::size_t numberRecord(float value, char* out) noexcept;

// Appends value to the stats file at path, or empties the file when value is the reset value.
void store(float value, const char* path) noexcept;

// The value that count number reads from the start of the stats file at path leave,
// starting from the reset value -1.
float gather(int count, const char* path) noexcept;

}  // namespace tavrolin::stats

#endif
