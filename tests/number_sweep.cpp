// SPDX-License-Identifier: MIT
// Checks every float bit pattern (or every N-th with --stride N):
//  (a) writeNumberText against a plain reference that rounds the 17-digit text by hand;
//  (b) that numberValue of that text is the float nearest the six-digit decimal, clamped.
// Prints the counts and the first differences; exits nonzero when anything differs.
#include "number_text.h"
#include "number_value.h"
#include "reference_number_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using tavrolin::reference::numberText;

// The float that the text of a finite float must read back as: the nearest double, clamped
// into the normal float range, then the nearest float (this program runs to nearest).
std::uint32_t expectedValueBits(const std::string& text) {
    // The text of a finite float lies well within the double range, so the conversion cannot fail
    // on range here.
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    const double big = std::numeric_limits<float>::max();
    const double small = std::numeric_limits<float>::min();
    if (value > big) value = big;
    if (value < -big) value = -big;
    // Six digits can drop below the smallest normal float: its own text, 1.17549e-038, is less
    // than 1.17549435e-38 and is lifted back to it, as is 1.4013e-045 from the smallest subnormal.
    // Zero passes both tests unchanged.
    if (value > 0 && value < small) value = small;
    if (value < 0 && value > -small) value = -small;
    return std::bit_cast<std::uint32_t>(static_cast<float>(value));
}

// Each worker fills its own tally without locking; main adds them up after the join.
struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t textDiffers = 0;
    std::uint64_t valueDiffers = 0;
    std::vector<std::string> examples;
};

std::string hex(std::uint32_t bits) {
    std::array<char, 8> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), bits, 16).ptr;
    // to_chars writes no leading zeros, so the missing ones go in front: 0x1 gives one digit and
    // seven zeros, "0x00000001". Eight digits hold any 32-bit value.
    std::string text(static_cast<std::size_t>(digits.data() + digits.size() - end), '0');
    return "0x" + text.append(digits.data(), end);
}

void check(std::uint32_t bits, Tally& tally) {
    const float value = std::bit_cast<float>(bits);
    std::array<char, tavrolin::maxNumberText> buffer{};
    const std::string actual(buffer.data(), tavrolin::writeNumberText(value, buffer.data()));
    const std::string wanted = numberText(value);
    ++tally.checked;
    if (actual != wanted) {
        ++tally.textDiffers;
        // The limit covers both kinds of difference together; the counts go on beyond it.
        if (tally.examples.size() < 5) tally.examples.push_back("text " + hex(bits) + ": " + actual + " instead of " + wanted);
    }
    if ((bits & 0x7F80'0000u) == 0x7F80'0000u) return;  // the read-back holds for finite floats
    // Reads back the text actually written but expects the value of the reference text, so one
    // wrong text can count as a difference of both kinds.
    const auto read = std::bit_cast<std::uint32_t>(tavrolin::numberValue(actual));
    const std::uint32_t expected = expectedValueBits(wanted);
    if (read != expected) {
        ++tally.valueDiffers;
        if (tally.examples.size() < 5) {
            tally.examples.push_back("value " + hex(bits) + " (" + actual + "): " + hex(read) + " instead of " + hex(expected));
        }
    }
}

void print(const std::string& line) { std::fputs((line + "\n").c_str(), stdout); }

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t stride = 1;
    if (argc == 3 && std::string_view(argv[1]) == "--stride") {
        const std::string_view text(argv[2]);
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), stride);
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || stride == 0) argc = 0;
    }
    if (argc != 1 && argc != 3) {
        std::fputs("usage: number_sweep [--stride N]\n", stderr);
        return 2;
    }
    const std::uint64_t patterns = ((std::uint64_t{1} << 32) + stride - 1) / stride;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t block = 1 << 16;
    // A block's index fits 32 bits, which every target updates atomically without libatomic.
    std::atomic<std::uint32_t> nextBlock{0};
    std::vector<Tally> tallies(threads);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (std::uint64_t first; (first = std::uint64_t{nextBlock.fetch_add(1)} * block) < patterns;) {
                const std::uint64_t last = std::min(first + block, patterns);
                for (std::uint64_t k = first; k < last; ++k) check(static_cast<std::uint32_t>(k * stride), tallies[t]);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    Tally total;
    for (const Tally& tally : tallies) {
        total.checked += tally.checked;
        total.textDiffers += tally.textDiffers;
        total.valueDiffers += tally.valueDiffers;
        for (const std::string& example : tally.examples) {
            if (total.examples.size() < 10) total.examples.push_back(example);
        }
    }
    std::array<char, 32> time{};
    const auto timeEnd = std::to_chars(time.data(), time.data() + time.size(), seconds.count(),
                                       std::chars_format::fixed, 1).ptr;
    print("checked " + std::to_string(total.checked) + " patterns (stride " + std::to_string(stride) +
          ") on " + std::to_string(threads) + " threads in " + std::string(time.data(), timeEnd) + " s");
    print("text differences: " + std::to_string(total.textDiffers) +
          ", value differences: " + std::to_string(total.valueDiffers));
    for (const std::string& example : total.examples) print("  " + example);
    return total.textDiffers + total.valueDiffers == 0 ? 0 : 1;
}
